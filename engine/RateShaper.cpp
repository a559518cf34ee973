// Rate shaping by token buckets. Each direction's bucket gains rate × period
// bytes per tick and holds at most one second's worth, but never less than one
// full Ethernet frame, so a rate below 1514 bytes/s still passes large frames.
// A frame goes on at once when nothing waits ahead of it and the bucket covers
// it; otherwise it waits in a bounded queue, and a full queue drops it. Tokens
// are taken when a frame goes on (by the latency or the send stage), so frames
// that are lost take none. The model is a policer-shaper on whole frames: it
// does not model serialisation time within a frame or a link's own buffering.
#include "engine/RateShaper.h"

#include "common/Assert.h"
#include "engine/EngineErrors.h"
#include "engine/EngineLocks.h"
#include "engine/EngineState.h"
#include "engine/KernelRules.h"
#include "engine/LatencySimulation.h"
#include "engine/MonotonicTimer.h"
#include "engine/Outbox.h"
#include "engine/SimulationSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>

uint32_t TokenPeriod = 10;

namespace {

constexpr uint32_t MinTokenPeriod = 10;
constexpr double FullFrame = 1514;
constexpr uint32_t RefreshEverySeconds = 10;
constexpr int SecondMs = 1000;

void Refill(int32_t ByteRate, double& Tokens) {
    if (ByteRate == 0)
        return;
    const double Increment = ByteRate / (1000.0 / TokenPeriod);
    const double Ceiling = ByteRate < FullFrame ? FullFrame : ByteRate;
    Tokens = std::min(Tokens + Increment, Ceiling);
}

// A direction whose limit was lifted sends all it still holds: no refill
// comes for it, and no later frame may come to push the queue out.
void DrainDirection(TBufferQueue& Queue, const double& Tokens, bool Unlimited) {
    TBufferQueueItem Item;
    while (!Queue.Empty() && (Unlimited || Tokens > 0)) {
        if (!Unlimited && Tokens - Queue.Peek().Buffer.Length < 0)
            break;
        Queue.Pop(Item);
        // Its delay runs from leaving the shaper, not from its arrival.
        SetArrivalNs(Item.Buffer, 0);
        DelayPacket(TPacketRef{Item.Adapter, &Item.Buffer}, Item.Mode);
    }
}

// The finest period the clock supports, but not below 10 ms.
uint32_t ChooseTokenPeriod() {
    timespec Resolution{};
    if (clock_getres(CLOCK_MONOTONIC, &Resolution) != 0)
        throw EEngineError("Unable to get the system timer capabilities");
    const uint64_t ResolutionMs =
        static_cast<uint64_t>(Resolution.tv_sec) * 1000 + (Resolution.tv_nsec + 999999) / 1000000;
    return static_cast<uint32_t>(std::max<uint64_t>(ResolutionMs, MinTokenPeriod));
}

// A refill that finds nothing waiting does not wake the dequeue thread: on an
// idle or unlimited link that would be a hundred wake-ups a second for nothing.
bool FramesWaitForTokens() {
    std::lock_guard Lock(RateLock);
    const TEngineState& S = EngineState;
    return (S.ShaperQueueIn && !S.ShaperQueueIn->Empty()) ||
           (S.ShaperQueueOut && !S.ShaperQueueOut->Empty());
}

// The periodic refill on a thread of its own, standing in for a system timer
// callback. Every expiry counts, so a late wake-up still adds the tokens of
// each period that passed.
class TTokenTimer final : public TSimulatorThread {
public:
    explicit TTokenTimer(uint32_t PeriodMs) : TSimulatorThread("THelper") {
        try {
            FTimer = std::make_unique<TMonotonicTimer>();
            FTimer->ArmPeriodic(static_cast<uint64_t>(PeriodMs) * 1000000);
        } catch (const std::system_error& Error) {
            char Message[96];
            std::snprintf(Message, sizeof Message,
                          "Unable to set a multimedia timer (delay=%u, error=%u)", PeriodMs,
                          static_cast<unsigned>(Error.code().value()));
            throw EEngineError(Message);
        }
    }
    ~TTokenTimer() override { Finish(); }

protected:
    void Execute() override {
        while (!Terminated()) {
            if (WaitForEvents({&FTimer->Expired(), &StopEvent}, -1) == 1)
                break;
            for (uint64_t Ticks = FTimer->TakeExpirations(); Ticks > 0; --Ticks)
                RefillTokens();
            if (FramesWaitForTokens())
                TokenEvent().Set();
        }
    }

private:
    std::unique_ptr<TMonotonicTimer> FTimer;
};

TEvent& NamedTokenEvent(const char* Failure) {
    try {
        return TokenEvent();
    } catch (const std::system_error&) {
        throw EEngineError(Failure);
    }
}

} // namespace

TEvent& TokenEvent() {
    static TEvent Event;
    return Event;
}

void RefillTokens() {
    std::lock_guard Lock(RateLock);
    Refill(EngineState.ByteRateIn, EngineState.TokensIn);
    Refill(EngineState.ByteRateOut, EngineState.TokensOut);
}

void DrainShaperQueues() {
    std::lock_guard Lock(RateLock);
    if (!EngineState.ShaperQueueIn || !EngineState.ShaperQueueOut)
        return;
    DrainDirection(*EngineState.ShaperQueueIn, EngineState.TokensIn, IsUnlimited(false));
    DrainDirection(*EngineState.ShaperQueueOut, EngineState.TokensOut, IsUnlimited(true));
}

void TDequeuer::Execute() {
    try {
        TEvent& Event = NamedTokenEvent("Unable to open a named event");
        TOutbox Outbox;
        while (!Terminated()) {
            const int Signalled = WaitForEvents({&Event, &StopEvent}, -1);
            if (Signalled == 1)
                break;
            LB_ASSERT(Signalled == 0);
            DrainShaperQueues();
            Outbox.Flush();
        }
    } catch (const std::exception& Error) {
        ReportError(Error.what());
    }
}

void THelper::Execute() {
    try {
        NamedTokenEvent("Unable to create a named event");
        TokenPeriod = ChooseTokenPeriod();
        TTokenTimer Timer(TokenPeriod);
        Timer.Start();
        for (uint32_t Counter = 0; !Terminated();) {
            if (Counter % RefreshEverySeconds == 0) {
                LocalAddresses.Refresh();
                InstallKernelRules();
            }
            {
                std::lock_guard Lock(RateLock);
                EngineState.ErrorsAllowed = 0;
                EngineState.ErrorsMade = 0;
                ++EngineState.SecondsElapsed;
            }
            if (StopEvent.Wait(SecondMs))
                break;
            ++Counter;
        }
    } catch (const std::exception& Error) {
        ReportError(Error.what());
    }
}
