/*
 * Checks the two calculations that place a time in a scenario and combine its steps, without a
 * clock or a player. LocateInScenario is given an elapsed time and finds the step in force and
 * when it ends. MergedSteps is given a range of step numbers and builds one step from the latest
 * value named for each condition. Both count steps on through the passes of a loop.
 */
#include "scenario/ScenarioPosition.h"

#include <gtest/gtest.h>

namespace {

// Steps of 100, 50 and 200 ms, each naming the rate as its own number.
TScenario ThreeSteps(bool Loop) {
    TScenario Scenario;
    Scenario.Loop = Loop;
    int32_t Number = 1;
    for (uint32_t Duration : {100u, 50u, 200u}) {
        TScenarioStep Step;
        Step.DurationMs = Duration;
        Step.Rate = TScenarioRate{Number, Number};
        ++Number;
        Scenario.Steps.push_back(Step);
    }
    return Scenario;
}

struct TLocateCase {
    bool Loop;
    uint64_t ElapsedMs;
    bool Finished;
    // Keeps counting over passes, as EndMs does from the start of the play.
    uint64_t Step;
    uint64_t EndMs;
};

class LocateTest : public ::testing::TestWithParam<TLocateCase> {};

TEST_P(LocateTest, FindsTheStepInForceAndItsEnd) {
    const TLocateCase& Case = GetParam();
    const TScenarioPosition Position = LocateInScenario(ThreeSteps(Case.Loop), Case.ElapsedMs);
    EXPECT_EQ(Position.Finished, Case.Finished);
    EXPECT_EQ(Position.Step, Case.Step);
    EXPECT_EQ(Position.EndMs, Case.EndMs);
}

// A step includes its start but not its end: 99 is in step 0 and 100 in step 1. Past the end
// without a loop, Step is 3, one beyond the last. In a loop, 460 is 110 ms into the second pass,
// so step 3 + 1 = 4 ends at 350 + 150 = 500. The last case is 160 ms into pass 3, giving step 9 +
// 2 = 11.
INSTANTIATE_TEST_SUITE_P(
    Times, LocateTest,
    ::testing::Values(TLocateCase{false, 0, false, 0, 100}, TLocateCase{false, 99, false, 0, 100},
                      TLocateCase{false, 100, false, 1, 150},
                      TLocateCase{false, 149, false, 1, 150},
                      TLocateCase{false, 150, false, 2, 350},
                      TLocateCase{false, 349, false, 2, 350}, TLocateCase{false, 350, true, 3, 350},
                      TLocateCase{false, 10000, true, 3, 350},
                      TLocateCase{true, 349, false, 2, 350}, TLocateCase{true, 350, false, 3, 450},
                      TLocateCase{true, 460, false, 4, 500},
                      TLocateCase{true, 3 * 350 + 160, false, 11, 4 * 350}));

TScenarioStep Naming(bool Rate, bool Latency, bool Loss, int32_t Number) {
    TScenarioStep Step;
    Step.DurationMs = 10;
    if (Rate)
        Step.Rate = TScenarioRate{Number, Number};
    if (Latency) {
        Step.Latency.emplace();
        Step.Latency->DelayFrom = Number;
    }
    if (Loss) {
        Step.Loss.emplace();
        Step.Loss->Impact = Number;
    }
    return Step;
}

// Steps 0..3: rate 1; latency 2; nothing; rate and loss 4.
TScenario Mixed() {
    TScenario Scenario;
    Scenario.Loop = true;
    Scenario.Steps = {Naming(true, false, false, 1), Naming(false, true, false, 2),
                      Naming(false, false, false, 3), Naming(true, false, true, 4)};
    return Scenario;
}

struct TMergeCase {
    // Both ends belong to the range, and numbers above 3 lie in later passes.
    uint64_t First, Last;
    int32_t Rate, Latency, Loss; // 0 = not named
};

class MergeTest : public ::testing::TestWithParam<TMergeCase> {};

TEST_P(MergeTest, LatestNamingWins) {
    const TMergeCase& Case = GetParam();
    const TScenarioStep Merged = MergedSteps(Mixed(), Case.First, Case.Last);
    EXPECT_EQ(Merged.Rate ? Merged.Rate->RateIn : 0, Case.Rate);
    EXPECT_EQ(Merged.Latency ? Merged.Latency->DelayFrom : 0, Case.Latency);
    EXPECT_EQ(Merged.Loss ? Merged.Loss->Impact : 0, Case.Loss);
    EXPECT_FALSE(Merged.Duplication || Merged.Reordering || Merged.Corruption || Merged.Blocking);
}

// Range 3 to 4 crosses into the next pass: step 3 names rate and loss 4, then step 4, which is
// step 0 again, replaces the rate with 1. The huge range ends on 1000001, which is step 1 of its
// pass, so it gives the same result as 2 to 5.
INSTANTIATE_TEST_SUITE_P(Ranges, MergeTest,
                         ::testing::Values(TMergeCase{0, 0, 1, 0, 0}, TMergeCase{2, 2, 0, 0, 0},
                                           TMergeCase{0, 2, 1, 2, 0}, TMergeCase{1, 3, 4, 2, 4},
                                           TMergeCase{3, 4, 1, 0, 4}, TMergeCase{2, 5, 1, 2, 4},
                                           TMergeCase{0, 1000001, 1, 2, 4}));

} // namespace
