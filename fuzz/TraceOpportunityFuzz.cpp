// Delivery-opportunity traces of any content, read for a direction and a bin
// width the input chooses. A refused file raises ETraceError naming a line of
// it; an accepted one loops over exactly its period (its last time), changes
// rate at every step, limits only the direction asked for, and carries the
// bits of all its opportunities: each bin's rate is rounded to a whole bit/s
// and an empty bin runs at the lowest rate, nothing else may differ.
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/TraceFuzz.h"
#include "rules/ShapingRate.h"
#include "scenario/TraceReader.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace {

constexpr uint32_t BinWidths[] = {1, 7, 100, 100, 250, 1000, MaxOpportunityBinMs};
constexpr TTrafficDirection Directions[] = {tdIncoming, tdOutgoing, tdBoth};

struct TDataLines {
    uint64_t Count = 0;
    uint64_t Last = 0;
};

// Counted apart from the reader: lines neither blank nor comments, after a
// byte order mark at the start, and the value of the last, which an accepted
// trace has as its period.
TDataLines CountDataLines(std::string_view Text) {
    if (Text.starts_with("\xEF\xBB\xBF"))
        Text.remove_prefix(3);
    TDataLines Lines;
    while (!Text.empty()) {
        const size_t End = Text.find('\n');
        std::string_view Line = Text.substr(0, End);
        Text.remove_prefix(End == std::string_view::npos ? Text.size() : End + 1);
        while (!Line.empty() &&
               (Line.front() == ' ' || Line.front() == '\t' || Line.front() == '\r'))
            Line.remove_prefix(1);
        while (!Line.empty() && (Line.back() == ' ' || Line.back() == '\t' || Line.back() == '\r'))
            Line.remove_suffix(1);
        if (Line.empty() || Line.front() == '#')
            continue;
        ++Lines.Count;
        std::from_chars(Line.data(), Line.data() + Line.size(), Lines.Last);
    }
    return Lines;
}

int32_t LimitedRate(const TScenarioRate& Rate, TTrafficDirection Direction) {
    switch (Direction) {
    case tdIncoming:
        FUZZ_CHECK(Rate.RateOut == 0);
        return Rate.RateIn;
    case tdOutgoing:
        FUZZ_CHECK(Rate.RateIn == 0);
        return Rate.RateOut;
    default:
        FUZZ_CHECK(Rate.RateIn == Rate.RateOut);
        return Rate.RateIn;
    }
}

void CheckScenario(const TScenario& Scenario, TTrafficDirection Direction,
                   const TDataLines& Lines) {
    FUZZ_CHECK(Scenario.Loop && !Scenario.Empty());
    FUZZ_CHECK(Scenario.DurationMs() == Lines.Last);
    FUZZ_CHECK(Scenario.Steps.size() <= MaxTraceSteps);
    double Bits = 0;
    double SlowBits = 0;
    std::optional<int32_t> Previous;
    for (const TScenarioStep& Step : Scenario.Steps) {
        FUZZ_CHECK(Step.DurationMs >= 1 && Step.Rate && !Step.Latency && !Step.Loss);
        const int32_t Rate = LimitedRate(*Step.Rate, Direction);
        FUZZ_CHECK(Rate >= MinShapingRate && Rate <= MaxShapingRate);
        FUZZ_CHECK(Rate != Previous);
        Previous = Rate;
        Bits += double(Rate) * Step.DurationMs / 1000;
        if (Rate == MinShapingRate)
            SlowBits += double(Rate) * Step.DurationMs / 1000;
    }
    const double Expected = double(Lines.Count) * TraceOpportunityBytes * 8;
    const double Rounding = 0.5 * double(Lines.Last) / 1000 + 1;
    FUZZ_CHECK(Bits >= Expected - Rounding);
    FUZZ_CHECK(Bits <= Expected + SlowBits + Rounding);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TFuzzInput Input(Data, Size);
    const TTrafficDirection Direction = Directions[Input.Below(std::size(Directions))];
    const uint32_t BinMs = BinWidths[Input.Below(std::size(BinWidths))];
    const std::string Text(Input.Rest());
    std::istringstream Stream(Text);
    try {
        const TScenario Scenario = ReadOpportunityTrace(Stream, Direction, BinMs);
        CheckScenario(Scenario, Direction, CountDataLines(Text));
    } catch (const ETraceError& Error) {
        CheckTraceError(Error, Text);
    }
    return 0;
}
