// The latency queue holds frames in the order they arrived: a frame that a
// reader queued after frames of the other direction that arrived after it
// moves up past them, while frames of one direction keep their order.
#include "engine/LatencyQueue.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct TPush {
    THandle Adapter;
    uint32_t DeviceFlags;
    uint64_t ArrivedNs;
    uint8_t Tag;
};

struct TOrderCase {
    const char* Name;
    std::vector<TPush> Pushes;
    std::vector<uint8_t> Leaves;
};

constexpr uint32_t Wire = PacketFlagOnReceive;
constexpr uint32_t Stack = PacketFlagOnSend;

void Push(TLatencyQueue& Queue, const TPush& Frame) {
    TIntermediateBuffer Buffer{};
    Buffer.DeviceFlags = Frame.DeviceFlags;
    Buffer.Length = 60;
    Buffer.Data[0] = Frame.Tag;
    ASSERT_TRUE(Queue.Push(Buffer, Frame.Adapter, dmAsIs, Frame.ArrivedNs, 0));
}

std::vector<uint8_t> Drain(TLatencyQueue& Queue) {
    std::vector<uint8_t> Tags;
    while (!Queue.Empty())
        Tags.push_back(Queue.PopHead().Item.Buffer.Data[0]);
    return Tags;
}

class LatencyQueueOrder : public ::testing::TestWithParam<TOrderCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, LatencyQueueOrder,
    ::testing::Values(
        TOrderCase{"QueuedAsTheyArrived",
                   {{1, Wire, 10, 1}, {1, Stack, 20, 2}, {1, Wire, 30, 3}},
                   {1, 2, 3}},
        TOrderCase{"EarlierArrivalMovesUp",
                   {{1, Wire, 10, 1}, {1, Wire, 20, 2}, {1, Stack, 5, 3}},
                   {3, 1, 2}},
        TOrderCase{"OneDirectionKeepsItsOrder", {{1, Wire, 20, 1}, {1, Wire, 10, 2}}, {1, 2}},
        TOrderCase{"StopsBehindItsOwnDirection",
                   {{1, Wire, 10, 1}, {1, Stack, 20, 2}, {1, Wire, 30, 3}, {1, Stack, 15, 4}},
                   {1, 2, 4, 3}},
        TOrderCase{"OtherAdapterMovesUp", {{1, Wire, 10, 1}, {2, Wire, 5, 2}}, {2, 1}},
        TOrderCase{"SameMomentKeepsQueueOrder", {{1, Wire, 10, 1}, {1, Stack, 10, 2}}, {1, 2}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_P(LatencyQueueOrder, FramesLeaveInTheOrderTheyArrived) {
    TLatencyQueue Queue(100);
    for (const TPush& Frame : GetParam().Pushes)
        Push(Queue, Frame);
    EXPECT_EQ(Drain(Queue), GetParam().Leaves);
}

// A frame that moves up to the front is the new head, due earlier: the
// release thread is told, as for a frame that lands in an empty queue.
TEST(LatencyQueue, AFrameThatMovesToTheFrontIsTheNewHead) {
    TLatencyQueue Queue(100);
    Push(Queue, {1, Wire, 100, 1});
    EXPECT_EQ(Queue.HeadDueNs(), 100u);
    EXPECT_TRUE(Queue.ArrivalEvent.Wait(0));
    Push(Queue, {1, Wire, 200, 2});
    EXPECT_FALSE(Queue.ArrivalEvent.Wait(0));
    Push(Queue, {1, Stack, 50, 3});
    EXPECT_EQ(Queue.HeadDueNs(), 50u);
    EXPECT_TRUE(Queue.ArrivalEvent.Wait(0));
    EXPECT_EQ(Drain(Queue), (std::vector<uint8_t>{3, 1, 2}));
    EXPECT_EQ(Queue.HeadDueNs(), 0u);
}

// Behind a long run of the other direction a frame moves up one read's worth
// (64 frames) at most, also where the queue wraps around its end.
TEST(LatencyQueue, MovesUpNoFurtherThanOneRead) {
    TLatencyQueue Queue(1000);
    for (uint8_t Tag = 0; Tag < 250; ++Tag)
        Push(Queue, {1, Wire, Tag, Tag});
    Drain(Queue);
    for (uint8_t Tag = 0; Tag < 70; ++Tag)
        Push(Queue, {1, Wire, 1000u + Tag, Tag});
    Push(Queue, {1, Stack, 0, 200});
    const std::vector<uint8_t> Leaves = Drain(Queue);
    ASSERT_EQ(Leaves.size(), 71u);
    EXPECT_EQ(Leaves[6], 200);
    EXPECT_EQ(Leaves[5], 5);
    EXPECT_EQ(Leaves[7], 6);
}

} // namespace
