// Direct writes by the thread that finished a frame. Handing a frame to a send
// thread costs a wake-up and, on a machine whose idle CPUs halt (a virtual
// machine, typically), often the wake of another CPU: more than the write
// itself. An outbox claims a direction from its send thread when it takes the
// first frame for it and keeps it until its flush; meanwhile frames of other
// threads for that direction join the send queue, and the send thread writes
// them only once the claim is given back, after the outbox's own frames.
#include "engine/Outbox.h"

#include "common/Assert.h"
#include "engine/AsyncSend.h"
#include "engine/BufferQueue.h"

namespace {
thread_local TOutbox* ThreadOutbox = nullptr;
} // namespace

TOutbox::TOutbox()
    : FBuffers(std::make_unique_for_overwrite<TIntermediateBuffer[]>(Capacity)),
      FRequest(std::make_unique<TEtherMultiRequest>()) {
    LB_ASSERT(ThreadOutbox == nullptr);
    ThreadOutbox = this;
}

TOutbox::~TOutbox() {
    Flush();
    ThreadOutbox = nullptr;
}

TOutbox* TOutbox::Current() {
    return ThreadOutbox;
}

bool TOutbox::TryTake(TSendThread& Target, THandle Adapter, const TIntermediateBuffer& Buffer) {
    if (FCount == Capacity)
        return false;
    TSendThread** Free = nullptr;
    bool Held = false;
    for (TSendThread*& Claimed : FClaimed) {
        Held = Held || Claimed == &Target;
        if (Claimed == nullptr && Free == nullptr)
            Free = &Claimed;
    }
    if (!Held && Free == nullptr)
        return false;
    if (!Target.Claim(Held))
        return false;
    if (!Held)
        *Free = &Target;
    CopyPacket(FBuffers[FCount], Buffer);
    FSlots[FCount++] = TSlot{&Target, Adapter};
    return true;
}

void TOutbox::Flush() {
    for (TSendThread*& Claimed : FClaimed) {
        if (Claimed == nullptr)
            continue;
        FlushTarget(*Claimed);
        Claimed->Release();
        Claimed = nullptr;
    }
    FCount = 0;
}

// One request per run of frames for the same adapter, as the send threads
// batch their queue.
void TOutbox::FlushTarget(TSendThread& Target) {
    uint32_t Next = 0;
    while (Next < FCount) {
        if (FSlots[Next].Target != &Target) {
            ++Next;
            continue;
        }
        const THandle Adapter = FSlots[Next].Adapter;
        uint32_t Count = 0;
        for (; Next < FCount && Count < MaxPacketsPerRequest; ++Next) {
            if (FSlots[Next].Target != &Target)
                continue;
            if (FSlots[Next].Adapter != Adapter)
                break;
            FRequest->Packets[Count++] = &FBuffers[Next];
        }
        FRequest->Adapter = Adapter;
        FRequest->Count = Count;
        FRequest->Filled = 0;
        Target.SendNow(*FRequest);
    }
}
