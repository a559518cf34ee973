/*
 * Moves queued frames to the driver in batches: Enqueue puts them into FQueue on the caller's
 * thread, Wake signals FData, and Run pops up to MaxBatch at a time and sends them the one way
 * FToWire selects.
 */
#include "tests/platform/passthrough/PassThroughSender.h"

namespace {

constexpr size_t QueueCapacity = 4096;
constexpr uint32_t MaxBatch = MaxPacketsPerRequest - 1;

} // namespace

TPassThroughSender::TPassThroughSender(TPacketDriver& Driver, THandle Adapter, bool ToWire)
    : FDriver(Driver), FAdapter(Adapter), FToWire(ToWire), FQueue(QueueCapacity),
      FBuffers(std::make_unique<TIntermediateBuffer[]>(MaxBatch)),
      FThread(&TPassThroughSender::Run, this) {}

TPassThroughSender::~TPassThroughSender() {
    // Run may be waiting with no data, so FStop must be set before the join, or the join would not
    // return.
    FStop.Set();
    FThread.join();
}

// Only a frame that finds the queue empty needs to wake the sender: it
// empties the queue before it waits again.
bool TPassThroughSender::Enqueue(const TIntermediateBuffer& Packet) {
    bool WasEmpty;
    FQueue.Push(Packet.DeviceFlags, Packet.NdisFlags, Packet.Data, Packet.Length, 0, WasEmpty);
    return WasEmpty;
}

void TPassThroughSender::Run() {
    TEtherMultiRequest Request{FAdapter, 0, 0, {}};
    for (uint32_t I = 0; I < MaxBatch; ++I)
        Request.Packets[I] = &FBuffers[I];
    while (WaitForEvents({&FData, &FStop}, -1) == 0)
        while ((Request.Count = static_cast<uint32_t>(FQueue.Pop(Request.Packets, MaxBatch))) > 0)
            if (FToWire)
                FDriver.SendPacketsToAdapter(Request);
            else
                FDriver.SendPacketsToMstcp(Request);
}
