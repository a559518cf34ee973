// The player on a recording stand-in for the engine: which steps it applies,
// in what order, never before their time, how pause, stop, loop and failure
// behave. Bounds are one-sided: nothing here measures how soon a step comes.
#include "scenario/ScenarioPlayer.h"

#include "common/Exceptions.h"
#include "engine/EngineErrors.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The tests use the rate as a label for the step, so that what was applied can be told from RateIn
// alone.
TScenarioStep RateStep(uint32_t DurationMs, int32_t Rate) {
    TScenarioStep Step;
    Step.DurationMs = DurationMs;
    Step.Rate = TScenarioRate{Rate, Rate};
    return Step;
}

TScenario Scenario(std::vector<TScenarioStep> Steps, bool Loop = false) {
    TScenario Result;
    Result.Steps = std::move(Steps);
    Result.Loop = Loop;
    return Result;
}

// What the player applied and reported, with the time of each apply.
class TRecorder {
public:
    struct TApplied {
        TClock::time_point At;
        TScenarioStep Step;
    };

    // The returned function keeps a pointer to this recorder, so the recorder has to outlive the
    // player. The tests declare it first, which makes it the last to be destroyed.
    TScenarioPlayer::TApplyStep Applier() {
        return [this](const TScenarioStep& Step) {
            // Tests read the records while a scenario is playing, so writers and readers take the
            // same lock.
            std::lock_guard Lock(FLock);
            FApplied.push_back({TClock::now(), Step});
        };
    }
    TScenarioPlayer::TStatusChanged Listener() {
        return [this](const TScenarioPlayerStatus& Status) {
            std::lock_guard Lock(FLock);
            FReported.push_back(Status);
        };
    }
    // Returns a copy made under the lock, which the caller can walk through while further steps
    // arrive.
    std::vector<TApplied> Applied() const {
        std::lock_guard Lock(FLock);
        return FApplied;
    }
    std::vector<TScenarioPlayerStatus> Reported() const {
        std::lock_guard Lock(FLock);
        return FReported;
    }
    // Takes no lock of its own because Applied() does, and locking a std::mutex twice on one
    // thread is undefined. A step that names no rate counts as 0.
    std::vector<int32_t> AppliedRates() const {
        std::vector<int32_t> Rates;
        for (const TApplied& Applied : Applied())
            Rates.push_back(Applied.Step.Rate ? Applied.Step.Rate->RateIn : 0);
        return Rates;
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex FLock;
    std::vector<TApplied> FApplied;
    std::vector<TScenarioPlayerStatus> FReported;
};

// Polls every millisecond and gives up after 10 s, so a player that hangs fails the test instead
// of blocking it. The limit is generous because it guards against hanging and does not measure
// speed.
bool WaitFor(const std::function<bool()>& Done) {
    const auto Deadline = TClock::now() + 10s;
    while (!Done()) {
        if (TClock::now() > Deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(ScenarioPlayerTest, PlaysEachStepOnceInOrderNeverEarly) {
    TRecorder Recorder;
    TScenarioPlayer Player(Recorder.Applier());
    Player.SetOnStatusChanged(Recorder.Listener());
    // Taken before Play, so the measured times can come out too long but never too short, and the
    // lower bounds below hold on a slow machine.
    const auto Start = TClock::now();
    Player.Play(Scenario({RateStep(40, 1), RateStep(30, 2), RateStep(50, 3)}));
    Player.WaitUntilEnded();
    const auto Applied = Recorder.Applied();
    ASSERT_FALSE(Applied.empty());
    EXPECT_EQ(Applied.back().Step.Rate->RateIn, 3);
    // A late wake-up may merge steps, never reorder or repeat them.
    const auto Rates = Recorder.AppliedRates();
    // Sorted and without equal neighbours together mean strictly rising, which still allows a step
    // to be missing after a merge.
    EXPECT_TRUE(std::is_sorted(Rates.begin(), Rates.end()));
    EXPECT_EQ(std::adjacent_find(Rates.begin(), Rates.end()), Rates.end());
    // The sums of the durations before each step, looked up by its rate minus 1: step 3 may not
    // come before 40 + 30 = 70 ms. The whole play lasts at least 120 ms.
    const std::chrono::milliseconds StartOf[] = {0ms, 40ms, 70ms};
    for (const auto& Step : Applied)
        EXPECT_GE(Step.At - Start, StartOf[Step.Step.Rate->RateIn - 1]);
    EXPECT_GE(TClock::now() - Start, 120ms);
    const TScenarioPlayerStatus Status = Player.Status();
    EXPECT_EQ(Status.State, psFinished);
    // A finished play keeps the index of its last step and does not move one past it.
    EXPECT_EQ(Status.StepIndex, 2);
    const auto Reported = Recorder.Reported();
    ASSERT_FALSE(Reported.empty());
    EXPECT_EQ(Reported.back().State, psFinished);
}

// Every pass applies the steps again; Stop ends the play and nothing is
// applied after it returns.
TEST(ScenarioPlayerTest, LoopRepeatsUntilStopped) {
    TRecorder Recorder;
    TScenarioPlayer Player(Recorder.Applier());
    Player.SetOnStatusChanged(Recorder.Listener());
    Player.Play(Scenario({RateStep(20, 1), RateStep(20, 2), RateStep(20, 3)}, true));
    // Passes count from 0, so this waits until two whole passes are over and the third has begun.
    ASSERT_TRUE(WaitFor([&] { return Player.Status().Pass >= 2; }));
    Player.Stop();
    const size_t AtStop = Recorder.Applied().size();
    // Longer than a whole pass of 60 ms, so a player that was still running would apply something
    // in this time.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Recorder.Applied().size(), AtStop);
    EXPECT_EQ(Player.Status().State, psStopped);
    uint64_t Previous = 0;
    bool First = true;
    for (const TScenarioPlayerStatus& Status : Recorder.Reported()) {
        // Numbers the steps across passes: step 0 of pass 2 is 2 * 3 + 0 = 6. Late wake-ups may
        // leave gaps, but the numbers must rise, so two reports for one position fail the test.
        const uint64_t Global = Status.Pass * 3 + static_cast<uint64_t>(Status.StepIndex);
        // The first report may be number 0, which is not greater than the starting value of
        // Previous.
        EXPECT_TRUE(First || Global > Previous) << Global;
        Previous = Global;
        First = false;
    }
    EXPECT_GE(Previous, 6u);
}

TEST(ScenarioPlayerTest, PauseHoldsTheClockAndTheStep) {
    TRecorder Recorder;
    TScenarioPlayer Player(Recorder.Applier());
    Player.Play(Scenario({RateStep(100, 1), RateStep(100, 2)}));
    ASSERT_TRUE(WaitFor([&] { return Recorder.Applied().size() == 1; }));
    Player.Pause();
    const TScenarioPlayerStatus Paused = Player.Status();
    EXPECT_EQ(Paused.State, psPaused);
    // Longer than both steps together, so a clock that kept running would have reached the second
    // step and the end.
    std::this_thread::sleep_for(250ms);
    const TScenarioPlayerStatus Later = Player.Status();
    EXPECT_EQ(Later.ElapsedMs, Paused.ElapsedMs);
    EXPECT_EQ(Later.StepTimeLeftMs, Paused.StepTimeLeftMs);
    EXPECT_EQ(Later.StepIndex, 0);
    EXPECT_EQ(Recorder.Applied().size(), 1u);
    // Taken before Resume so that the measured wait cannot come out too short. If 40.6 ms were
    // played before the pause, the status counts 40 and shows 60 left, while 59.4 ms really
    // remain; the bound below is then 59.
    const auto Resumed = TClock::now();
    Player.Resume();
    Player.WaitUntilEnded();
    EXPECT_EQ(Recorder.AppliedRates(), (std::vector<int32_t>{1, 2}));
    // What was left of the first step still had to pass after the resume
    // (the status counts whole milliseconds played, so less than one more).
    EXPECT_GE(Recorder.Applied().back().At - Resumed,
              std::chrono::milliseconds(Paused.StepTimeLeftMs - 1));
}

// A wake-up that comes after several steps went by applies what they named,
// also when the scenario ended meanwhile.
TEST(ScenarioPlayerTest, LateWakeUpAppliesTheStepsItWentBy) {
    // Needs no lock because the test reads it after WaitUntilEnded.
    std::vector<TScenarioStep> Applied;
    TScenarioPlayer Player([&](const TScenarioStep& Step) {
        Applied.push_back(Step);
        // Holds up the first apply for 100 ms, while the whole scenario lasts 40 ms. When the
        // player looks again, the other three steps and the end have all gone by.
        if (Applied.size() == 1)
            std::this_thread::sleep_for(100ms);
    });
    TScenarioStep Latency;
    Latency.DurationMs = 10;
    Latency.Latency.emplace().DelayFrom = 20;
    TScenarioStep Loss;
    Loss.DurationMs = 10;
    Loss.Loss.emplace().Impact = 7;
    Player.Play(Scenario({RateStep(10, 1), Latency, Loss, RateStep(10, 4)}));
    Player.WaitUntilEnded();
    // One apply for the first step and one for the three that were missed. The merged step takes
    // latency and loss from the steps in the middle and the rate from the last.
    ASSERT_EQ(Applied.size(), 2u);
    const TScenarioStep& Merged = Applied[1];
    ASSERT_TRUE(Merged.Rate && Merged.Latency && Merged.Loss);
    EXPECT_EQ(Merged.Rate->RateIn, 4);
    EXPECT_EQ(Merged.Latency->DelayFrom, 20);
    EXPECT_EQ(Merged.Loss->Impact, 7);
    EXPECT_EQ(Player.Status().State, psFinished);
}

TEST(ScenarioPlayerTest, StepThatFailsEndsThePlayWithItsError) {
    int Calls = 0;
    TScenarioPlayer Player([&](const TScenarioStep&) {
        if (++Calls == 2)
            throw EEngineError("Unable to set the transfer rate");
    });
    Player.Play(Scenario({RateStep(10, 1), RateStep(10, 2), RateStep(10, 3)}));
    Player.WaitUntilEnded();
    const TScenarioPlayerStatus Status = Player.Status();
    EXPECT_EQ(Status.State, psFailed);
    EXPECT_EQ(Status.Error, "Unable to set the transfer rate");
    // The error ends the play, so no further step is applied after the failing call.
    EXPECT_EQ(Calls, 2);
}

// Name becomes part of the test's name, where googletest accepts letters, digits and underscores,
// so it must hold no spaces.
struct TRefusedCase {
    const char* Name;
    TScenario Scenario;
};

class RefusedScenarioTest : public ::testing::TestWithParam<TRefusedCase> {};

TEST_P(RefusedScenarioTest, NothingIsApplied) {
    int Calls = 0;
    TScenarioPlayer Player([&](const TScenarioStep&) { ++Calls; });
    // Catches by the common base class, since the test cares that Play refuses and not which type
    // of exception it uses.
    EXPECT_THROW(Player.Play(GetParam().Scenario), std::exception);
    EXPECT_EQ(Player.Status().State, psStopped);
    EXPECT_EQ(Calls, 0);
}

// The fault is in the second step, after a valid one: 99999 is above 65535, the highest port. That
// nothing is applied shows that the whole scenario is checked before its first step is.
TScenario WithBadPortList() {
    TScenario Result = Scenario({RateStep(10, 1), RateStep(10, 2)});
    Result.Steps[1].Blocking = TScenarioBlocking{true, "80, 99999"};
    return Result;
}

TScenario WithBadLatencyKind() {
    TScenario Result = Scenario({RateStep(10, 1)});
    Result.Steps[0].Latency.emplace().Kind = static_cast<TLatencyKind>(7);
    return Result;
}

// ZeroDuration also has a valid step before the bad one, so checking each step just before
// applying it would not be enough to pass.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, RefusedScenarioTest,
    ::testing::Values(TRefusedCase{"Empty", TScenario{}},
                      TRefusedCase{"ZeroDuration", Scenario({RateStep(10, 1), RateStep(0, 2)})},
                      TRefusedCase{"BadPortList", WithBadPortList()},
                      TRefusedCase{"BadLatencyKind", WithBadLatencyKind()},
                      TRefusedCase{"NegativeRate", Scenario({RateStep(10, -8)})}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
