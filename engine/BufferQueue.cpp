/*
 * Stores frames in a fixed array used as a ring: frames enter at the tail, leave at the head, and
 * both indexes wrap to slot 0.
 */
#include "engine/BufferQueue.h"

#include "common/Assert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

void CopyPacket(TIntermediateBuffer& To, const TIntermediateBuffer& From) {
    // The cap keeps a Length above MaxEtherFrame from copying past the frame data.
    const size_t Used = std::min<size_t>(From.Length, MaxEtherFrame);
    std::memcpy(&To, &From, offsetof(TIntermediateBuffer, Data) + Used);
}

// A capacity of 0 or less still allocates one slot but leaves FCapacity 0, so Full() is true from
// the start.
TBufferQueue::TBufferQueue(int32_t Capacity)
    : FItems(std::make_unique_for_overwrite<TBufferQueueItem[]>(Capacity > 0 ? Capacity : 1)),
      FCapacity(Capacity > 0 ? Capacity : 0) {}

void TBufferQueue::Push(const TIntermediateBuffer& Buffer, THandle Adapter, TDeliveryMode Mode) {
    LB_ASSERT(FCount < FCapacity);
    TBufferQueueItem& Slot = FItems[FTail];
    CopyPacket(Slot.Buffer, Buffer);
    Slot.Adapter = Adapter;
    Slot.Mode = Mode;
    FTail = Next(FTail);
    ++FCount;
}

void TBufferQueue::Pop(TBufferQueueItem& Item) {
    LB_ASSERT(FCount > 0);
    const TBufferQueueItem& Head = FItems[FHead];
    CopyPacket(Item.Buffer, Head.Buffer);
    Item.Adapter = Head.Adapter;
    Item.Mode = Head.Mode;
    DropHead();
}

void TBufferQueue::DropHead() {
    LB_ASSERT(FCount > 0);
    FHead = Next(FHead);
    --FCount;
}

void TBufferQueue::Clear() {
    FHead = 0;
    FTail = 0;
    FCount = 0;
}
