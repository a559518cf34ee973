/*
 * Pairs the system's wall clock, its nanoseconds cut down to whole microseconds, with the
 * monotonic clock for capture timestamps.
 */
#include "capture/CaptureClock.h"

#include "platform/Clock.h"

#include <ctime>

namespace {

int64_t SystemUtcMicroseconds() {
    timespec Now{};
    clock_gettime(CLOCK_REALTIME, &Now);
    return static_cast<int64_t>(Now.tv_sec) * 1000000 + Now.tv_nsec / 1000;
}

} // namespace

TCaptureClock SystemCaptureClock() {
    return {SystemUtcMicroseconds, Clock::NowNs};
}
