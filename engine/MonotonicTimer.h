#pragma once
// A timer on CLOCK_MONOTONIC (a timerfd) with an event that counts as signalled
// while the timer has expired, so a thread can wait for the timer and its
// StopEvent together. Expiry is one-shot at an absolute time or periodic.
#include "platform/Event.h"
#include "platform/UniqueFd.h"

#include <cstdint>

class TMonotonicTimer {
public:
    // Throws std::system_error when the system gives no timer.
    TMonotonicTimer();
    ~TMonotonicTimer();
    TMonotonicTimer(const TMonotonicTimer&) = delete;
    TMonotonicTimer& operator=(const TMonotonicTimer&) = delete;

    // Expires once when Clock::NowNs() reaches DueNs. Arming, as disarming,
    // clears an expiry not yet taken.
    void ArmAt(uint64_t DueNs);
    // Expires every PeriodNs, the first time one period from now.
    void ArmPeriodic(uint64_t PeriodNs);
    void Disarm();
    // Expirations since the last call; clears the signal.
    uint64_t TakeExpirations();

    TEvent& Expired() { return FExpired; }

private:
    void Set(uint64_t FirstNs, uint64_t PeriodNs, int Flags);

    TUniqueFd FFd;
    TEvent FExpired;
};
