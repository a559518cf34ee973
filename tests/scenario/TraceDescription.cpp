/*
 * Builds each line by appending a part for every kind of setting the step carries, in a fixed
 * order, so equal steps give equal text. An absent setting leaves no text and thus differs from
 * one that is present with zeros. The two helpers choose between a short and a full form, and
 * DescribeSteps keeps the order of the steps.
 */
#include "tests/scenario/TraceDescription.h"

namespace {

std::string DescribeLatency(const TLatencySettings& Latency) {
    // The short form prints DelayFrom alone, so each field it drops is tested first: 20..20 gives
    // " latency 20", while 20..30 is written out in full.
    if (Latency.Enabled && Latency.Kind == lkFixed && Latency.Impact == 100 &&
        Latency.DelayFrom == Latency.DelayTo && Latency.Correlation == 0)
        return " latency " + std::to_string(Latency.DelayFrom);
    return " latency{enabled " + std::to_string(Latency.Enabled) + " kind " +
           std::to_string(Latency.Kind) + " impact " + std::to_string(Latency.Impact) + " " +
           std::to_string(Latency.DelayFrom) + ".." + std::to_string(Latency.DelayTo) +
           " correlation " + std::to_string(Latency.Correlation) + "}";
}

std::string DescribeLoss(const TLossSettings& Loss) {
    if (Loss.Enabled && Loss.Mode == imPercentage && Loss.BurstLo == 1 && Loss.BurstHi == 1 &&
        Loss.BurstLeft == 0)
        return " loss " + std::to_string(Loss.Impact);
    return " loss{enabled " + std::to_string(Loss.Enabled) + " mode " + std::to_string(Loss.Mode) +
           " impact " + std::to_string(Loss.Impact) + " burst " + std::to_string(Loss.BurstLo) +
           ".." + std::to_string(Loss.BurstHi) + " left " + std::to_string(Loss.BurstLeft) + "}";
}

} // namespace

std::string DescribeStep(const TScenarioStep& Step) {
    std::string Text = std::to_string(Step.DurationMs) + "ms";
    if (Step.Rate)
        Text +=
            " rate " + std::to_string(Step.Rate->RateIn) + ":" + std::to_string(Step.Rate->RateOut);
    if (Step.Latency)
        Text += DescribeLatency(*Step.Latency);
    if (Step.Loss)
        Text += DescribeLoss(*Step.Loss);
    // These four settings share one marker, so steps that differ only in their values read the
    // same.
    if (Step.Duplication || Step.Reordering || Step.Corruption || Step.Blocking)
        Text += " and more";
    return Text;
}

std::vector<std::string> DescribeSteps(const TScenario& Scenario) {
    std::vector<std::string> Lines;
    for (const TScenarioStep& Step : Scenario.Steps)
        Lines.push_back(DescribeStep(Step));
    return Lines;
}
