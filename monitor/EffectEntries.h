#pragma once
// What happened to each of the last 4096 packets of the impairment stage,
// newest first: the delay in milliseconds in the upper 16 bits of an entry,
// effect flags in the lower bits. A ring, so a new packet costs one store
// whatever the length of the history.
#include <array>
#include <cstddef>
#include <cstdint>

enum TEffectFlag : uint32_t {
    efLost = 0x01,
    efDuplicated = 0x02,
    efReordered = 0x04,
    efCorrupted = 0x08,
};

class TEffectEntries {
public:
    static constexpr size_t Capacity = 4096;

    // A new newest entry with this delay and no flags; the oldest falls off.
    void Push(uint16_t DelayMs);
    // Marks the newest entry.
    void AddFlag(TEffectFlag Flag);
    void Clear();

    // Entry Index, 0 the newest; Index below Capacity.
    uint32_t operator[](size_t Index) const { return FValues[(FNewest - Index) % Capacity]; }
    static uint16_t Delay(uint32_t Entry) { return static_cast<uint16_t>(Entry >> 16); }

private:
    std::array<uint32_t, Capacity> FValues{};
    size_t FNewest = 0;
};
