#pragma once
// The statistics counters of EngineState, which a snapshot (EngineAccess.h)
// copies whole.
#include <cstdint>

struct TEngineCounters {
    uint64_t ProcessedIn = 0, ProcessedOut = 0;
    uint64_t SentPacketsIn = 0, SentPacketsOut = 0;
    uint64_t SentBytesIn = 0, SentBytesOut = 0;
    uint64_t LostIn = 0, LostOut = 0;
    uint64_t DelayedIn = 0, DelayedOut = 0;
    uint64_t DuplicatedIn = 0, DuplicatedOut = 0;
    uint64_t ReorderedIn = 0, ReorderedOut = 0;
    uint64_t CorruptedOut = 0, CorruptedIn = 0;
};
