/*
 * Reads the monotonic clock, which setting the wall clock does not move, and derives the
 * milliseconds from its nanoseconds.
 */
#include "platform/Clock.h"

#include <ctime>

namespace Clock {

uint64_t NowNs() {
    timespec Ts{};
    clock_gettime(CLOCK_MONOTONIC, &Ts);
    return static_cast<uint64_t>(Ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(Ts.tv_nsec);
}

uint32_t TimeGetTime() {
    return static_cast<uint32_t>(NowNs() / 1000000ULL);
}

} // namespace Clock
