// A scenario step changes the running engine: what is queued keeps its release
// time and order, the shaper keeps its queue, and what the step does not name
// stays as it was.
#include "engine/ScenarioStep.h"

#include "EngineHarness.h"
#include "common/Exceptions.h"
#include "engine/EngineAccess.h"

namespace {

class ScenarioStepTest : public TEngineHarness {};

TLatencySettings FixedLatency(int32_t DelayMs) {
    TLatencySettings Latency;
    Latency.Enabled = DelayMs > 0;
    Latency.Impact = 100;
    Latency.DelayFrom = DelayMs;
    Latency.DelayTo = DelayMs;
    return Latency;
}

struct TLatencyStepCase {
    const char* Name;
    int32_t NewDelayMs; // 0 turns latency off
};

class LatencyStepTest : public ScenarioStepTest,
                        public ::testing::WithParamInterface<TLatencyStepCase> {};

// Frames queued at 100 ms keep their due times; the frames after the step,
// due sooner or not delayed at all, wait behind them.
TEST_P(LatencyStepTest, QueuedFramesKeepTheirTimeAndOrder) {
    constexpr size_t Half = 10;
    constexpr uint64_t OldDelayNs = 100'000'000;
    Values.LatencyEnabled = true;
    Values.DelayFrom = 100;
    Start();
    std::vector<uint64_t> Pushed(2 * Half);
    for (uint32_t I = 0; I < Half; ++I) {
        Pushed[I] = Clock::NowNs();
        PushIn(I);
    }
    ASSERT_TRUE(WaitUntil([] { return CopyEngineSnapshot().DelayedIn == Half; }));
    TScenarioStep Step;
    Step.Latency = FixedLatency(GetParam().NewDelayMs);
    ApplyScenarioStep(Step);
    for (uint32_t I = Half; I < 2 * Half; ++I) {
        Pushed[I] = Clock::NowNs();
        PushIn(I);
    }
    std::vector<uint32_t> Order;
    WaitUntil([&] {
        for (const auto& Packet : TakeAll(false)) {
            const uint32_t Sequence = SequenceOf(Packet);
            if (Sequence < Half) {
                EXPECT_GE(Clock::NowNs() - Pushed[Sequence], OldDelayNs) << Sequence;
            }
            Order.push_back(Sequence);
        }
        return Order.size() >= 2 * Half;
    });
    EXPECT_EQ(Order, Range(0, 2 * Half));
    EXPECT_EQ(CopyEngineSnapshot().LostIn, 0u);
}

INSTANTIATE_TEST_SUITE_P(Steps, LatencyStepTest,
                         ::testing::Values(TLatencyStepCase{"Shorter", 10},
                                           TLatencyStepCase{"Off", 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TRateStepCase {
    const char* Name;
    int32_t NewRate; // bit/s, 0 = no limit
    uint32_t Later;  // frames pushed after the step
};

class RateStepTest : public ScenarioStepTest,
                     public ::testing::WithParamInterface<TRateStepCase> {};

// At 64 kbit/s a burst queues in the shaper; after the step every one of
// them still leaves, in order, ahead of the frames that come later, also when
// the step lifts the limit and nothing comes later to push them out.
TEST_P(RateStepTest, ShaperKeepsItsQueue) {
    constexpr uint32_t Burst = 20;
    constexpr size_t FrameLength = 500;
    Values.Rate = Rate("64000");
    Start();
    for (uint32_t I = 0; I < Burst; ++I)
        PushIn(I, FrameLength);
    ASSERT_TRUE(WaitUntil([] { return CopyEngineSnapshot().ShaperQueuedIn >= 15; }));
    TScenarioStep Step;
    Step.Rate = TScenarioRate{GetParam().NewRate, GetParam().NewRate};
    ApplyScenarioStep(Step);
    for (uint32_t I = Burst; I < Burst + GetParam().Later; ++I)
        PushIn(I, FrameLength);
    const uint32_t Total = Burst + GetParam().Later;
    EXPECT_EQ(Sequences(Collect(false, Total)), Range(0, Total));
    EXPECT_EQ(CopyEngineSnapshot().LostIn, 0u);
}

INSTANTIATE_TEST_SUITE_P(Steps, RateStepTest,
                         ::testing::Values(TRateStepCase{"Faster", 256000, 5},
                                           TRateStepCase{"Slower", 48000, 2},
                                           TRateStepCase{"UnlimitedWithLaterFrames", 0, 5},
                                           TRateStepCase{"UnlimitedAndQuiet", 0, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TSnapshot {
    int32_t ByteRateIn, ByteRateOut;
    TSimulationSettings Settings;
};

TSnapshot Snapshot() {
    const TEngineSnapshot Engine = CopyEngineSnapshot();
    return {Engine.ByteRateIn, Engine.ByteRateOut, CopySettings()};
}

void ExpectSameLatency(const TLatencySettings& A, const TLatencySettings& B) {
    EXPECT_EQ(A.Enabled, B.Enabled);
    EXPECT_EQ(A.DelayFrom, B.DelayFrom);
    EXPECT_EQ(A.DelayTo, B.DelayTo);
    EXPECT_EQ(A.Kind, B.Kind);
    EXPECT_EQ(A.Impact, B.Impact);
}

// Sets the window's values first, so that there is something to keep.
class KeepTest : public ScenarioStepTest {
protected:
    void SetUp() override {
        ScenarioStepTest::SetUp();
        Values.Rate = Rate("64000");
        Values.LatencyEnabled = true;
        Values.DelayFrom = 40;
        Values.LossEnabled = true;
        Values.LossImpact = 5;
        Values.BlockingEnabled = true;
        Values.BlockingText = "80";
        Start();
        Before = Snapshot();
    }
    TSnapshot Before;
};

TEST_F(KeepTest, StepNamingNothingChangesNothing) {
    ApplyScenarioStep(TScenarioStep{});
    const TSnapshot After = Snapshot();
    EXPECT_EQ(After.ByteRateIn, Before.ByteRateIn);
    EXPECT_EQ(After.ByteRateOut, Before.ByteRateOut);
    ExpectSameLatency(After.Settings.Latency, Before.Settings.Latency);
    EXPECT_EQ(After.Settings.Loss.Impact, 5);
    EXPECT_TRUE(After.Settings.PortBlocking.Enabled);
    EXPECT_NE(After.Settings.PortBlocking.Ports.Find(80), 0);
}

TEST_F(KeepTest, StepChangesOnlyWhatItNames) {
    TScenarioStep Step;
    Step.Rate = TScenarioRate{2'000'000, 1'000'000};
    Step.Blocking = TScenarioBlocking{true, "u53"};
    ApplyScenarioStep(Step);
    const TSnapshot After = Snapshot();
    EXPECT_EQ(After.ByteRateIn, 250000);
    EXPECT_EQ(After.ByteRateOut, 125000);
    EXPECT_EQ(After.Settings.PortBlocking.Ports.Find(80), 0);
    EXPECT_EQ(After.Settings.PortBlocking.Ports.Find(53), PortProtoBit(ppUdp));
    ExpectSameLatency(After.Settings.Latency, Before.Settings.Latency);
    EXPECT_TRUE(After.Settings.Loss.Enabled);
    EXPECT_EQ(After.Settings.Loss.Impact, 5);
}

// Everything is checked before anything is written.
TEST_F(KeepTest, RefusedStepLeavesEverything) {
    TScenarioStep Step;
    Step.Rate = TScenarioRate{2'000'000, 2'000'000};
    Step.Latency = FixedLatency(500);
    Step.Blocking = TScenarioBlocking{true, "70000"};
    EXPECT_THROW(ApplyScenarioStep(Step), EArgumentException);
    const TSnapshot After = Snapshot();
    EXPECT_EQ(After.ByteRateIn, Before.ByteRateIn);
    ExpectSameLatency(After.Settings.Latency, Before.Settings.Latency);
    EXPECT_NE(After.Settings.PortBlocking.Ports.Find(80), 0);
}

} // namespace
