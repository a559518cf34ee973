// Delivery-opportunity traces turned into a looping list of rate steps: the
// opportunities are counted per bin and each bin's count becomes the rate
// that lets exactly that many full packets through in it. What the shaper
// does inside a bin (spreading them evenly) is the approximation; the sums
// over bins are exact. The rules a file follows are in TraceReader.h.
#include "rules/ShapingRate.h"
#include "scenario/TraceLines.h"
#include "scenario/TraceReader.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr uint64_t BitsPerOpportunity = uint64_t{TraceOpportunityBytes} * 8;

struct TBin {
    uint64_t Count = 0;
    uint64_t LastLine = 0; // of its last opportunity, for a rate the shaper cannot take
};

struct TOpportunityCounts {
    std::vector<TBin> Bins;
    uint64_t PeriodMs = 0;
};

uint64_t ParseOpportunity(const TTraceLines& Lines, std::string_view Line, uint64_t MaxTime) {
    uint64_t Time = 0;
    if (!ParseWhole(Line, UINT64_MAX, Time))
        Lines.Fail("\"" + std::string(Line) + "\" is not a whole number of milliseconds");
    if (Time > MaxTime)
        Lines.Fail("time " + std::to_string(Time) + " is beyond the longest trace, " +
                   std::to_string(MaxTime) + " ms");
    return Time;
}

TOpportunityCounts CountOpportunities(std::istream& Stream, uint32_t BinMs) {
    const uint64_t MaxTime = std::min<uint64_t>(MaxTraceTimeMs, uint64_t{MaxTraceSteps} * BinMs);
    TTraceLines Lines(Stream);
    TOpportunityCounts Counts;
    uint64_t AtLast = 0; // opportunities at the latest time so far
    uint64_t LastLine = 0;
    std::string_view Line;
    while (Lines.Next(Line)) {
        const uint64_t Time = ParseOpportunity(Lines, Line, MaxTime);
        if (LastLine != 0 && Time < Counts.PeriodMs)
            Lines.Fail("time " + std::to_string(Time) + " is before " +
                       std::to_string(Counts.PeriodMs));
        AtLast = LastLine != 0 && Time == Counts.PeriodMs ? AtLast + 1 : 1;
        Counts.PeriodMs = Time;
        LastLine = Lines.Number();
        const size_t Index = Time / BinMs;
        if (Index >= Counts.Bins.size())
            Counts.Bins.resize(Index + 1);
        ++Counts.Bins[Index].Count;
        Counts.Bins[Index].LastLine = LastLine;
    }
    if (LastLine == 0)
        Lines.Fail("the trace holds no opportunities");
    if (Counts.PeriodMs == 0)
        Lines.Fail("the trace ends at 0 ms; its last time is its period and must be after 0");
    // The opportunities at the period's end fall on the start of the next pass.
    Counts.Bins[Counts.PeriodMs / BinMs].Count -= AtLast;
    Counts.Bins.front().Count += AtLast;
    Counts.Bins.front().LastLine = LastLine;
    if (Counts.PeriodMs % BinMs == 0)
        Counts.Bins.pop_back();
    return Counts;
}

int32_t BinRate(const TBin& Bin, uint64_t BinStart, uint64_t DurationMs) {
    if (Bin.Count == 0)
        return MinShapingRate;
    const uint64_t Rate = (Bin.Count * BitsPerOpportunity * 1000 + DurationMs / 2) / DurationMs;
    if (Rate > MaxShapingRate)
        FailTraceLine(Bin.LastLine, std::to_string(Bin.Count) + " opportunities in the " +
                                        std::to_string(DurationMs) + " ms from " +
                                        std::to_string(BinStart) + " ms are above " +
                                        std::to_string(MaxShapingRate) + " bit/s");
    return static_cast<int32_t>(Rate);
}

TScenarioRate DirectedRate(int32_t Rate, TTrafficDirection Direction) {
    switch (Direction) {
    case tdIncoming:
        return {Rate, 0};
    case tdOutgoing:
        return {0, Rate};
    default:
        return {Rate, Rate};
    }
}

bool SameRate(const TScenarioStep& Step, const TScenarioRate& Rate) {
    return Step.Rate->RateIn == Rate.RateIn && Step.Rate->RateOut == Rate.RateOut;
}

} // namespace

TScenario ReadOpportunityTrace(std::istream& Stream, TTrafficDirection Direction, uint32_t BinMs) {
    if (BinMs == 0 || BinMs > MaxOpportunityBinMs)
        throw std::invalid_argument("opportunity bin of " + std::to_string(BinMs) + " ms");
    const TOpportunityCounts Counts = CountOpportunities(Stream, BinMs);
    TScenario Scenario;
    Scenario.Loop = true;
    for (size_t Index = 0; Index < Counts.Bins.size(); ++Index) {
        const uint64_t Start = uint64_t{Index} * BinMs;
        const uint64_t Duration = std::min<uint64_t>(BinMs, Counts.PeriodMs - Start);
        const TScenarioRate Rate =
            DirectedRate(BinRate(Counts.Bins[Index], Start, Duration), Direction);
        if (!Scenario.Empty() && SameRate(Scenario.Steps.back(), Rate)) {
            Scenario.Steps.back().DurationMs += static_cast<uint32_t>(Duration);
            continue;
        }
        TScenarioStep Step;
        Step.DurationMs = static_cast<uint32_t>(Duration);
        Step.Rate = Rate;
        Scenario.Steps.push_back(Step);
    }
    return Scenario;
}
