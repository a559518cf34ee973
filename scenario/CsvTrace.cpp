// CSV traces: each row a step of rates, and optionally a fixed latency and a
// percentage loss, from its time to the next row's. The rules a file follows
// are in TraceReader.h.
#include "engine/TuningValues.h"
#include "rules/ShapingRate.h"
#include "scenario/TraceLines.h"
#include "scenario/TraceReader.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// Loss shares are held as integers, 1 percent being 1000000, so six decimals stay exact.
// MaxLossDecimals is the number of zeros in this value, and the two must change together.
constexpr uint64_t MicroPercent = 1'000'000;
constexpr size_t MaxLossDecimals = 6;

// The fields are views into the line and last no longer than its text. An empty field is kept:
// a,,b gives three fields, and even an empty line gives one.
std::vector<std::string_view> SplitFields(std::string_view Line) {
    std::vector<std::string_view> Fields;
    for (;;) {
        const size_t Comma = Line.find(',');
        Fields.push_back(TrimBlanks(Line.substr(0, Comma)));
        if (Comma == std::string_view::npos)
            return Fields;
        Line.remove_prefix(Comma + 1);
    }
}

std::string Quoted(std::string_view Text) {
    return "\"" + std::string(Text) + "\"";
}

uint64_t ParseNumber(const TTraceLines& Lines, std::string_view Field, const char* Name) {
    uint64_t Value = 0;
    // The parsers count on Fail not to return; ParseLoss, for one, reads its optional right after
    // such a call.
    if (!ParseWhole(Field, UINT64_MAX, Value))
        Lines.Fail(std::string(Name) + " " + Quoted(Field) + " is not a whole number");
    return Value;
}

uint64_t ParseTime(const TTraceLines& Lines, std::string_view Field) {
    const uint64_t Time = ParseNumber(Lines, Field, "time_ms");
    // Step lengths are differences of these times and are later cast to uint32_t, so
    // MaxTraceTimeMs has to fit that type.
    if (Time > MaxTraceTimeMs)
        Lines.Fail("time " + std::to_string(Time) + " is beyond " + std::to_string(MaxTraceTimeMs));
    return Time;
}

int32_t ParseRate(const TTraceLines& Lines, std::string_view Field, const char* Name) {
    const uint64_t Rate = ParseNumber(Lines, Field, Name);
    // Here the number 0 does mean no limit, unlike in the rate texts of ShapingRate. The upper
    // bound also makes the cast to int32_t exact.
    if (Rate != 0 && (Rate < MinShapingRate || Rate > MaxShapingRate))
        Lines.Fail(std::string(Name) + " " + std::to_string(Rate) +
                   " is neither 0 (no limit) nor from " + std::to_string(MinShapingRate) + " to " +
                   std::to_string(MaxShapingRate));
    return static_cast<int32_t>(Rate);
}

TLatencySettings ParseLatency(const TTraceLines& Lines, std::string_view Field) {
    const uint64_t Delay = ParseNumber(Lines, Field, "latency_ms");
    if (Delay > MaxTraceLatencyMs)
        Lines.Fail("latency_ms " + std::to_string(Delay) + " is above " +
                   std::to_string(MaxTraceLatencyMs));
    // A delay of 0 still yields enabled latency settings, which is not the same as an empty field,
    // for which ParseStep sets none.
    TLatencySettings Latency;
    Latency.Enabled = true;
    Latency.Impact = 100;
    Latency.Kind = lkFixed;
    Latency.DelayFrom = static_cast<int32_t>(Delay);
    Latency.DelayTo = static_cast<int32_t>(Delay);
    return Latency;
}

// Percent in millionths, from "12", "0.5" or "99.999999".
std::optional<uint64_t> ParseMicroPercent(std::string_view Field) {
    const size_t Point = Field.find('.');
    uint64_t Whole = 0;
    if (!ParseWhole(Field.substr(0, Point), 100, Whole))
        return std::nullopt;
    uint64_t Fraction = 0;
    if (Point != std::string_view::npos) {
        const std::string_view Decimals = Field.substr(Point + 1);
        // A point with nothing after it is refused, and so is a seventh decimal, which millionths
        // could not hold.
        if (Decimals.empty() || Decimals.size() > MaxLossDecimals ||
            !ParseWhole(Decimals, UINT64_MAX, Fraction))
            return std::nullopt;
        // Fills up to six digits: 0.5 has one decimal, so the 5 is multiplied by ten five times
        // and becomes 500000.
        for (size_t Digit = Decimals.size(); Digit < MaxLossDecimals; ++Digit)
            Fraction *= 10;
    }
    const uint64_t Value = Whole * MicroPercent + Fraction;
    // The whole part may be 100, so a value such as 100.000001 is caught only once both parts are
    // added.
    if (Value > 100 * MicroPercent)
        return std::nullopt;
    return Value;
}

TLossSettings ParseLoss(const TTraceLines& Lines, std::string_view Field) {
    const std::optional<uint64_t> Share = ParseMicroPercent(Field);
    if (!Share)
        Lines.Fail("loss_percent " + Quoted(Field) +
                   " is not a number from 0 to 100 with at most 6 decimals");
    const uint64_t Resolution = static_cast<uint64_t>(LossPercentageResolution);
    TLossSettings Loss;
    Loss.Enabled = true;
    Loss.Mode = imPercentage;
    Loss.BurstLo = 1;
    Loss.BurstHi = 1;
    // Scales the share so that 100 percent equals the resolution, adding half the divisor to round
    // to the nearest unit. With a resolution of 10000, for example, 12.345 percent is 12345000,
    // which comes to 1234.5 and rounds up to 1235.
    Loss.Impact =
        static_cast<int32_t>((*Share * Resolution + 50 * MicroPercent) / (100 * MicroPercent));
    return Loss;
}

// Everything a data row sets; its duration is known only at the next row.
TScenarioStep ParseStep(const TTraceLines& Lines, const std::vector<std::string_view>& Fields) {
    // Row has made sure of at least three fields, so both rates can be read without a size test;
    // the two optional fields need one.
    TScenarioStep Step;
    Step.Rate = TScenarioRate{ParseRate(Lines, Fields[1], "rate_in_bps"),
                              ParseRate(Lines, Fields[2], "rate_out_bps")};
    if (Fields.size() > 3 && !Fields[3].empty())
        Step.Latency = ParseLatency(Lines, Fields[3]);
    if (Fields.size() > 4 && !Fields[4].empty())
        Step.Loss = ParseLoss(Lines, Fields[4]);
    return Step;
}

bool IsHeader(const std::vector<std::string_view>& Fields) {
    // SplitFields returns at least one field, so front() is valid. A first field that is empty
    // counts as data and fails later as a time.
    const char First = Fields.front().empty() ? '\0' : Fields.front().front();
    return (First >= 'a' && First <= 'z') || (First >= 'A' && First <= 'Z');
}

class TCsvTraceReader {
public:
    explicit TCsvTraceReader(std::istream& Stream) : FLines(Stream) {}

    TScenario Read();

private:
    void Row(const std::vector<std::string_view>& Fields);
    // Ends the step of the row before at Time.
    void ClosePending(uint64_t Time);
    void Add(const TScenarioStep& Step);
    // Keeps conditions as they are until the first row's time.
    void AddLead(uint64_t Time);

    TTraceLines FLines;
    TScenario FScenario;
    // Held back because a step's length comes from the time of the row after it; ClosePending or
    // the end of Read adds it to the scenario.
    std::optional<TScenarioStep> FPending; // the last row's step, its end not yet known
    uint64_t FPendingStart = 0;
    uint64_t FRowDuration = 0; // of the last row step that was closed
    std::optional<uint64_t> FEndLine;
};

TScenario TCsvTraceReader::Read() {
    std::string_view Line;
    // Only the first row delivered can be a header. A later one that starts with a letter is
    // treated as data.
    bool HeaderAllowed = true;
    while (FLines.Next(Line)) {
        if (FEndLine)
            FLines.Fail("a row after the end row of line " + std::to_string(*FEndLine));
        const std::vector<std::string_view> Fields = SplitFields(Line);
        if (HeaderAllowed && IsHeader(Fields)) {
            HeaderAllowed = false;
            continue;
        }
        HeaderAllowed = false;
        Row(Fields);
    }
    // Without an end row the last step lasts as long as the one before. Rows at 0, 1000 and 3000
    // give steps of 1000, 2000 and again 2000, ending at 5000.
    if (FPending) {
        // Still 0 means that ClosePending never succeeded, as it refuses steps of no length, so
        // there is nothing to take the length from.
        if (FRowDuration == 0)
            FLines.Fail("one row alone needs an end row after it, a line with only the time its "
                        "step ends");
        if (FPendingStart + FRowDuration > MaxTraceTimeMs)
            FLines.Fail("the last step, as long as the one before, would end at " +
                        std::to_string(FPendingStart + FRowDuration) + ", beyond " +
                        std::to_string(MaxTraceTimeMs) + "; an end row can end it sooner");
        FPending->DurationMs = static_cast<uint32_t>(FRowDuration);
        Add(*FPending);
    }
    // Reached with empty input or with a header alone.
    if (FScenario.Empty())
        FLines.Fail("the trace holds no rows");
    // A member is not moved on return by itself, hence the move. It gives the scenario away, so a
    // reader serves for one Read.
    return std::move(FScenario);
}

void TCsvTraceReader::Row(const std::vector<std::string_view>& Fields) {
    // Two fields are neither an end time alone nor a time with both rates.
    if (Fields.size() == 2 || Fields.size() > 5)
        FLines.Fail("expected 3 to 5 fields (time_ms,rate_in_bps,rate_out_bps[,latency_ms[,"
                    "loss_percent]]) or an end time alone, found " +
                    std::to_string(Fields.size()));
    const uint64_t Time = ParseTime(FLines, Fields[0]);
    if (Fields.size() == 1) {
        if (!FPending)
            FLines.Fail("an end row needs a row before it");
        ClosePending(Time);
        FEndLine = FLines.Number();
        return;
    }
    // Parsed before the old step is closed, so a bad rate in this row is reported ahead of a time
    // that does not advance.
    TScenarioStep Step = ParseStep(FLines, Fields);
    // Only the first data row finds nothing pending, because Read refuses rows after an end row. A
    // first row at 500 thus puts one lead step of 500 ms in front, and one at 0 puts none.
    if (FPending)
        ClosePending(Time);
    else if (Time > 0)
        AddLead(Time);
    FPending = std::move(Step);
    FPendingStart = Time;
}

void TCsvTraceReader::ClosePending(uint64_t Time) {
    // An equal time would make a step of no length, and an earlier one would wrap the unsigned
    // difference below.
    if (Time <= FPendingStart)
        FLines.Fail("time " + std::to_string(Time) + " is not after " +
                    std::to_string(FPendingStart));
    FRowDuration = Time - FPendingStart;
    FPending->DurationMs = static_cast<uint32_t>(FRowDuration);
    Add(*FPending);
    // After an end row FPending stays empty, which keeps Read from adding the last step a second
    // time.
    FPending.reset();
}

void TCsvTraceReader::Add(const TScenarioStep& Step) {
    // Tested before the push, so exactly MaxTraceSteps steps are accepted, with a lead step
    // counted among them.
    if (FScenario.Steps.size() == MaxTraceSteps)
        FLines.Fail("more than " + std::to_string(MaxTraceSteps) + " steps");
    FScenario.Steps.push_back(Step);
}

// Leaves FRowDuration alone, so the wait before the first row is not taken as the length of the
// last step.
void TCsvTraceReader::AddLead(uint64_t Time) {
    TScenarioStep Lead;
    Lead.DurationMs = static_cast<uint32_t>(Time);
    Add(Lead);
}

} // namespace

TScenario ReadCsvTrace(std::istream& Stream) {
    return TCsvTraceReader(Stream).Read();
}
