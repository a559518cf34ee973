// Re-injection. A thread with an outbox writes its frames itself while their
// direction is free; otherwise the thread that processed a frame only copies
// it into a queue under a short lock, and the send threads batch the queue
// into driver requests. One writer at a time per direction (the claim), and
// the queue written only after every frame taken before it, keep the order of
// each direction. A batch never mixes adapters, so frames for the two
// adapters of a bridge leave in the order they were queued. A full queue drops
// the frame without a trace, as a congested interface would; a failed driver
// send is not detected.
#include "engine/AsyncSend.h"

#include "common/Assert.h"
#include "engine/Outbox.h"

#include <atomic>

namespace {
std::atomic<TSendIncoming*> SendIncoming{nullptr};
std::atomic<TSendOutgoing*> SendOutgoing{nullptr};
} // namespace

TSendThread::TSendThread(const char* ClassName, TPacketDriver& Driver)
    : TSimulatorThread(ClassName), Driver(Driver),
      Buffers(std::make_unique_for_overwrite<TIntermediateBuffer[]>(MaxPacketsPerRequest)),
      SendRequest(std::make_unique<TEtherMultiRequest>()), FSendQueue(SendQueueSize) {
    for (size_t I = 0; I < MaxPacketsPerRequest; ++I)
        SendRequest->Packets[I] = &Buffers[I];
}

// Only a frame queued while the thread waits wakes it: a flush runs until it
// finds the queue empty under the lock, so it takes every frame queued while it
// was busy, and the one wake-up it needs survives until it waits again. While
// an outbox holds the direction, its release wakes the thread instead.
void TSendThread::Enqueue(THandle Adapter, const TIntermediateBuffer& Buffer) {
    bool Wake;
    {
        std::lock_guard Lock(FQueueLock);
        if (FSendQueue.Full())
            return;
        FSendQueue.Push(Buffer, Adapter, dmAsIs);
        Wake = FWaiting && !FClaimed;
        if (Wake)
            FWaiting = false;
    }
    if (Wake)
        FDataEvent.Set();
}

bool TSendThread::Claim(bool Held) {
    std::lock_guard Lock(FQueueLock);
    if (!FSendQueue.Empty() || (FClaimed && !Held))
        return false;
    FClaimed = true;
    return true;
}

void TSendThread::Release() {
    bool Wake;
    {
        std::lock_guard Lock(FQueueLock);
        FClaimed = false;
        Wake = FWaiting && !FSendQueue.Empty();
        if (Wake)
            FWaiting = false;
    }
    if (Wake)
        FDataEvent.Set();
}

// The thread claims its direction for the batch it writes, so an outbox
// cannot slip a frame ahead of it; a direction claimed by an outbox is left
// to that outbox's release.
bool TSendThread::FlushOnce() {
    uint32_t Count = 0;
    THandle Adapter = 0;
    {
        std::lock_guard Lock(FQueueLock);
        if (FClaimed) {
            FWaiting = true;
            return false;
        }
        while (!FSendQueue.Empty() && Count < MaxBatch) {
            if (Count > 0 && FSendQueue.Peek().Adapter != Adapter)
                break;
            const TBufferQueueItem& Head = FSendQueue.Peek();
            Adapter = Head.Adapter;
            CopyPacket(Buffers[Count++], Head.Buffer);
            FSendQueue.DropHead();
        }
        FWaiting = Count == 0;
        FClaimed = Count > 0;
    }
    if (Count == 0)
        return false;
    SendRequest->Adapter = Adapter;
    SendRequest->Count = Count;
    SendRequest->Filled = 0;
    SendNow(*SendRequest);
    std::lock_guard Lock(FQueueLock);
    FClaimed = false;
    return true;
}

void TSendThread::Execute() {
    try {
        while (!Terminated()) {
            const int Signalled = WaitForEvents({&FDataEvent, &StopEvent}, -1);
            if (Signalled == 1)
                break;
            LB_ASSERT(Signalled == 0);
            while (FlushOnce()) {
            }
        }
    } catch (const std::exception& Error) {
        ReportError(Error.what());
    }
}

TAsyncSend::TAsyncSend(TPacketDriver& Driver)
    : FIncoming(std::make_unique<TSendIncoming>(Driver)),
      FOutgoing(std::make_unique<TSendOutgoing>(Driver)) {
    LB_ASSERT(SendIncoming.load() == nullptr);
    FIncoming->Start();
    FOutgoing->Start();
    SendIncoming.store(FIncoming.get());
    SendOutgoing.store(FOutgoing.get());
}

TAsyncSend::~TAsyncSend() {
    SendIncoming.store(nullptr);
    SendOutgoing.store(nullptr);
}

void Deliver(const TPacketRef& Packet, TDeliveryMode Mode) {
    TIntermediateBuffer& Buffer = *Packet.Buffer;
    TSendThread* Target;
    switch (Mode) {
    case dmAsIs:
        Target = Buffer.DeviceFlags == PacketFlagOnSend
                     ? static_cast<TSendThread*>(SendOutgoing.load())
                     : static_cast<TSendThread*>(SendIncoming.load());
        break;
    case dmToStack:
        Buffer.DeviceFlags = PacketFlagOnReceive;
        Target = SendIncoming.load();
        break;
    case dmToAdapter:
        Buffer.DeviceFlags = PacketFlagOnSend;
        Target = SendOutgoing.load();
        break;
    default:
        LB_ASSERT(false);
        return;
    }
    LB_ASSERT(Target != nullptr);
    TOutbox* const Outbox = TOutbox::Current();
    if (Outbox == nullptr || !Outbox->TryTake(*Target, Packet.Adapter, Buffer))
        Target->Enqueue(Packet.Adapter, Buffer);
}
