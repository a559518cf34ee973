/*
 * Keeps frames in a circular array: FHead is the oldest slot and FCount says how many are in use,
 * so the tail is computed rather than stored. Each operation holds FLock throughout, copying
 * included, so no slot is read half written.
 */
#include "platform/FrameRing.h"

#include <algorithm>
#include <cstring>

// Slots stay uninitialised: the pages are only touched as frames fill them, so
// a large queue costs nothing until it is used.
TFrameRing::TFrameRing(size_t Capacity)
    : FSlots(std::make_unique_for_overwrite<TSlot[]>(Capacity)), FCapacity(Capacity) {}

bool TFrameRing::Push(uint32_t DeviceFlags, uint32_t NdisFlags, const uint8_t* Data,
                      uint32_t Length, uint64_t ArrivalNs, bool& WasEmpty) {
    std::lock_guard Guard(FLock);
    // Set even when the frame is then refused, so it tells something only together with a true
    // result.
    WasEmpty = FCount == 0;
    if (FCount == FCapacity || Length > MaxEtherFrame)
        return false;
    // With capacity 4, head 3 and count 2, the frame goes into slot (3 + 2) % 4 = 1.
    TSlot& Slot = FSlots[(FHead + FCount) % FCapacity];
    Slot.DeviceFlags = DeviceFlags;
    Slot.NdisFlags = NdisFlags;
    Slot.Length = Length;
    Slot.ArrivalNs = ArrivalNs;
    std::memcpy(Slot.Data, Data, Length);
    ++FCount;
    return true;
}

size_t TFrameRing::Pop(TIntermediateBuffer* const* Packets, size_t Count) {
    std::lock_guard Guard(FLock);
    const size_t Taken = std::min(Count, FCount);
    for (size_t I = 0; I < Taken; ++I) {
        const TSlot& Slot = FSlots[(FHead + I) % FCapacity];
        TIntermediateBuffer& Packet = *Packets[I];
        Packet.DeviceFlags = Slot.DeviceFlags;
        Packet.NdisFlags = Slot.NdisFlags;
        Packet.Length = Slot.Length;
        SetArrivalNs(Packet, Slot.ArrivalNs);
        std::memcpy(Packet.Data, Slot.Data, Slot.Length);
    }
    FHead = (FHead + Taken) % FCapacity;
    FCount -= Taken;
    return Taken;
}

void TFrameRing::Clear() {
    std::lock_guard Guard(FLock);
    FHead = 0;
    FCount = 0;
}

size_t TFrameRing::Size() const {
    std::lock_guard Guard(FLock);
    return FCount;
}
