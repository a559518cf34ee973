#pragma once
// A fixed-capacity first-in first-out queue of frames with its own lock, for the
// in-memory driver. All storage is taken at construction; pushing and popping
// copy only the frame's bytes and never allocate.
#include "platform/PacketDriver.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class TFrameRing {
public:
    explicit TFrameRing(size_t Capacity);

    // False when full or when the frame is longer than a packet buffer holds:
    // the frame is not taken. WasEmpty tells whether the frame is the only one
    // now queued. ArrivalNs goes with the frame (ArrivalNs in PacketDriver.h).
    bool Push(uint32_t DeviceFlags, uint32_t NdisFlags, const uint8_t* Data, uint32_t Length,
              uint64_t ArrivalNs, bool& WasEmpty);
    // Pops up to Count frames into Packets; answers how many.
    size_t Pop(TIntermediateBuffer* const* Packets, size_t Count);
    void Clear();
    size_t Size() const;

private:
    struct TSlot {
        uint32_t DeviceFlags;
        uint32_t NdisFlags;
        uint32_t Length;
        uint64_t ArrivalNs;
        uint8_t Data[MaxEtherFrame];
    };

    mutable std::mutex FLock;
    std::unique_ptr<TSlot[]> FSlots;
    size_t FCapacity;
    size_t FHead = 0;
    size_t FCount = 0;
};
