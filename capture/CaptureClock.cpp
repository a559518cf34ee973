#include "capture/CaptureClock.h"

#include "platform/Clock.h"

#include <ctime>

namespace {

int64_t SystemUtcMilliseconds() {
    timespec Now{};
    clock_gettime(CLOCK_REALTIME, &Now);
    return static_cast<int64_t>(Now.tv_sec) * 1000 + Now.tv_nsec / 1000000;
}

} // namespace

TCaptureClock SystemCaptureClock() {
    return {SystemUtcMilliseconds, Clock::NowNs};
}
