/*
 * Feeds raw setting values to ApplySettings and reads the outcome back through CopySettings. The
 * fixture resets the shared settings and creates the engine queues before each test and frees the
 * queues after it. Failure cases spoil one field of otherwise valid values and compare the
 * exception's text, or check that a refused port list leaves the earlier one in force. Two tests
 * do without the fixture: one converts bit error counts to errors per second, the other counts the
 * notifications of each kind that reach a sink within one time window.
 */
#include "EngineHarness.h"
#include "common/Exceptions.h"
#include "engine/EffectChartNotify.h"
#include "engine/EngineErrors.h"

#include <map>

namespace {

class ApplySettingsTest : public ::testing::Test {
protected:
    // Settings is a global that outlives a test, so each test starts by resetting it. Values.Rate
    // is filled in because applying all sections without a rate fails, as the NoRate case shows.
    void SetUp() override {
        ResetSettings();
        CreateEngineQueues();
        Values.Rate = Rate(SUnlimited);
    }
    void TearDown() override { FreeEngineQueues(); }

    TSettingsValues Values;
};

TEST_F(ApplySettingsTest, StoresBurstLimitsInOrderAndEndsTheBurst) {
    Values.LossA = 5;
    Values.LossB = 3;
    // No engine thread runs here to share the burst with.
    Settings.Loss.BurstLeft = 4;
    // Applying the section also clears the count left in a running burst, here 4, so a burst begun
    // under the old limits does not run on under the new ones.
    ApplySettings(ssLoss, Values);
    const TLossSettings Loss = CopySettings().Loss;
    EXPECT_EQ(Loss.BurstLo, 3);
    EXPECT_EQ(Loss.BurstHi, 5);
    EXPECT_EQ(Loss.BurstLeft, 0);
}

TEST_F(ApplySettingsTest, StoresCorrelationAsAFraction) {
    Values.CorrelationPercent = 95;
    ApplySettings(ssLatency, Values);
    EXPECT_DOUBLE_EQ(CopySettings().Latency.Correlation, 0.95);
}

struct TFailureCase {
    const char* Name;
    TSettingsSection Section;
    void (*Spoil)(TSettingsValues&);
    const char* Message;
};

class ApplyFailureTest : public ApplySettingsTest,
                         public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(ApplyFailureTest, RaisesTheTextToShow) {
    GetParam().Spoil(Values);
    try {
        ApplySettings(GetParam().Section, Values);
        FAIL() << "no error";
    } catch (const std::exception& Error) {
        EXPECT_STREQ(Error.what(), GetParam().Message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ApplyFailureTest,
    ::testing::Values(
        TFailureCase{"NoRate", ssAll, [](TSettingsValues& V) { V.Rate.reset(); },
                     "Unable to set the transfer rate"},
        TFailureCase{"Direction", ssLatency, [](TSettingsValues& V) { V.DirectionIndex = 3; },
                     "Unable to set the transfer direction"},
        TFailureCase{"LatencyKind", ssLatency, [](TSettingsValues& V) { V.LatencyKindIndex = 2; },
                     "Wrong latency kind"},
        TFailureCase{"LossType", ssLoss, [](TSettingsValues& V) { V.LossTypeIndex = 5; },
                     "Wrong loss type"},
        TFailureCase{"DuplicationType", ssDuplication,
                     [](TSettingsValues& V) { V.DuplicationTypeIndex = -1; },
                     "Wrong duplication type"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

class BadPortListTest : public ApplySettingsTest,
                        public ::testing::WithParamInterface<TSettingsSection> {};

TEST_P(BadPortListTest, LeavesTheListInUseWhole) {
    // The first call puts two ports in force, enabled. The second turns blocking off and has a
    // good entry, 81, before the bad one, so storing each field as it was parsed would leave
    // Enabled false or port 81 in the list.
    Values.BlockingEnabled = true;
    Values.BlockingText = "80, 443";
    ApplySettings(ssPortBlocking, Values);
    Values.BlockingEnabled = false;
    Values.BlockingText = "81, x";
    EXPECT_THROW(ApplySettings(GetParam(), Values), EArgumentException);
    const TPortBlocking Blocking = CopySettings().PortBlocking;
    EXPECT_TRUE(Blocking.Enabled);
    EXPECT_EQ(Blocking.Ports.Count(), 2u);
    EXPECT_EQ(Blocking.Ports.Find(80), PortProtoBit(ppTcp) | PortProtoBit(ppUdp));
    EXPECT_EQ(Blocking.Ports.Find(81), 0);
}

INSTANTIATE_TEST_SUITE_P(Sections, BadPortListTest, ::testing::Values(ssPortBlocking, ssAll),
                         [](const auto& Info) {
                             return Info.param == ssAll ? "AllSections" : "PortBlocking";
                         });

TEST(ErrorsPerSecond, ConvertsEachUnit) {
    TCorruptionSettings Corruption;
    Corruption.Method = cmBitErrorRate;
    // 120 errors a minute are 120 / 60 = 2 a second; the same count per hour is 120 / 3600, about
    // 0.033.
    Corruption.BerCount = 120;
    Corruption.BerUnit = buMinute;
    EXPECT_DOUBLE_EQ(Corruption.ErrorsPerSecond(), 2);
    Corruption.BerUnit = buHour;
    EXPECT_DOUBLE_EQ(Corruption.ErrorsPerSecond(), 120 / 3600.0);
    Corruption.Method = cmBitErrorRatio;
    EXPECT_THROW(Corruption.ErrorsPerSecond(), EAssertionFailed);
}

class TCountingSink final : public TEffectChartSink {
public:
    void PostEffect(TEffectMessage Message, uintptr_t) override { ++Counts[Message]; }
    std::map<TEffectMessage, int> Counts;
};

TEST(EffectChartNotify, CapsEachKindPerWindow) {
    // The calls must all fall into the one window the first of them opens;
    // on a machine so busy that they did not, the round is tried again.
    std::map<TEffectMessage, int> Counts;
    bool OneWindow = false;
    for (int Round = 0; Round < 3 && !OneWindow; ++Round) {
        // Let any window an earlier test or round opened run out.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        TCountingSink Sink;
        const uint32_t Start = Clock::TimeGetTime();
        SetEffectChartSink(&Sink);
        // Makes 10000 packet calls and 5000 loss calls, so both kinds run past the cap, and the
        // packet call comes first and opens the window.
        for (int I = 0; I < 10000; ++I) {
            NotifyEffectChart(CM_EFFECT_PACKET, 5);
            if (I % 2 == 0)
                NotifyEffectChart(CM_EFFECT_LOSS);
        }
        // Sink dies at the end of the round, so the notifier must let go of it first.
        SetEffectChartSink(nullptr);
        // Start was read before the first call, so a span under 1000 ms covers them all. Unsigned
        // subtraction keeps the span right even if the millisecond counter wraps in between.
        OneWindow = Clock::TimeGetTime() - Start < 1000;
        Counts = Sink.Counts;
    }
    ASSERT_TRUE(OneWindow) << "the calls never fitted into one window";
    // A window passes 4096 messages of a kind, and the kinds are capped
    // separately: the message that opens the window passes uncounted, so the
    // kind that opened it gets one more.
    EXPECT_EQ(Counts[CM_EFFECT_PACKET], 4096);
    EXPECT_EQ(Counts[CM_EFFECT_LOSS], 4095);
}

} // namespace
