// Latency: a share of the frames gets a fixed delay, or a random one drawn
// from a range and pulled toward the previous delay by the correlation. While
// latency is on, and after it went off while frames delayed before still wait,
// every simulated frame, delayed or not, joins one queue, and frames leave it
// strictly in arrival order: a frame whose time has come still waits for those
// ahead of it, so this stage never reorders, also when the delay changes. The
// release thread sleeps until the head frame is due; with precise timing the
// reading threads poll the head instead and release it themselves, and the
// release thread only stands behind them. Due times are kept in nanoseconds of
// the monotonic clock, so they neither wrap nor round a frame out early. The
// queue is bounded like the shaper's, and a frame that finds it full is lost,
// as on a link whose buffer overflows. Released frames are written by the
// thread that released them, a few at a time between holds of the locks.
// Nothing here models jitter beyond the random delay.
#include "engine/LatencySimulation.h"

#include "common/Assert.h"
#include "engine/EffectChartNotify.h"
#include "engine/EngineLocks.h"
#include "engine/EngineState.h"
#include "engine/Impairments.h"
#include "engine/LatencyQueue.h"
#include "engine/MonotonicTimer.h"
#include "engine/Outbox.h"
#include "engine/Random.h"
#include "engine/SimulationSettings.h"
#include "engine/TuningValues.h"
#include "engine/WakeLead.h"
#include "platform/Clock.h"
#include "platform/TimelyThread.h"

#include <cmath>
#include <mutex>

namespace {

int32_t RandomDelay(const TLatencySettings& Latency) {
    const int32_t Fresh = RandomRange(Latency.DelayFrom, Latency.DelayTo);
    const double C = Latency.Correlation;
    if (C == 0 || EngineState.LastDelay == 0)
        return Fresh;
    LB_ASSERT(C > 0 && C < 1);
    return static_cast<int32_t>(std::nearbyint(C * EngineState.LastDelay + (1 - C) * Fresh));
}

int32_t ChooseDelay(const TLatencySettings& Latency) {
    switch (Latency.Kind) {
    case lkFixed:
        return Latency.DelayFrom;
    case lkRandom:
        return RandomDelay(Latency);
    }
    LB_ASSERT(false);
    return 0;
}

// A stamp older than this, or later than now, comes from another clock (a
// time namespace moves CLOCK_MONOTONIC for its processes but not for the
// kernel) and is not believed.
constexpr uint64_t MaxArrivalAgeNs = 1'000'000'000;

// A frame's delay runs from its arrival when the driver knows it, so the time
// a frame waited for the reading thread is part of its delay, not added to
// it; never from a moment later than now.
uint64_t DelayStart(const TIntermediateBuffer& Buffer) {
    const uint64_t Now = Clock::NowNs();
    const uint64_t Arrival = ArrivalNs(Buffer);
    return Arrival != 0 && Arrival <= Now && Now - Arrival <= MaxArrivalAgeNs ? Arrival : Now;
}

bool QueueForDelay(const TPacketRef& Packet, TDeliveryMode Mode, int32_t Delay) {
    const uint64_t Start = DelayStart(*Packet.Buffer);
    std::lock_guard Lock(LatencyQueueLock);
    return LatencyQueue->Push(*Packet.Buffer, Packet.Adapter, Mode, Start, Delay);
}

// With RateLock held, under which every push and pop happens, so the count
// needs no LatencyQueueLock: a frame pays no second lock for latency that is off.
bool FramesStillDelayed() {
    return !LatencyQueue->Empty();
}

// A frame that finds the queue full is lost like one refused by a full shaper
// or reordering queue: it takes no tokens and leaves its own column in the
// effect chart, since it never reaches the impairment stage that posts one.
void DropOverflow(bool Outgoing, int32_t Delay) {
    NotifyEffectChart(CM_EFFECT_PACKET, static_cast<uintptr_t>(Delay));
    NotifyEffectChart(CM_EFFECT_LOSS);
    CountLost(Outgoing);
}

// Frames released under one hold of the locks: enough to batch their writes,
// few enough that a read thread waiting for RateLock is not held up long.
constexpr uint32_t MaxReleasedPerHold = 16;

struct TReleaseStep {
    uint64_t NextDue; // of the head not yet due; 0 when none waits
    bool More;        // due frames left for the next hold
};

// The queue lock covers only the queue, so it is never held while the stages
// take SettingsLock: the read thread takes the two in the other order. The
// popped slot stays valid meanwhile, since only DelayPacket pushes and it
// needs RateLock, held here throughout.
TReleaseStep ReleaseSome() {
    std::lock_guard Rate(RateLock);
    for (uint32_t Released = 0;; ++Released) {
        TLatencySimulationQueueItem* Head;
        {
            std::lock_guard Queue(LatencyQueueLock);
            if (LatencyQueue->Empty())
                return {0, false};
            const uint64_t Due = LatencyQueue->Head().DueNs();
            if (Clock::NowNs() < Due)
                return {Due, false};
            if (Released == MaxReleasedPerHold)
                return {0, true};
            Head = &LatencyQueue->PopHead();
        }
        ImpairPacket(TPacketRef{Head->Item.Adapter, &Head->Item.Buffer}, Head->Item.Mode,
                     Head->Delay);
    }
}

} // namespace

void DelayPacket(const TPacketRef& Packet, TDeliveryMode Mode) {
    DelayPacket(Packet, Mode, CopyFrameSettings());
}

void DelayPacket(const TPacketRef& Packet, TDeliveryMode Mode, const TFrameSettings& Frame) {
    const TLatencySettings& Latency = Frame.Latency;
    const TIntermediateBuffer& Buffer = *Packet.Buffer;
    const bool Outgoing = IsOutgoing(Buffer);
    if (!Latency.Enabled) {
        // Frames delayed before latency went off still leave first. Their
        // tokens are taken when they are sent, as for every frame without latency.
        if (!FramesStillDelayed())
            ImpairPacket(Packet, Mode, 0, Frame);
        else if (!QueueForDelay(Packet, Mode, 0))
            DropOverflow(Outgoing, 0);
        return;
    }
    const bool Selected = RandomRange(1, 100) <= Latency.Impact;
    const int32_t Delay = Selected ? ChooseDelay(Latency) : 0;
    if (!QueueForDelay(Packet, Mode, Delay)) {
        DropOverflow(Outgoing, Delay);
        return;
    }
    if (Selected) {
        EngineState.LastDelay = Delay;
        CountDelayed(Outgoing);
    }
    TakeTokens(Outgoing, Buffer.Length);
}

namespace {

// The release thread's timer fires at most this long before the head is due,
// and the thread spins the rest: a sleeping thread, on a virtual machine whose
// idle CPU is halted, often takes longer than this to run again once woken.
// How long exactly it learns as it goes (TWakeLead), so that where wake-ups
// come within microseconds it does not spin most of the lead away.
constexpr int64_t MaxSpinNs = 50000;

// Releases what is due, spinning through a head due within SpinNs instead of
// sleeping for it; answers the due time of the head left, or 0.
uint64_t ReleaseSpinning(const TSimulatorThread& Thread, int64_t SpinNs) {
    for (;;) {
        const uint64_t NextDue = ReleaseDuePackets();
        if (NextDue == 0 || static_cast<int64_t>(NextDue - Clock::NowNs()) > SpinNs)
            return NextDue;
        while (Clock::NowNs() < NextDue)
            if (Thread.Terminated())
                return NextDue;
    }
}

// Answers when to wake next, 0 for no time: the lead before the head is due.
uint64_t ReleaseOnTime(const TSimulatorThread& Thread, const TWakeLead& Lead) {
    const uint64_t NextDue = ReleaseSpinning(Thread, Lead.Ns());
    return NextDue != 0 ? NextDue - static_cast<uint64_t>(Lead.Ns()) : 0;
}

// While the reading threads poll, the release thread stays this far behind
// the head's due time: it then releases only when none polls, as while a
// reader still sleeps for its first frame after precise timing was switched
// on, just after it was switched off, or while a busy machine holds the
// reader off its core. Far enough behind that a reader that keeps up never
// meets it at the locks.
constexpr uint64_t BackstopNs = 200000;

// Touches no lock while the readers keep up; answers when to look again.
uint64_t ReleaseBehindPollers() {
    const uint64_t Due = LatencyQueue->HeadDueNs();
    if (Due != 0 && Clock::NowNs() >= Due + BackstopNs)
        ReleaseDuePackets();
    const uint64_t Next = LatencyQueue->HeadDueNs();
    return Next != 0 ? Next + BackstopNs : 0;
}

} // namespace

uint64_t ReleaseDuePackets() {
    TOutbox* const Outbox = TOutbox::Current();
    for (;;) {
        const TReleaseStep Step = ReleaseSome();
        if (Outbox != nullptr)
            Outbox->Flush();
        if (!Step.More)
            return Step.NextDue;
    }
}

void ReleaseIfDue() {
    const uint64_t Due = LatencyQueue != nullptr ? LatencyQueue->HeadDueNs() : 0;
    if (Due != 0 && Clock::NowNs() >= Due)
        ReleaseDuePackets();
}

// Waits for the head's due time, for a frame landing in an empty queue, or for
// the stop. The timer slack is cut to the minimum and the last stretch before
// a due time is spun, so a frame leaves within microseconds of its time once
// the thread runs; with precise timing the polling readers release instead.
// The timer's expiry is never read: setting or disarming the timer, which
// follows every wake-up that finds it set, clears it.
void TLatencySimulationThread::Execute() {
    try {
        TMonotonicTimer Timer;
        TOutbox Outbox;
        TWakeLead Lead(MaxSpinNs);
        LB_ASSERT(LatencyQueue != nullptr);
        TEvent& Arrival = LatencyQueue->ArrivalEvent;
        EnterTimelyThread();
        uint64_t ArmedAt = 0;
        while (!Terminated()) {
            const int Signalled = WaitForEvents({&Timer.Expired(), &Arrival, &StopEvent}, -1);
            if (Signalled == 2)
                break;
            LB_ASSERT(Signalled == 0 || Signalled == 1);
            if (Signalled == 0 && ArmedAt != 0)
                Lead.Learn(static_cast<int64_t>(Clock::NowNs() - ArmedAt));
            const uint64_t WakeAt = PreciseTiming.load(std::memory_order_relaxed)
                                        ? ReleaseBehindPollers()
                                        : ReleaseOnTime(*this, Lead);
            if (WakeAt != 0)
                Timer.ArmAt(WakeAt);
            else if (ArmedAt != 0)
                Timer.Disarm();
            ArmedAt = WakeAt;
        }
    } catch (const std::exception& Error) {
        ReportError(Error.what());
    }
}
