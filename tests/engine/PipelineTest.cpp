/*
 * Runs numbered frames through the simulator on a test driver and checks which are lost,
 * duplicated, held back, corrupted, delayed or left alone, and which counters move. A test fills
 * Values, calls Start, pushes frames in with PushIn or PushOut, then takes what came through and
 * compares sequence numbers or bytes. A change to Values after Start has an effect only once it is
 * applied. The engine works on its own threads, so a test waits for a counter or for collected
 * frames before it checks totals or changes a setting.
 */
#include "EngineHarness.h"

#include <algorithm>

namespace {

class PipelineTest : public TEngineHarness {};

// Pairs the simulated direction with the opposite one: with tdIncoming it is the outgoing frames
// that must pass.
struct TDirectionCase {
    TTrafficDirection Direction;
    bool PassingOutgoing; // which way the frames left alone travel
};

class DirectionTest : public TEngineHarness,
                      public ::testing::WithParamInterface<TDirectionCase> {};

TEST_P(DirectionTest, OtherDirectionPassesUntouchedAndUncounted) {
    Values.DirectionIndex = GetParam().Direction;
    Values.LossEnabled = true;
    // An impact equal to the resolution is 100 percent, so a frame wrongly taken into the
    // simulation would be missing below.
    Values.LossImpact = LossPercentageResolution;
    Start();
    const bool Out = GetParam().PassingOutgoing;
    for (uint32_t I = 0; I < 20; ++I)
        Out ? PushOut(I) : PushIn(I);
    const auto Passed = Collect(Out, 20);
    ASSERT_EQ(Passed.size(), 20u);
    for (uint32_t I = 0; I < 20; ++I) {
        const auto Expected = Frame(I);
        ASSERT_EQ(uint32_t{Passed[I].Length}, Expected.size());
        EXPECT_EQ(std::memcmp(Passed[I].Data, Expected.data(), Expected.size()), 0);
        EXPECT_EQ(uint32_t{Passed[I].DeviceFlags}, Out ? PacketFlagOnSend : PacketFlagOnReceive);
    }
    // The simulated direction loses everything, which proves the loss was on.
    for (uint32_t I = 0; I < 5; ++I)
        Out ? PushIn(I) : PushOut(I);
    ASSERT_TRUE(WaitUntil([&] {
        const TEngineSnapshot C = CopyEngineSnapshot();
        return C.LostIn + C.LostOut == 5;
    }));
    const TEngineSnapshot C = CopyEngineSnapshot();
    // Both directions are summed so that one check serves either case. The total is 5, not 25: the
    // twenty frames that passed must leave no trace in the counters.
    EXPECT_EQ(C.ProcessedIn + C.ProcessedOut, 5u);
    EXPECT_EQ(C.SentPacketsIn + C.SentPacketsOut, 0u);
}

INSTANTIATE_TEST_SUITE_P(Directions, DirectionTest,
                         ::testing::Values(TDirectionCase{tdIncoming, true},
                                           TDirectionCase{tdOutgoing, false}));

struct TFilterCase {
    TFilterScope Scope;
    TFilterProtocol Protocol;
};

class FilterTest : public TEngineHarness, public ::testing::WithParamInterface<TFilterCase> {};

// The UDP frames are left alone: not matching an ARP filter, or matching an
// exempting UDP filter.
TEST_P(FilterTest, UnselectedFramesPassUntouchedAndUncounted) {
    // Full loss makes the filter's choice visible: a frame it selected would not be among the ten
    // collected.
    Values.LossEnabled = true;
    Values.LossImpact = LossPercentageResolution;
    TTrafficFilter Filter;
    Filter.Scope = GetParam().Scope;
    Filter.Protocol = GetParam().Protocol;
    InstallFilter(Filter);
    Start();
    for (uint32_t I = 0; I < 10; ++I)
        PushIn(I);
    const auto Passed = Collect(false, 10);
    ASSERT_EQ(Passed.size(), 10u);
    EXPECT_EQ(Sequences(Passed), Range(0, 10));
    const TEngineSnapshot C = CopyEngineSnapshot();
    EXPECT_EQ(C.ProcessedIn, 0u);
    EXPECT_EQ(C.LostIn, 0u);
    EXPECT_EQ(C.SentPacketsIn, 0u);
}

INSTANTIATE_TEST_SUITE_P(Scopes, FilterTest,
                         ::testing::Values(TFilterCase{fsMatching, fpARP},
                                           TFilterCase{fsNotMatching, fpIPv4UDP}));

TEST_F(PipelineTest, BlockedPortDropsBeforeTheShaper) {
    Values.DirectionIndex = tdBoth;
    // The low rate gives the shaper a reason to queue, so a frame that got past the port block
    // would show in ShaperQueuedIn.
    Values.Rate = Rate("9600");
    Values.BlockingEnabled = true;
    Values.BlockingText = "2000"; // the frames' destination port
    Start();
    for (uint32_t I = 0; I < 20; ++I)
        PushIn(I);
    ASSERT_TRUE(WaitUntil([] { return CopyEngineSnapshot().LostIn == 20; }));
    const TEngineSnapshot C = CopyEngineSnapshot();
    EXPECT_EQ(C.ShaperQueuedIn, 0);
    // Blocked frames count as lost but not as processed, unlike those taken by simulated loss, so
    // this test waits on LostIn and not on WaitProcessed.
    EXPECT_EQ(C.ProcessedIn, 0u);
    EXPECT_TRUE(TakeAll(false).empty());
}

// The burst bounds as they go into LossA and LossB. One case has them reversed, 7 and 3, which
// must lose every frame just the same.
struct TBurstCase {
    int32_t Lo, Hi;
};

class FullLossTest : public TEngineHarness, public ::testing::WithParamInterface<TBurstCase> {};

TEST_P(FullLossTest, EveryFrameIsLost) {
    Values.DirectionIndex = tdBoth;
    Values.LossEnabled = true;
    Values.LossImpact = LossPercentageResolution;
    Values.LossA = GetParam().Lo;
    Values.LossB = GetParam().Hi;
    Start();
    for (uint32_t I = 0; I < 500; ++I)
        PushIn(I);
    ASSERT_TRUE(WaitProcessed(500));
    EXPECT_EQ(CopyEngineSnapshot().LostIn, 500u);
    EXPECT_TRUE(TakeAll(false).empty());
}

INSTANTIATE_TEST_SUITE_P(Bursts, FullLossTest,
                         ::testing::Values(TBurstCase{1, 1}, TBurstCase{3, 7}, TBurstCase{7, 3}));

TEST_F(PipelineTest, TenPercentLossComesInBurstsOfThreeToSeven) {
    constexpr uint32_t Total = 20000;
    Values.DirectionIndex = tdIncoming;
    Values.LossEnabled = true;
    // A tenth of the resolution is 10 percent. LossA and LossB below bound the length of one
    // burst.
    Values.LossImpact = LossPercentageResolution / 10;
    Values.LossA = 3;
    Values.LossB = 7;
    Start();
    std::vector<uint32_t> Delivered;
    for (uint32_t Chunk = 0; Chunk < Total; Chunk += 1000) {
        for (uint32_t I = Chunk; I < Chunk + 1000; ++I)
            PushIn(I);
        // The processed count runs on over the whole test, so the target grows with each chunk:
        // 1000, 2000, up to 20000.
        ASSERT_TRUE(WaitProcessed(Chunk + 1000));
        for (uint32_t Sequence : Sequences(TakeAll(false)))
            Delivered.push_back(Sequence);
    }
    // A processed frame may not have reached the driver yet, so the rest is gathered until the
    // frames in hand match the number the engine says it sent.
    ASSERT_TRUE(WaitUntil([&] {
        for (uint32_t Sequence : Sequences(TakeAll(false)))
            Delivered.push_back(Sequence);
        return Delivered.size() == CopyEngineSnapshot().SentPacketsIn;
    }));
    const double Share = 1.0 - static_cast<double>(Delivered.size()) / Total;
    // Accepts between 8 and 12 percent, that is 1600 to 2400 of the 20000 frames lost.
    EXPECT_NEAR(Share, 0.10, 0.02);
    // Gaps between delivered frames are bursts; two bursts in a row merge.
    size_t Gaps = 0, Long = 0;
    // Starts at the second delivered frame, so losses before the first delivered frame or after
    // the last are not measured as gaps.
    for (size_t I = 1; I < Delivered.size(); ++I) {
        // Frame 16 straight after frame 12 gives 3, for the lost 13, 14 and 15. The unsigned
        // subtraction relies on rising sequence numbers.
        const uint32_t Gap = Delivered[I] - Delivered[I - 1] - 1;
        if (Gap == 0)
            continue;
        ++Gaps;
        EXPECT_GE(Gap, 3u);
        // A gap above 7 must be more than one burst, such as 3 and 5 merged into 8. Shorter
        // merges, such as 3 and 3, go unnoticed, and fewer than a tenth of the gaps may be long.
        Long += Gap > 7;
    }
    EXPECT_GT(Gaps, 0u);
    EXPECT_LT(Long * 10, Gaps);
}

TEST_F(PipelineTest, FixedNumberLossCountsEachDirection) {
    Values.DirectionIndex = tdBoth;
    Values.LossEnabled = true;
    Values.LossTypeIndex = imFixedNumber;
    // As a fixed number, 3 means every third frame of a direction, not a percentage.
    Values.LossImpact = 3;
    Start();
    for (uint32_t I = 1; I <= 9; ++I) {
        PushIn(I);
        PushOut(I);
        PushOut(100 + I);
    }
    ASSERT_TRUE(WaitProcessed(9, 18));
    EXPECT_EQ(Sequences(Collect(false, 6)), (std::vector<uint32_t>{1, 2, 4, 5, 7, 8}));
    const auto Out = Sequences(Collect(true, 12));
    // Outgoing frames are pushed as 1, 101, 2, 102, 3, 103 and so on. Every third is lost: 2, 103,
    // 5, 106, 8 and 109. A count shared with the incoming frames would pick others.
    EXPECT_EQ(Out, (std::vector<uint32_t>{1, 101, 102, 3, 4, 104, 105, 6, 7, 107, 108, 9}));
    const TEngineSnapshot C = CopyEngineSnapshot();
    EXPECT_EQ(C.LostIn, 3u);
    EXPECT_EQ(C.LostOut, 6u);
}

TEST_F(PipelineTest, FixedNumberZeroSelectsNothing) {
    Values.LossEnabled = true;
    Values.LossTypeIndex = imFixedNumber;
    // Zero as a fixed number must select no frame, neither for loss nor for duplication, so each
    // of the ten arrives exactly once.
    Values.LossImpact = 0;
    Values.DuplicationEnabled = true;
    Values.DuplicationTypeIndex = imFixedNumber;
    Values.DuplicationImpact = 0;
    Start();
    for (uint32_t I = 0; I < 10; ++I)
        PushIn(I);
    EXPECT_EQ(Sequences(Collect(false, 10)), Range(0, 10));
    const TEngineSnapshot C = CopyEngineSnapshot();
    EXPECT_EQ(C.LostIn + C.DuplicatedIn, 0u);
}

TEST_F(PipelineTest, DuplicatedAndReorderedFrameIsSentOnce) {
    Values.DuplicationEnabled = true;
    Values.DuplicationImpact = DuplicationPercentageResolution;
    Values.ReorderingEnabled = true;
    Values.ReorderingImpact = ReorderingPercentageResolution;
    Start();
    PushIn(1);
    // Frame 1 must be held before the impact drops to zero, or it could be handled under the new
    // setting and pass straight through.
    ASSERT_TRUE(WaitProcessed(1));
    Values.ReorderingImpact = 0;
    Apply(ssReordering);
    PushIn(2);
    // Frame 2 goes out twice, and the held frame 1 follows it once.
    EXPECT_EQ(Sequences(Collect(false, 3)), (std::vector<uint32_t>{2, 2, 1}));
    const TEngineSnapshot C = CopyEngineSnapshot();
    // Frame 1 is counted as duplicated too although only one of it is sent, hence 2 duplicated but
    // 3 sent.
    EXPECT_EQ(C.DuplicatedIn, 2u);
    EXPECT_EQ(C.ReorderedIn, 1u);
    EXPECT_EQ(C.SentPacketsIn, 3u);
}

TEST_F(PipelineTest, FullReorderingHoldsEverythingUntilSwitchedOff) {
    Values.ReorderingEnabled = true;
    Values.ReorderingImpact = ReorderingPercentageResolution;
    Start();
    for (uint32_t I = 0; I < 50; ++I)
        PushIn(I);
    ASSERT_TRUE(WaitProcessed(50));
    EXPECT_EQ(CopyEngineSnapshot().ReorderedIn, 50u);
    EXPECT_TRUE(TakeAll(false).empty());
    // Switching reordering off discards the held frames, whereas leaving it on with an impact of
    // zero, as in ZeroGapReleasesLikeGapOne, lets them follow the next frame.
    Values.ReorderingEnabled = false;
    Apply(ssReordering);
    PushIn(99);
    EXPECT_EQ(Sequences(Collect(false, 1)), (std::vector<uint32_t>{99}));
    // The held frames were dropped by that frame's release.
    PushIn(100);
    // Held frames still waiting to be sent behind 99 would turn up here ahead of 100.
    EXPECT_EQ(Sequences(Collect(false, 1)), (std::vector<uint32_t>{100}));
}

TEST_F(PipelineTest, FullReorderQueueDropsAndCountsLost) {
    // With room for 10, the first ten of the fifteen frames are held and the other five are
    // counted as lost, even though simulated loss is not switched on here.
    MaxQueueSize = 10;
    Values.ReorderingEnabled = true;
    Values.ReorderingImpact = ReorderingPercentageResolution;
    Start();
    for (uint32_t I = 0; I < 15; ++I)
        PushIn(I);
    ASSERT_TRUE(WaitProcessed(15));
    const TEngineSnapshot C = CopyEngineSnapshot();
    EXPECT_EQ(C.ReorderedIn, 10u);
    EXPECT_EQ(C.LostIn, 5u);
    EXPECT_EQ(C.ReorderQueuedIn, 10);
    EXPECT_EQ(C.ReorderQueuedOut, 0);
}

TEST_F(PipelineTest, ZeroGapReleasesLikeGapOne) {
    Values.ReorderingEnabled = true;
    Values.ReorderingImpact = ReorderingPercentageResolution;
    Start();
    PushIn(1);
    ASSERT_TRUE(WaitProcessed(1));
    Values.ReorderingImpact = 0;
    Values.ReorderingGap = 0;
    ApplySettings(ssReordering, Values);
    PushIn(2);
    // With a gap of zero the held frame must still come out, right behind the first frame that
    // passes it.
    EXPECT_EQ(Sequences(Collect(false, 2)), (std::vector<uint32_t>{2, 1}));
}

TEST_F(PipelineTest, CorruptionSparesBitSevenAndTheLastByte) {
    Values.CorruptionEnabled = true;
    Values.CorruptionImpact = CorruptionPercentageResolution;
    Start();
    constexpr uint32_t Count = 300;
    for (uint32_t I = 0; I < Count; ++I)
        PushIn(I, 60 + I % 40);
    const auto Passed = Collect(false, Count);
    ASSERT_EQ(Passed.size(), Count);
    for (uint32_t I = 0; I < Count; ++I) {
        // Builds the same frame again for comparison, which works only if the frames arrive in the
        // order they were pushed.
        const auto Original = Frame(I, 60 + I % 40);
        ASSERT_EQ(uint32_t{Passed[I].Length}, Original.size());
        int Flipped = 0;
        for (size_t At = 0; At < Original.size(); ++At) {
            const uint8_t Difference = Passed[I].Data[At] ^ Original[At];
            if (Difference == 0)
                continue;
            ++Flipped;
            EXPECT_EQ(Difference & 0x80, 0);
            // Zero only when a single bit differs: 0x10 & 0x0F is 0, but 0x18 & 0x17 is 0x10.
            EXPECT_EQ(Difference & (Difference - 1), 0);
            EXPECT_LT(At, Original.size() - 1);
        }
        // Counts changed bytes. Together with the single-bit check this means exactly one flipped
        // bit per frame.
        EXPECT_EQ(Flipped, 1);
    }
    EXPECT_EQ(CopyEngineSnapshot().CorruptedIn, Count);
}

TEST_F(PipelineTest, FixedLatencyKeepsOrderAndNeverLeavesEarly) {
    Values.LatencyEnabled = true;
    Values.DelayFrom = 100;
    Start();
    constexpr uint32_t Count = 50;
    std::vector<uint64_t> Pushed(Count);
    for (uint32_t I = 0; I < Count; ++I) {
        // Taken before the push, and compared with a time read after collection, so the measured
        // span can overstate the delay but never understate it.
        Pushed[I] = Clock::NowNs();
        PushIn(I);
    }
    std::vector<uint32_t> Order;
    // The result is not checked here: if frames are missing at the timeout, the comparison of
    // Order fails.
    WaitUntil([&] {
        for (const auto& Packet : TakeAll(false)) {
            const uint32_t Sequence = SequenceOf(Packet);
            EXPECT_GE(Clock::NowNs() - Pushed[Sequence], 100'000'000u);
            Order.push_back(Sequence);
        }
        return Order.size() >= Count;
    });
    EXPECT_EQ(Order, Range(0, Count));
    EXPECT_EQ(CopyEngineSnapshot().DelayedIn, Count);
}

TEST_F(PipelineTest, StopDuringLongDelaySendsNothingAfterwards) {
    Values.LatencyEnabled = true;
    Values.DelayFrom = 60000;
    Start();
    for (uint32_t I = 0; I < 5; ++I)
        PushIn(I);
    // Makes sure all five frames are waiting out their minute when the stop comes, so that it is
    // delayed frames the stop has to discard.
    ASSERT_TRUE(WaitUntil([] { return CopyEngineSnapshot().DelayedIn == 5; }));
    Simulator->StopSimulation();
    EXPECT_FALSE(Simulator->Running());
    EXPECT_EQ(Driver->AdapterMode(Adapter), AdapterModeStop);
    // Gives a late send time to show up before the checks that nothing reached the stack.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(TakeAll(false).empty());
    EXPECT_EQ(Driver->Counters(Adapter).SentToStack, 0u);
}

TEST_F(PipelineTest, StopReleasesTheAdapterAndDiscardsHeldFrames) {
    Start();
    Simulator->StopSimulation();
    EXPECT_EQ(Driver->AdapterMode(Adapter), AdapterModeStop);
    EXPECT_EQ(Driver->HeldCount(Adapter), 0u);
    PushIn(7);
    // Taken without waiting: once the adapter is released, the driver passes the frame on by
    // itself, with no engine thread involved.
    EXPECT_EQ(Sequences(TakeAll(false)), (std::vector<uint32_t>{7}));
}

} // namespace
