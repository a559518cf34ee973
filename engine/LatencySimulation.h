#pragma once
// The latency stage: DelayPacket queues every simulated frame with its delay
// while latency is on (or counts it lost when the queue is full), and
// TLatencySimulationThread passes them on to the impairments in arrival order
// once they are due.
#include "engine/PacketRef.h"
#include "engine/SimulationSettings.h"
#include "engine/SimulatorThread.h"

// With RateLock held. The form without settings copies them under SettingsLock.
void DelayPacket(const TPacketRef& Packet, TDeliveryMode Mode);
void DelayPacket(const TPacketRef& Packet, TDeliveryMode Mode, const TFrameSettings& Frame);

// Passes on every frame due now, in arrival order, a few per hold of RateLock
// and LatencyQueueLock, flushing the calling thread's outbox after each; answers
// the due time of the new head, or 0 when the queue is empty.
uint64_t ReleaseDuePackets();
// For a thread that polls instead of sleeping (PreciseTiming): releases what
// is due once the head is due; takes no lock while nothing is.
void ReleaseIfDue();

class TLatencySimulationThread final : public TSimulatorThread {
public:
    TLatencySimulationThread() : TSimulatorThread("TLatencySimulationThread") {}
    ~TLatencySimulationThread() override { Finish(); }

protected:
    void Execute() override;
};
