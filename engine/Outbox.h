#pragma once
// A thread's own way out of the engine: frames it delivers while holding the
// engine's locks are copied here and written to the driver by the same thread
// once it has let go of them, instead of waking a send thread for each. A
// direction may be written this way only while its send queue is empty and no
// other thread writes it; otherwise the frame joins the queue as before, so
// frames of one direction still leave in the order they left the engine.
#include "engine/PacketRef.h"

#include <cstdint>
#include <memory>

class TSendThread;

class TOutbox {
public:
    static constexpr uint32_t Capacity = 64;

    // Becomes the calling thread's outbox until destroyed, which flushes it.
    TOutbox();
    ~TOutbox();
    TOutbox(const TOutbox&) = delete;
    TOutbox& operator=(const TOutbox&) = delete;

    // The calling thread's outbox, null when it has none.
    static TOutbox* Current();

    // Copies the frame for Target when this outbox may write Target's
    // direction now; false when the frame must be queued instead.
    bool TryTake(TSendThread& Target, THandle Adapter, const TIntermediateBuffer& Buffer);
    // Writes what it took, in order, and gives its directions back. Call with
    // no engine lock held.
    void Flush();

private:
    struct TSlot {
        TSendThread* Target;
        THandle Adapter;
    };
    void FlushTarget(TSendThread& Target);

    std::unique_ptr<TIntermediateBuffer[]> FBuffers;
    TSlot FSlots[Capacity];
    uint32_t FCount = 0;
    // The directions this outbox holds; at most the two send threads.
    TSendThread* FClaimed[2] = {nullptr, nullptr};
    std::unique_ptr<TEtherMultiRequest> FRequest;
};
