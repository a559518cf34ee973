#pragma once
// A stored frame and a first-in first-out ring of them with a capacity fixed
// at creation. The ring has no lock and does not test its capacity: every
// caller checks Count() against its own limit first, under the lock that
// guards that ring.
#include "engine/PacketRef.h"

#include <cstdint>
#include <memory>

// Copies what a stored frame is: the device and NDIS flags, the length and the
// Length bytes of the frame (with the driver's own bytes, which lie in
// between). The rest of Data is never read, and copying all of it would cost
// more than the rest of a small frame's journey through the engine.
void CopyPacket(TIntermediateBuffer& To, const TIntermediateBuffer& From);

struct TBufferQueueItem {
    TIntermediateBuffer Buffer;
    THandle Adapter;
    TDeliveryMode Mode;
};

class TBufferQueue {
public:
    explicit TBufferQueue(int32_t Capacity);

    int32_t Capacity() const { return FCapacity; }
    int32_t Count() const { return FCount; }
    bool Empty() const { return FCount == 0; }
    bool Full() const { return FCount >= FCapacity; }

    // Copies the frame into the slot at the tail.
    void Push(const TIntermediateBuffer& Buffer, THandle Adapter, TDeliveryMode Mode);
    void Pop(TBufferQueueItem& Item);
    // Removes the head without copying it out.
    void DropHead();
    // The item at the head, left in place.
    const TBufferQueueItem& Peek() const { return FItems[FHead]; }
    // Drops every item.
    void Clear();

private:
    // The slot after Index; a compare is much cheaper than a division here.
    int32_t Next(int32_t Index) const { return Index + 1 == FCapacity ? 0 : Index + 1; }

    std::unique_ptr<TBufferQueueItem[]> FItems;
    int32_t FCapacity;
    int32_t FHead = 0;
    int32_t FTail = 0;
    int32_t FCount = 0;
};
