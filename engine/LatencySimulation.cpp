// Latency: a share of the frames gets a fixed delay, or a random one drawn
// from a range and pulled toward the previous delay by the correlation. While
// latency is on every simulated frame, delayed or not, joins one queue, and
// frames leave it strictly in arrival order: a frame whose time has come still
// waits for those ahead of it, so this stage never reorders. The release thread
// sleeps until the head frame is due instead of polling; due times are kept in
// nanoseconds of the monotonic clock, so they neither wrap nor round a frame
// out early. Nothing here models jitter beyond the random delay.
#include "engine/LatencySimulation.h"

#include "common/Assert.h"
#include "engine/EngineLocks.h"
#include "engine/EngineState.h"
#include "engine/LatencyQueue.h"
#include "engine/MonotonicTimer.h"
#include "engine/Pipeline.h"
#include "engine/Random.h"
#include "engine/SimulationSettings.h"
#include "platform/Clock.h"

#include <cmath>
#include <mutex>
#include <sys/prctl.h>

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

} // namespace

void DelayPacket(const TPacketRef& Packet, TDeliveryMode Mode) {
    DelayPacket(Packet, Mode, CopyFrameSettings());
}

void DelayPacket(const TPacketRef& Packet, TDeliveryMode Mode, const TFrameSettings& Frame) {
    const TLatencySettings& Latency = Frame.Latency;
    if (!Latency.Enabled) {
        ImpairPacket(Packet, Mode, 0, Frame);
        return;
    }
    const TIntermediateBuffer& Buffer = *Packet.Buffer;
    const bool Outgoing = IsOutgoing(Buffer);
    int32_t Delay = 0;
    if (RandomRange(1, 100) <= Latency.Impact) {
        Delay = ChooseDelay(Latency);
        EngineState.LastDelay = Delay;
        CountDelayed(Outgoing);
    }
    TakeTokens(Outgoing, Buffer.Length);
    std::lock_guard Lock(LatencyQueueLock);
    LatencyQueue->Push(Buffer, Packet.Adapter, Mode, Clock::NowNs(), Delay);
}

// The queue lock covers only the queue, so it is never held while the stages
// take SettingsLock: the read thread takes the two in the other order. The
// popped slot stays valid meanwhile, since only DelayPacket pushes and it
// needs RateLock, held here throughout.
uint64_t ReleaseDuePackets() {
    std::lock_guard Rate(RateLock);
    for (;;) {
        TLatencySimulationQueueItem* Head;
        {
            std::lock_guard Queue(LatencyQueueLock);
            if (LatencyQueue->Empty())
                return 0;
            const uint64_t Due = LatencyQueue->Head().DueNs();
            if (Clock::NowNs() < Due)
                return Due;
            Head = &LatencyQueue->PopHead();
        }
        ImpairPacket(TPacketRef{Head->Item.Adapter, &Head->Item.Buffer}, Head->Item.Mode,
                     Head->Delay);
    }
}

// Waits for the head's due time, for a frame landing in an empty queue, or for
// the stop. The timer slack is cut to the minimum so a frame leaves within
// microseconds of its time.
void TLatencySimulationThread::Execute() {
    try {
        TMonotonicTimer Timer;
        LB_ASSERT(LatencyQueue != nullptr);
        TEvent& Arrival = LatencyQueue->ArrivalEvent;
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        while (!Terminated()) {
            const int Signalled = WaitForEvents({&Timer.Expired(), &Arrival, &StopEvent}, -1);
            if (Signalled == 2)
                break;
            LB_ASSERT(Signalled == 0 || Signalled == 1);
            Timer.TakeExpirations();
            const uint64_t NextDue = ReleaseDuePackets();
            if (NextDue != 0)
                Timer.ArmAt(NextDue);
            else
                Timer.Disarm();
        }
    } catch (const std::exception& Error) {
        ReportError(Error.what());
    }
}
