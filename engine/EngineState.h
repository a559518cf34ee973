#pragma once
// The engine's working state, guarded by RateLock: the byte rates of the
// shaper, the statistics counters, the token buckets, the four frame queues
// and the bit-error state. Every operation below runs with RateLock held.
// TickBytesIn and TickBytesOut are the only shared values used without a lock.
#include "engine/BufferQueue.h"
#include "engine/EngineCounters.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct TEngineState : TEngineCounters {
    int32_t ByteRateIn = 0; // bytes per second, 0 = unlimited
    int32_t ByteRateOut = 0;
    double TokensIn = 0, TokensOut = 0;
    std::unique_ptr<TBufferQueue> ShaperQueueIn, ShaperQueueOut;
    std::unique_ptr<TBufferQueue> ReorderQueueIn, ReorderQueueOut;
    int32_t LastDelay = 0;
    uint64_t BitsSinceError = 0;
    uint32_t ErrorsAllowed = 0, ErrorsMade = 0;
    uint32_t SecondsElapsed = 0;
};

extern TEngineState EngineState;

// Bytes delivered since the traffic graph last took them.
extern std::atomic<uint32_t> TickBytesIn;
extern std::atomic<uint32_t> TickBytesOut;

// Zeroes EngineState, creates the four queues with MaxQueueSize slots and the
// latency queue. Takes RateLock and LatencyQueueLock.
void CreateEngineQueues();
// Frees the five queues; the frames in them are dropped.
void FreeEngineQueues();

void CountProcessed(bool Outgoing);
void CountSent(bool Outgoing, uint32_t Length);
void CountLost(bool Outgoing);
void CountDelayed(bool Outgoing);
void CountDuplicated(bool Outgoing);
void CountReordered(bool Outgoing);
void CountCorrupted(bool Outgoing);

// Subtracts Length only when the bucket stays at or above 0.
void TakeTokens(bool Outgoing, uint32_t Length);
bool IsUnlimited(bool Outgoing);
// Drops the frames held for reordering in both directions.
void ClearReorderQueues();
