#pragma once
// Where a capture file takes its times: the UTC wall clock is read once when
// the file opens, and every frame adds the whole microseconds a monotonic
// clock has counted since, so a change of the system clock while a capture
// runs cannot make its timestamps jump. Tests give fixed clocks.
#include <cstdint>
#include <functional>

struct TCaptureClock {
    // Microseconds since 1970-01-01 00:00:00 UTC.
    std::function<int64_t()> UtcMicroseconds;
    // Nanoseconds since an arbitrary start; never goes back.
    std::function<uint64_t()> MonotonicNanoseconds;
};

TCaptureClock SystemCaptureClock();
