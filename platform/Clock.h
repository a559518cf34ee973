#pragma once
// Millisecond and nanosecond time from CLOCK_MONOTONIC. Millisecond stamps are
// 32-bit and wrap after about 49 days, so they are only ever compared through
// TimeReached, which stays correct across the wrap.
#include <cstdint>

namespace Clock {

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t TimeGetTime();

// Nanoseconds since an arbitrary start.
uint64_t NowNs();

// True when Now is at or after Due, for stamps less than 2^31 ms apart.
constexpr bool TimeReached(uint32_t Now, uint32_t Due) {
    return static_cast<int32_t>(Now - Due) >= 0;
}

} // namespace Clock
