/*
 * Wraps a kernel timer descriptor that an event watches from construction to destruction. Arming
 * and disarming go through one setter, and reading the descriptor yields the expiry count.
 */
#include "engine/MonotonicTimer.h"

#include <cerrno>
#include <sys/timerfd.h>
#include <system_error>

namespace {

constexpr uint64_t NsPerSecond = 1000000000;

timespec ToTimespec(uint64_t Ns) {
    return timespec{static_cast<time_t>(Ns / NsPerSecond), static_cast<long>(Ns % NsPerSecond)};
}

} // namespace

TMonotonicTimer::TMonotonicTimer()
    : FFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (!FFd.Valid())
        throw std::system_error(errno, std::system_category(), "timerfd_create");
    if (!FExpired.Watch(FFd.Get()))
        throw std::system_error(errno, std::system_category(), "epoll_ctl");
}

TMonotonicTimer::~TMonotonicTimer() {
    // The members still exist here, so the descriptor is open while it is unwatched.
    FExpired.Unwatch(FFd.Get());
}

void TMonotonicTimer::Set(uint64_t FirstNs, uint64_t PeriodNs, int Flags) {
    // The interval comes first in itimerspec; zero there makes the timer fire once.
    itimerspec Spec{ToTimespec(PeriodNs), ToTimespec(FirstNs)};
    if (timerfd_settime(FFd.Get(), Flags, &Spec, nullptr) != 0)
        throw std::system_error(errno, std::system_category(), "timerfd_settime");
}

// A due time of 0 would disarm the timer; the clock is never that early.
void TMonotonicTimer::ArmAt(uint64_t DueNs) {
    Set(DueNs > 0 ? DueNs : 1, 0, TFD_TIMER_ABSTIME);
}

void TMonotonicTimer::ArmPeriodic(uint64_t PeriodNs) {
    Set(PeriodNs, PeriodNs, 0);
}

void TMonotonicTimer::Disarm() {
    Set(0, 0, 0);
}

uint64_t TMonotonicTimer::TakeExpirations() {
    uint64_t Count = 0;
    // The descriptor is non-blocking, so with no expiry pending the read fails at once and the
    // count is 0.
    if (read(FFd.Get(), &Count, sizeof Count) != sizeof Count)
        Count = 0;
    FExpired.Reset();
    return Count;
}
