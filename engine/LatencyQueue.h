#pragma once
// The frames waiting for their delay, in arrival order, each with the moment
// it becomes due. The queue holds at most Limit frames: a long delay under a
// flood would otherwise keep every frame of the delay in memory until the
// machine runs out. Below the limit it grows by doubling, so the read path
// allocates only while the backlog reaches a new high. Guarded by
// LatencyQueueLock; ArrivalEvent is set whenever a frame lands in an empty
// queue, so the release thread can sleep until the head is due. The head's
// due time is also published without the lock, for threads that poll it.
#include "engine/BufferQueue.h"
#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct TLatencySimulationQueueItem {
    TBufferQueueItem Item;
    uint64_t Timestamp; // Clock::NowNs() when the frame arrived, or else when queued
    int32_t Delay;      // ms

    uint64_t DueNs() const;
};

class TLatencyQueue {
public:
    explicit TLatencyQueue(size_t Limit);

    bool Empty() const { return FCount == 0; }
    size_t Count() const { return FCount; }
    // False, with nothing stored, when Limit frames are waiting already.
    bool Push(const TIntermediateBuffer& Buffer, THandle Adapter, TDeliveryMode Mode,
              uint64_t Timestamp, int32_t Delay);
    const TLatencySimulationQueueItem& Head() const { return FItems[FHead]; }
    // Removes the head and answers it; the slot stays valid until the next Push.
    TLatencySimulationQueueItem& PopHead();
    // The head's due time, 0 when the queue is empty. Callable without
    // LatencyQueueLock: it may then lag a Push or PopHead under way.
    uint64_t HeadDueNs() const { return FHeadDue.load(std::memory_order_acquire); }

    TEvent ArrivalEvent;

private:
    void Grow();

    std::unique_ptr<TLatencySimulationQueueItem[]> FItems;
    size_t FLimit;
    size_t FCapacity;
    size_t FHead = 0;
    size_t FCount = 0;
    std::atomic<uint64_t> FHeadDue{0};
};

// Created by CreateEngineQueues with MaxQueueSize frames, freed by
// FreeEngineQueues; null while stopped.
extern std::unique_ptr<TLatencyQueue> LatencyQueue;
