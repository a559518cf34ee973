#pragma once
// Re-injection: a frame that leaves the engine is written by the thread that
// finished it, through that thread's outbox (Outbox.h), when its direction is
// free; otherwise it is copied into the queue of one of two long-lived
// threads, TSendIncoming (up to the protocol stack) or TSendOutgoing (out on
// the wire), which hand them to the driver in batches of at most 63 frames of
// one adapter, in queue order. The threads belong to the process, not to a
// simulation, so frames queued before a stop are still sent.
#include "engine/BufferQueue.h"
#include "engine/SimulatorThread.h"

#include <memory>
#include <mutex>

class TSendThread : public TSimulatorThread {
public:
    static constexpr int32_t SendQueueSize = 10000;
    static constexpr uint32_t MaxBatch = 63;

    // Copies the frame for sending; drops it silently when the queue is full.
    // Callable from any thread.
    void Enqueue(THandle Adapter, const TIntermediateBuffer& Buffer);

    // For an outbox: true when the caller may write this direction itself
    // now, which it then holds until Release; Held tells that it already
    // holds it. Only while the queue is empty and no other thread writes.
    bool Claim(bool Held);
    // Gives a claimed direction back; queued frames go on from here.
    void Release();
    // Writes Request to the driver on the calling thread.
    virtual void SendNow(TEtherMultiRequest& Request) = 0;

protected:
    TSendThread(const char* ClassName, TPacketDriver& Driver);
    void Execute() override;

    TPacketDriver& Driver;
    std::unique_ptr<TIntermediateBuffer[]> Buffers;
    std::unique_ptr<TEtherMultiRequest> SendRequest;

private:
    // One batch; false when the queue was empty.
    bool FlushOnce();

    TEvent FDataEvent;
    std::mutex FQueueLock;
    TBufferQueue FSendQueue;
    // Set under FQueueLock when a flush found the queue empty, or the
    // direction claimed, and the thread goes to wait; the next frame queued,
    // or the release of a claim with frames queued, wakes it and clears it.
    bool FWaiting = true;
    // Someone writes this direction now: an outbox or this thread's flush.
    bool FClaimed = false;
};

class TSendIncoming final : public TSendThread {
public:
    explicit TSendIncoming(TPacketDriver& Driver) : TSendThread("TSendIncoming", Driver) {}
    ~TSendIncoming() override { Finish(); }

    void SendNow(TEtherMultiRequest& Request) override { Driver.SendPacketsToMstcp(Request); }
};

class TSendOutgoing final : public TSendThread {
public:
    explicit TSendOutgoing(TPacketDriver& Driver) : TSendThread("TSendOutgoing", Driver) {}
    ~TSendOutgoing() override { Finish(); }

    void SendNow(TEtherMultiRequest& Request) override { Driver.SendPacketsToAdapter(Request); }
};

// The two re-injection threads of the process, created and started in the
// order TSendIncoming, TSendOutgoing, and the targets of Deliver while they
// live. Only one may exist at a time.
class TAsyncSend {
public:
    explicit TAsyncSend(TPacketDriver& Driver);
    ~TAsyncSend();
    TAsyncSend(const TAsyncSend&) = delete;
    TAsyncSend& operator=(const TAsyncSend&) = delete;

    TSendIncoming& Incoming() { return *FIncoming; }
    TSendOutgoing& Outgoing() { return *FOutgoing; }

private:
    std::unique_ptr<TSendIncoming> FIncoming;
    std::unique_ptr<TSendOutgoing> FOutgoing;
};

// The engine's single exit. A forced way rewrites the device flags in the
// caller's buffer before the copy is queued.
void Deliver(const TPacketRef& Packet, TDeliveryMode Mode);
