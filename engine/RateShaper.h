#pragma once
// The speed limit: a token bucket per direction, refilled every TokenPeriod ms
// by THelper's timer, and a dequeue thread, TDequeuer, that sends queued
// frames on after each refill while their bucket holds enough bytes. THelper
// also runs two once-a-second jobs: the bit-error-rate clock and, every ten
// seconds, the refresh of the host's own addresses.
#include "engine/SimulatorThread.h"

#include <cstdint>
#include <memory>

// The refill period in ms, set when THelper starts.
extern uint32_t TokenPeriod;
// Set after a refill that finds frames waiting; wakes the dequeue thread.
TEvent& TokenEvent();

// One refill of both buckets; takes RateLock.
void RefillTokens();
// Sends queued frames of both directions while their buckets allow; takes
// RateLock.
void DrainShaperQueues();

class TDequeuer final : public TSimulatorThread {
public:
    TDequeuer() : TSimulatorThread("TDequeuer") {}
    ~TDequeuer() override { Finish(); }

protected:
    void Execute() override;
};

class THelper final : public TSimulatorThread {
public:
    THelper() : TSimulatorThread("THelper") {}
    ~THelper() override { Finish(); }

protected:
    void Execute() override;
};
