#pragma once
// Re-injection: every frame that leaves the engine is copied into the queue of
// one of two long-lived threads, TSendIncoming (up to the protocol stack) or
// TSendOutgoing (out on the wire), which hand them to the driver in batches of
// at most 63 frames of one adapter, in queue order. The threads belong to the
// process, not to a simulation, so frames queued before a stop are still sent.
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

protected:
    TSendThread(const char* ClassName, TPacketDriver& Driver);
    void Execute() override;
    virtual void SendBatch() = 0;

    TPacketDriver& Driver;
    std::unique_ptr<TIntermediateBuffer[]> Buffers;
    std::unique_ptr<TEtherMultiRequest> SendRequest;

private:
    // One batch; false when the queue was empty.
    bool FlushOnce();

    TEvent FDataEvent;
    std::mutex FQueueLock;
    TBufferQueue FSendQueue;
    // Set under FQueueLock when a flush found the queue empty and the thread
    // goes to wait; the next frame queued wakes it and clears the flag.
    bool FWaiting = true;
};

class TSendIncoming final : public TSendThread {
public:
    explicit TSendIncoming(TPacketDriver& Driver) : TSendThread("TSendIncoming", Driver) {}
    ~TSendIncoming() override { Finish(); }

protected:
    void SendBatch() override { Driver.SendPacketsToMstcp(*SendRequest); }
};

class TSendOutgoing final : public TSendThread {
public:
    explicit TSendOutgoing(TPacketDriver& Driver) : TSendThread("TSendOutgoing", Driver) {}
    ~TSendOutgoing() override { Finish(); }

protected:
    void SendBatch() override { Driver.SendPacketsToAdapter(*SendRequest); }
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
