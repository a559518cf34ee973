/*
 * Checks the rate shaper's token bucket at two levels. Some tests create the engine's queues
 * themselves, apply a rate and read tokens or byte rates from a snapshot, with no simulation
 * started. The fixture tests start the engine, push numbered frames and judge queue length, losses
 * and output order.
 */
#include "engine/RateShaper.h"

#include "EngineHarness.h"

namespace {

class RateShaperTest : public TEngineHarness {};

struct TRefillCase {
    int32_t ByteRate;
    int Ticks;
    double Expected;
};

class RefillTest : public ::testing::TestWithParam<TRefillCase> {};

// With the 10 ms period: 64 kbit/s adds 80 bytes a tick; a bucket holds one
// second's worth, but never less than a full frame.
TEST_P(RefillTest, AddsRateTimesPeriodUpToItsCeiling) {
    CreateEngineQueues();
    TokenPeriod = 10;
    TSettingsValues Values;
    Values.Rate = TShapingRate();
    Values.Rate->RateIn = GetParam().ByteRate * 8;
    ApplySettings(ssTransferRate, Values);
    for (int I = 0; I < GetParam().Ticks; ++I)
        RefillTokens();
    const TEngineSnapshot Engine = CopyEngineSnapshot();
    EXPECT_DOUBLE_EQ(Engine.TokensIn, GetParam().Expected);
    EXPECT_DOUBLE_EQ(Engine.TokensOut, 0);
    FreeEngineQueues();
}

// At 8000 bytes/s, 200 ticks would add 16000, so the bucket stops at 8000. At 1200 the second's
// worth is less than a frame, so 200 * 12 = 2400 is cut to 1514 instead.
INSTANTIATE_TEST_SUITE_P(Rates, RefillTest,
                         ::testing::Values(TRefillCase{8000, 1, 80}, TRefillCase{8000, 19, 1520},
                                           TRefillCase{8000, 200, 8000},
                                           TRefillCase{1200, 200, 1514},
                                           TRefillCase{125000, 150, 125000},
                                           TRefillCase{0, 10, 0}));

TEST(ShapingRateValues, DualRateAndTinyRates) {
    CreateEngineQueues();
    TSettingsValues Values;
    Values.Rate = Rate("30000:60000");
    ApplySettings(ssTransferRate, Values);
    EXPECT_EQ(CopyEngineSnapshot().ByteRateIn, 3750);
    EXPECT_EQ(CopyEngineSnapshot().ByteRateOut, 7500);
    Values.Rate = TShapingRate();
    // 7 bit/s is less than one byte a second, so the byte rate rounds down to 0.
    Values.Rate->RateIn = 7;
    ApplySettings(ssTransferRate, Values);
    EXPECT_EQ(CopyEngineSnapshot().ByteRateIn, 0);
    FreeEngineQueues();
}

// At 64 kbit/s a full frame waits about 190 ms for its tokens, so a burst of
// them queues; lifting the limit sends the queue at once, ahead of the frame
// that arrives next.
TEST_F(RateShaperTest, UnlimitedSwitchFlushesTheQueueAheadOfTheNextFrame) {
    Values.Rate = Rate("64000");
    Start();
    for (uint32_t I = 0; I < 20; ++I)
        PushIn(I, 1514);
    // Even a full 8000-byte bucket passes only five 1514-byte frames at once (7570 bytes), which
    // leaves 15 of the 20 to queue.
    ASSERT_TRUE(WaitUntil([] { return CopyEngineSnapshot().ShaperQueuedIn >= 15; }));
    Values.Rate = Rate(SUnlimited);
    Apply(ssTransferRate);
    PushIn(20, 1514);
    const auto Passed = Collect(false, 21);
    std::vector<uint32_t> Expected(21);
    for (uint32_t I = 0; I < 21; ++I)
        Expected[I] = I;
    EXPECT_EQ(Sequences(Passed), Expected);
    const TEngineSnapshot C = CopyEngineSnapshot();
    EXPECT_EQ(C.LostIn, 0u);
    EXPECT_EQ(C.ShaperQueuedIn, 0);
}

TEST_F(RateShaperTest, LimitedDirectionLeavesTheOtherAlone) {
    Values.Rate = Rate("64000:" + SUnlimited);
    Start();
    for (uint32_t I = 0; I < 10; ++I) {
        PushIn(I, 1514);
        PushOut(I, 1514);
    }
    EXPECT_EQ(Collect(true, 10).size(), 10u);
    // Ten frames are 15140 bytes against a bucket of at most 8000, so incoming frames still wait
    // when the outgoing ones are through.
    EXPECT_GT(CopyEngineSnapshot().ShaperQueuedIn, 0);
}

TEST_F(RateShaperTest, FullShaperQueueDropsAndCountsLost) {
    MaxQueueSize = 5;
    Values.Rate = Rate("9600");
    Start();
    for (uint32_t I = 0; I < 12; ++I)
        PushIn(I, 1514);
    // 9600 bit/s is 1200 bytes/s, so the bucket holds one frame at most: of 12 frames, 1 can pass
    // at once, 5 queue and 6 are lost.
    ASSERT_TRUE(WaitUntil([] { return CopyEngineSnapshot().LostIn >= 6; }));
    EXPECT_LE(CopyEngineSnapshot().ShaperQueuedIn, 5);
}

} // namespace
