/*
 * Keeps delayed frames in a ring that Push fills at the tail and PopHead empties at the front,
 * both republishing the head's due time when the head changes.
 */
#include "engine/LatencyQueue.h"

#include "common/Assert.h"
#include "engine/BufferQueue.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t InitialCapacity = 256;
constexpr uint64_t NsPerMs = 1000000;
} // namespace

std::unique_ptr<TLatencyQueue> LatencyQueue;

uint64_t TLatencySimulationQueueItem::DueNs() const {
    // A negative delay counts as 0. The product is 64 bits wide because 5000 ms is already
    // 5,000,000,000 ns, beyond 32 bits.
    return Timestamp + static_cast<uint64_t>(Delay > 0 ? Delay : 0) * NsPerMs;
}

TLatencyQueue::TLatencyQueue(size_t Limit)
    : FItems(std::make_unique_for_overwrite<TLatencySimulationQueueItem[]>(
          std::min(InitialCapacity, Limit))),
      FLimit(Limit), FCapacity(std::min(InitialCapacity, Limit)) {
    LB_ASSERT(Limit > 0);
}

bool TLatencyQueue::Push(const TIntermediateBuffer& Buffer, THandle Adapter, TDeliveryMode Mode,
                         uint64_t Timestamp, int32_t Delay) {
    if (FCount == FLimit)
        return false;
    // The limit was ruled out above, so a full array is still below FLimit and Grow always gains a
    // slot.
    if (FCount == FCapacity)
        Grow();
    // The tail wraps: with FHead 254, FCount 3 and capacity 256 the frame goes to slot 1.
    TLatencySimulationQueueItem& Slot = FItems[(FHead + FCount) % FCapacity];
    CopyPacket(Slot.Item.Buffer, Buffer);
    Slot.Item.Adapter = Adapter;
    Slot.Item.Mode = Mode;
    Slot.Timestamp = Timestamp;
    Slot.Delay = Delay;
    if (FCount++ == 0) {
        // Stored before the event is set, so the thread it wakes finds the new due time.
        FHeadDue.store(Slot.DueNs(), std::memory_order_release);
        ArrivalEvent.Set();
    }
    return true;
}

TLatencySimulationQueueItem& TLatencyQueue::PopHead() {
    LB_ASSERT(FCount > 0);
    TLatencySimulationQueueItem& Item = FItems[FHead];
    FHead = (FHead + 1) % FCapacity;
    --FCount;
    FHeadDue.store(FCount > 0 ? FItems[FHead].DueNs() : 0, std::memory_order_release);
    return Item;
}

void TLatencyQueue::Grow() {
    const size_t Capacity = std::min(FCapacity * 2, FLimit);
    auto Items = std::make_unique_for_overwrite<TLatencySimulationQueueItem[]>(Capacity);
    // Unrolls the ring oldest first, since the old wrapped positions would be wrong under the new
    // capacity.
    for (size_t I = 0; I < FCount; ++I)
        std::memcpy(&Items[I], &FItems[(FHead + I) % FCapacity], sizeof Items[I]);
    FItems = std::move(Items);
    FCapacity = Capacity;
    FHead = 0;
}
