#pragma once
// The frames waiting for their delay, in arrival order, each with the moment
// it becomes due. The queue holds at most Limit frames: a long delay under a
// flood would otherwise keep every frame of the delay in memory until the
// machine runs out. Below the limit it grows by doubling, so the read path
// allocates only while the backlog reaches a new high. Guarded by
// LatencyQueueLock; ArrivalEvent is set whenever a frame lands in an empty
// queue, so the release thread can sleep until the head is due.
#include "engine/BufferQueue.h"
#include "platform/Event.h"

#include <cstdint>
#include <memory>

struct TLatencySimulationQueueItem {
    TBufferQueueItem Item;
    uint64_t Timestamp; // Clock::NowNs() when queued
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

    TEvent ArrivalEvent;

private:
    void Grow();

    std::unique_ptr<TLatencySimulationQueueItem[]> FItems;
    size_t FLimit;
    size_t FCapacity;
    size_t FHead = 0;
    size_t FCount = 0;
};

// Created by CreateEngineQueues with MaxQueueSize frames, freed by
// FreeEngineQueues; null while stopped.
extern std::unique_ptr<TLatencyQueue> LatencyQueue;
