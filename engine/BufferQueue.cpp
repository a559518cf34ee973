#include "engine/BufferQueue.h"

#include "common/Assert.h"

#include <cstring>

TBufferQueue::TBufferQueue(int32_t Capacity)
    : FItems(std::make_unique_for_overwrite<TBufferQueueItem[]>(Capacity > 0 ? Capacity : 1)),
      FCapacity(Capacity > 0 ? Capacity : 0) {}

void TBufferQueue::Push(const TIntermediateBuffer& Buffer, THandle Adapter, TDeliveryMode Mode) {
    LB_ASSERT(FCount < FCapacity);
    TBufferQueueItem& Slot = FItems[FTail];
    std::memcpy(&Slot.Buffer, &Buffer, sizeof Buffer);
    Slot.Adapter = Adapter;
    Slot.Mode = Mode;
    FTail = (FTail + 1) % FCapacity;
    ++FCount;
}

void TBufferQueue::Pop(TBufferQueueItem& Item) {
    LB_ASSERT(FCount > 0);
    std::memcpy(&Item, &FItems[FHead], sizeof Item);
    DropHead();
}

void TBufferQueue::DropHead() {
    LB_ASSERT(FCount > 0);
    FHead = (FHead + 1) % FCapacity;
    --FCount;
}

void TBufferQueue::Clear() {
    FHead = 0;
    FTail = 0;
    FCount = 0;
}
