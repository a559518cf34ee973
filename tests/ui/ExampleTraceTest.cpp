// The example trace shipped beside the example profiles reads as the
// scenario its notes describe: a modelled downlink of 30 s, looping, with a
// median per-second rate of 12.74 Mbit/s and one silent second, limiting
// incoming traffic only.
#include "scenario/TraceReader.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(ExampleTrace, ReadsAsItsNotesSay) {
    const TScenario Scenario =
        ReadTraceFile(std::string(LINKBENCH_EXAMPLES_DIR) + "/lte-model.down");
    EXPECT_TRUE(Scenario.Loop);
    ASSERT_EQ(Scenario.DurationMs(), 30000u);
    std::vector<double> Seconds(30);
    uint64_t Start = 0;
    for (const TScenarioStep& Step : Scenario.Steps) {
        ASSERT_TRUE(Step.Rate);
        EXPECT_EQ(Step.Rate->RateOut, 0);
        for (uint64_t Ms = Start; Ms < Start + Step.DurationMs; ++Ms)
            Seconds[Ms / 1000] += Step.Rate->RateIn / 1000.0;
        Start += Step.DurationMs;
    }
    std::sort(Seconds.begin(), Seconds.end());
    EXPECT_LT(Seconds.front(), 2000);
    EXPECT_NEAR((Seconds[14] + Seconds[15]) / 2, 12.74e6, 12.74e6 * 0.01);
}

} // namespace
