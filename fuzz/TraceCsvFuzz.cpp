// CSV traces of any content, as a measurement tool or a hand edit gives them.
// A refused file raises ETraceError naming a line of it; an accepted one
// gives steps within the engine's ranges, only the first naming nothing, and
// written back as CSV it reads again to the same steps.
#include "engine/TuningValues.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/TraceFuzz.h"
#include "rules/ShapingRate.h"
#include "scenario/TraceReader.h"

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

namespace {

bool RateInRange(int32_t Rate) {
    return Rate == 0 || (Rate >= MinShapingRate && Rate <= MaxShapingRate);
}

// Besides the ranges, this pins what WriteCsv leaves out of its rows, so the second reading can be
// compared by the written fields alone.
void CheckStep(const TScenarioStep& Step, bool First) {
    FUZZ_CHECK(Step.DurationMs >= 1);
    // Only the first step may lack a rate, and then it names nothing at all: it is the time before
    // a first row that does not start at 0.
    FUZZ_CHECK(Step.Rate || (First && !Step.Latency && !Step.Loss));
    if (Step.Rate)
        FUZZ_CHECK(RateInRange(Step.Rate->RateIn) && RateInRange(Step.Rate->RateOut));
    if (Step.Latency) {
        const TLatencySettings& Latency = *Step.Latency;
        FUZZ_CHECK(Latency.Enabled && Latency.Kind == lkFixed && Latency.Impact == 100);
        // Equal ends matter because WriteCsv writes DelayFrom alone; a real range would be lost on
        // the way.
        FUZZ_CHECK(Latency.DelayFrom == Latency.DelayTo && Latency.DelayFrom >= 0 &&
                   Latency.DelayFrom <= MaxTraceLatencyMs);
    }
    if (Step.Loss) {
        const TLossSettings& Loss = *Step.Loss;
        FUZZ_CHECK(Loss.Enabled && Loss.Mode == imPercentage && Loss.BurstLo == 1 &&
                   Loss.BurstHi == 1);
        FUZZ_CHECK(Loss.Impact >= 0 && Loss.Impact <= LossPercentageResolution);
    }
    FUZZ_CHECK(!Step.Duplication && !Step.Reordering && !Step.Corruption && !Step.Blocking);
}

// With the default resolution of 1000 every loss share is a whole tenth of a percent.
std::string LossText(int32_t Impact) {
    // An impact of 125 gives "12.5" and one of 1000 gives "100.0".
    return std::to_string(Impact / 10) + "." + std::to_string(Impact % 10);
}

// Each row starts with the sum of the durations before it. A first step of 500 ms without a rate,
// then 1000 ms at 64000 in and 0 out with 20 ms latency and no loss, gives "500,64000,0,20," and
// then "1500".
std::string WriteCsv(const TScenario& Scenario) {
    std::string Text;
    uint64_t Time = 0;
    for (const TScenarioStep& Step : Scenario.Steps) {
        if (Step.Rate) {
            Text += std::to_string(Time) + "," + std::to_string(Step.Rate->RateIn) + "," +
                    std::to_string(Step.Rate->RateOut) + ",";
            if (Step.Latency)
                Text += std::to_string(Step.Latency->DelayFrom);
            Text += ",";
            if (Step.Loss)
                Text += LossText(Step.Loss->Impact);
            Text += "\n";
        }
        // Time advances for a step without a row too, which is how that step survives as a gap
        // before the first row.
        Time += Step.DurationMs;
    }
    // The closing line holds a time alone; without it nothing would tell how long the last step
    // lasts.
    return Text + std::to_string(Time) + "\n";
}

bool SameSteps(const TScenario& A, const TScenario& B) {
    if (A.Steps.size() != B.Steps.size())
        return false;
    for (size_t Index = 0; Index < A.Steps.size(); ++Index) {
        const TScenarioStep& X = A.Steps[Index];
        const TScenarioStep& Y = B.Steps[Index];
        // Presence is compared first, so that below a value set in X is known to be set in Y
        // before both are dereferenced.
        if (X.DurationMs != Y.DurationMs || X.Rate.has_value() != Y.Rate.has_value() ||
            X.Latency.has_value() != Y.Latency.has_value() ||
            X.Loss.has_value() != Y.Loss.has_value())
            return false;
        if (X.Rate && (X.Rate->RateIn != Y.Rate->RateIn || X.Rate->RateOut != Y.Rate->RateOut))
            return false;
        if (X.Latency && X.Latency->DelayFrom != Y.Latency->DelayFrom)
            return false;
        if (X.Loss && X.Loss->Impact != Y.Loss->Impact)
            return false;
    }
    return true;
}

// A refusal gives nullopt once its message has been checked against Text; an exception of another
// type is not caught here and ends the run.
std::optional<TScenario> Read(const std::string& Text) {
    std::istringstream Stream(Text);
    try {
        return ReadCsvTrace(Stream);
    } catch (const ETraceError& Error) {
        CheckTraceError(Error, Text);
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // LossText divides by ten, which is right only at the default loss resolution, so the tuning
    // values are reset before anything is read.
    ResetTuningValues();
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    const std::optional<TScenario> Scenario = Read(Text);
    if (!Scenario)
        return 0;
    FUZZ_CHECK(!Scenario->Empty() && Scenario->Steps.size() <= MaxTraceSteps && !Scenario->Loop);
    for (size_t Index = 0; Index < Scenario->Steps.size(); ++Index)
        CheckStep(Scenario->Steps[Index], Index == 0);
    const std::optional<TScenario> Again = Read(WriteCsv(*Scenario));
    // An empty Again means that the reader refused the rewritten text, which fails here just as a
    // changed step does.
    FUZZ_CHECK(Again && SameSteps(*Again, *Scenario));
    return 0;
}
