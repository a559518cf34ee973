/*
 * Push fills the slot FCount places after FHead and Pop empties the one at FHead, both wrapping at
 * the ring's end. A full ring goes through Grow first, which lays the frames out from slot 0.
 */
#include "capture/CaptureQueue.h"

#include "common/Assert.h"
#include "platform/PacketDriver.h"

#include <algorithm>
#include <utility>

namespace {

void ReserveFrames(std::vector<TQueueItem>& Items, size_t From) {
    for (size_t Index = From; Index < Items.size(); ++Index)
        Items[Index].Data.reserve(MaxEtherFrame);
}

} // namespace

// At least one slot, because indexes are taken modulo the ring's size and doubling zero would stay
// zero.
TCaptureQueue::TCaptureQueue(size_t InitialFrames, size_t MaxFrames)
    : FItems(std::max<size_t>(InitialFrames, 1)), FMaxFrames(MaxFrames) {
    LB_ASSERT(MaxFrames >= FItems.size());
    ReserveFrames(FItems, 0);
}

TQueueItem TCaptureQueue::NewItem() {
    TQueueItem Item;
    Item.Data.reserve(MaxEtherFrame);
    return Item;
}

TPushResult TCaptureQueue::Push(const uint8_t* Frame, size_t Size, int64_t Time) {
    if (FCount == FItems.size()) {
        if (FCount == FMaxFrames) {
            ++FDropped;
            return prDropped;
        }
        Grow();
    }
    // With 4 slots, FHead 3 and FCount 2, the frame goes into slot 1.
    TQueueItem& Item = FItems[(FHead + FCount) % FItems.size()];
    Item.Data.assign(Frame, Frame + Size);
    Item.Time = Time;
    return FCount++ == 0 ? prFirstQueued : prQueued;
}

bool TCaptureQueue::Pop(TQueueItem& Into) {
    if (FCount == 0)
        return false;
    TQueueItem& Oldest = FItems[FHead];
    // Swapped, not moved, so the slot keeps a buffer for a later Push to fill.
    std::swap(Oldest.Data, Into.Data);
    Into.Time = Oldest.Time;
    FHead = (FHead + 1) % FItems.size();
    --FCount;
    return true;
}

void TCaptureQueue::Grow() {
    std::vector<TQueueItem> Larger(std::min(FItems.size() * 2, FMaxFrames));
    for (size_t Index = 0; Index < FCount; ++Index)
        Larger[Index] = std::move(FItems[(FHead + Index) % FItems.size()]);
    ReserveFrames(Larger, FCount);
    FItems = std::move(Larger);
    FHead = 0;
}
