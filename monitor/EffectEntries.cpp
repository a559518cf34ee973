#include "monitor/EffectEntries.h"

// Capacity is a power of two, so the index arithmetic in operator[] stays
// right when it wraps below zero.
static_assert((TEffectEntries::Capacity & (TEffectEntries::Capacity - 1)) == 0);

void TEffectEntries::Push(uint16_t DelayMs) {
    FNewest = (FNewest + 1) % Capacity;
    FValues[FNewest] = static_cast<uint32_t>(DelayMs) << 16;
}

void TEffectEntries::AddFlag(TEffectFlag Flag) {
    FValues[FNewest] |= Flag;
}

void TEffectEntries::Clear() {
    FValues.fill(0);
    FNewest = 0;
}
