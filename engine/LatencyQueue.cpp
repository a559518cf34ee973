#include "engine/LatencyQueue.h"

#include "common/Assert.h"
#include "engine/BufferQueue.h"

#include <cstring>

namespace {
constexpr size_t InitialCapacity = 256;
constexpr uint64_t NsPerMs = 1000000;
} // namespace

std::unique_ptr<TLatencyQueue> LatencyQueue;

uint64_t TLatencySimulationQueueItem::DueNs() const {
    return Timestamp + static_cast<uint64_t>(Delay > 0 ? Delay : 0) * NsPerMs;
}

TLatencyQueue::TLatencyQueue()
    : FItems(std::make_unique_for_overwrite<TLatencySimulationQueueItem[]>(InitialCapacity)),
      FCapacity(InitialCapacity) {}

void TLatencyQueue::Push(const TIntermediateBuffer& Buffer, THandle Adapter, TDeliveryMode Mode,
                         uint64_t Timestamp, int32_t Delay) {
    if (FCount == FCapacity)
        Grow();
    TLatencySimulationQueueItem& Slot = FItems[(FHead + FCount) % FCapacity];
    CopyPacket(Slot.Item.Buffer, Buffer);
    Slot.Item.Adapter = Adapter;
    Slot.Item.Mode = Mode;
    Slot.Timestamp = Timestamp;
    Slot.Delay = Delay;
    if (FCount++ == 0)
        ArrivalEvent.Set();
}

TLatencySimulationQueueItem& TLatencyQueue::PopHead() {
    LB_ASSERT(FCount > 0);
    TLatencySimulationQueueItem& Item = FItems[FHead];
    FHead = (FHead + 1) % FCapacity;
    --FCount;
    return Item;
}

void TLatencyQueue::Grow() {
    const size_t Capacity = FCapacity * 2;
    auto Items = std::make_unique_for_overwrite<TLatencySimulationQueueItem[]>(Capacity);
    for (size_t I = 0; I < FCount; ++I)
        std::memcpy(&Items[I], &FItems[(FHead + I) % FCapacity], sizeof Items[I]);
    FItems = std::move(Items);
    FCapacity = Capacity;
    FHead = 0;
}
