#include "engine/LatencyQueue.h"

#include "common/Assert.h"
#include "engine/BufferQueue.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t InitialCapacity = 256;
constexpr uint64_t NsPerMs = 1000000;
// A frame moves up past at most this many: one read's worth. Behind a flood
// held up longer than that, it keeps its place in the queue.
constexpr size_t MaxMoveUp = 64;
} // namespace

std::unique_ptr<TLatencyQueue> LatencyQueue;

uint64_t TLatencySimulationQueueItem::DueNs() const {
    return Timestamp + static_cast<uint64_t>(Delay > 0 ? Delay : 0) * NsPerMs;
}

TLatencyQueue::TLatencyQueue(size_t Limit)
    : FItems(std::make_unique_for_overwrite<TLatencySimulationQueueItem[]>(
          std::min(InitialCapacity, Limit))),
      FLimit(Limit), FCapacity(std::min(InitialCapacity, Limit)) {
    LB_ASSERT(Limit > 0);
}

size_t TLatencyQueue::Place(THandle Adapter, uint32_t DeviceFlags, uint64_t Timestamp) {
    size_t Index = FCount;
    while (Index > 0 && FCount - Index < MaxMoveUp) {
        const TLatencySimulationQueueItem& Before = At(Index - 1);
        if (Before.Timestamp <= Timestamp ||
            (Before.Item.Adapter == Adapter && Before.Item.Buffer.DeviceFlags == DeviceFlags))
            break;
        --Index;
    }
    return Index;
}

bool TLatencyQueue::Push(const TIntermediateBuffer& Buffer, THandle Adapter, TDeliveryMode Mode,
                         uint64_t Timestamp, int32_t Delay) {
    if (FCount == FLimit)
        return false;
    if (FCount == FCapacity)
        Grow();
    const size_t Index = Place(Adapter, Buffer.DeviceFlags, Timestamp);
    for (size_t Moved = FCount; Moved > Index; --Moved)
        std::memcpy(&At(Moved), &At(Moved - 1), sizeof(TLatencySimulationQueueItem));
    TLatencySimulationQueueItem& Slot = At(Index);
    CopyPacket(Slot.Item.Buffer, Buffer);
    Slot.Item.Adapter = Adapter;
    Slot.Item.Mode = Mode;
    Slot.Timestamp = Timestamp;
    Slot.Delay = Delay;
    // A new head, also one that moved up to the front, may be due before
    // the time the release thread waits for.
    if (Index == 0) {
        FHeadDue.store(Slot.DueNs(), std::memory_order_release);
        ArrivalEvent.Set();
    }
    ++FCount;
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
    for (size_t I = 0; I < FCount; ++I)
        std::memcpy(&Items[I], &FItems[(FHead + I) % FCapacity], sizeof Items[I]);
    FItems = std::move(Items);
    FCapacity = Capacity;
    FHead = 0;
}
