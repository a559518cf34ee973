/*
 * Checks the order, growth and limit of the capture queue from a single thread. Frames go in
 * through Pushed, which checks the result of each push, and come out through Pop into one reused
 * item. The sequence number sets a frame's content, length and time, so a frame that is lost,
 * swapped or altered shows when it is popped.
 */
#include "capture/CaptureQueue.h"

#include "tests/capture/CaptureFiles.h"

#include <gtest/gtest.h>

namespace {

using CaptureTest::NumberedFrame;

std::vector<uint8_t> Pushed(TCaptureQueue& Queue, uint32_t Sequence, TPushResult Expected) {
    const std::vector<uint8_t> Frame = NumberedFrame(Sequence, 40 + Sequence);
    EXPECT_EQ(Queue.Push(Frame.data(), Frame.size(), Sequence), Expected) << Sequence;
    return Frame;
}

// Pops wrap around the ring before it has to grow, so growing must keep the
// order of a ring whose oldest frame is not at its start.
TEST(CaptureQueue, KeepsOrderAcrossWrapAndGrowth) {
    TCaptureQueue Queue(4, 64);
    TQueueItem Item = TCaptureQueue::NewItem();
    std::vector<std::vector<uint8_t>> Expected;
    for (uint32_t Sequence = 0; Sequence < 3; ++Sequence)
        Expected.push_back(Pushed(Queue, Sequence, Sequence == 0 ? prFirstQueued : prQueued));
    for (int Popped = 0; Popped < 2; ++Popped) {
        ASSERT_TRUE(Queue.Pop(Item));
        EXPECT_EQ(Item.Data, Expected.front());
        Expected.erase(Expected.begin());
    }
    // One frame is left from the first three, and these 37 make 38, far more than the 4 the queue
    // starts with.
    for (uint32_t Sequence = 3; Sequence < 40; ++Sequence)
        Expected.push_back(Pushed(Queue, Sequence, prQueued));
    EXPECT_EQ(Queue.Count(), Expected.size());
    for (const std::vector<uint8_t>& Frame : Expected) {
        ASSERT_TRUE(Queue.Pop(Item));
        EXPECT_EQ(Item.Data, Frame);
        EXPECT_EQ(Item.Time, CaptureTest::FrameSequence({0, 0, 0, 0, Frame}));
    }
    EXPECT_FALSE(Queue.Pop(Item));
    // Once emptied, the queue must report a first frame again, as it did for frame 0.
    Pushed(Queue, 99, prFirstQueued);
}

TEST(CaptureQueue, LeavesOutAndCountsFramesBeyondItsLimit) {
    TCaptureQueue Queue(2, 8);
    TQueueItem Item = TCaptureQueue::NewItem();
    for (uint32_t Sequence = 0; Sequence < 8; ++Sequence)
        Pushed(Queue, Sequence, Sequence == 0 ? prFirstQueued : prQueued);
    Pushed(Queue, 8, prDropped);
    Pushed(Queue, 9, prDropped);
    EXPECT_EQ(Queue.Dropped(), 2u);
    ASSERT_TRUE(Queue.Pop(Item));
    // One pop frees one place, so frame 10 is taken, and the dropped 8 and 9 never appear.
    Pushed(Queue, 10, prQueued);
    for (const uint32_t Sequence : {1, 2, 3, 4, 5, 6, 7, 10}) {
        ASSERT_TRUE(Queue.Pop(Item));
        EXPECT_EQ(Item.Data, NumberedFrame(Sequence, 40 + Sequence));
    }
    EXPECT_EQ(Queue.Dropped(), 2u);
}

} // namespace
