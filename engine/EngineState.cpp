/*
 * Holds the working state shared by the engine's stages, and creates and frees the queues that go
 * with it. The counting functions pick the field for the frame's direction and take no lock, so
 * the caller must already hold RateLock.
 */
#include "engine/EngineState.h"

#include "engine/EngineLocks.h"
#include "engine/LatencyQueue.h"
#include "engine/TuningValues.h"

TEngineState EngineState;
std::atomic<uint32_t> TickBytesIn{0};
std::atomic<uint32_t> TickBytesOut{0};

void CreateEngineQueues() {
    std::lock_guard Lock(RateLock);
    // This also resets the byte rates to 0, meaning unlimited, and frees queues left from before,
    // so rates must be set after this call.
    EngineState = TEngineState{};
    EngineState.ShaperQueueIn = std::make_unique<TBufferQueue>(MaxQueueSize);
    EngineState.ShaperQueueOut = std::make_unique<TBufferQueue>(MaxQueueSize);
    EngineState.ReorderQueueIn = std::make_unique<TBufferQueue>(MaxQueueSize);
    EngineState.ReorderQueueOut = std::make_unique<TBufferQueue>(MaxQueueSize);
    // LatencyQueueLock is taken inside RateLock, the order used throughout the engine.
    std::lock_guard QueueLock(LatencyQueueLock);
    LatencyQueue = std::make_unique<TLatencyQueue>(static_cast<size_t>(MaxQueueSize));
}

void FreeEngineQueues() {
    std::lock_guard Lock(RateLock);
    EngineState.ShaperQueueIn.reset();
    EngineState.ShaperQueueOut.reset();
    EngineState.ReorderQueueIn.reset();
    EngineState.ReorderQueueOut.reset();
    std::lock_guard QueueLock(LatencyQueueLock);
    LatencyQueue.reset();
}

void CountProcessed(bool Outgoing) {
    ++(Outgoing ? EngineState.ProcessedOut : EngineState.ProcessedIn);
}

void CountSent(bool Outgoing, uint32_t Length) {
    if (Outgoing) {
        ++EngineState.SentPacketsOut;
        EngineState.SentBytesOut += Length;
    } else {
        ++EngineState.SentPacketsIn;
        EngineState.SentBytesIn += Length;
    }
}

void CountLost(bool Outgoing) {
    ++(Outgoing ? EngineState.LostOut : EngineState.LostIn);
}

void CountDelayed(bool Outgoing) {
    ++(Outgoing ? EngineState.DelayedOut : EngineState.DelayedIn);
}

void CountDuplicated(bool Outgoing) {
    ++(Outgoing ? EngineState.DuplicatedOut : EngineState.DuplicatedIn);
}

void CountReordered(bool Outgoing) {
    ++(Outgoing ? EngineState.ReorderedOut : EngineState.ReorderedIn);
}

void CountCorrupted(bool Outgoing) {
    ++(Outgoing ? EngineState.CorruptedOut : EngineState.CorruptedIn);
}

void TakeTokens(bool Outgoing, uint32_t Length) {
    double& Tokens = Outgoing ? EngineState.TokensOut : EngineState.TokensIn;
    // With 1000 tokens a 1500-byte frame takes nothing and the bucket stays at 1000; with 1500 it
    // drops to 0. The subtraction is done in double, so it can go below 0 without wrapping.
    if (Tokens - Length >= 0)
        Tokens -= Length;
}

bool IsUnlimited(bool Outgoing) {
    return (Outgoing ? EngineState.ByteRateOut : EngineState.ByteRateIn) == 0;
}

// Both queues must exist, since the pointers are used without a null test.
void ClearReorderQueues() {
    EngineState.ReorderQueueIn->Clear();
    EngineState.ReorderQueueOut->Clear();
}
