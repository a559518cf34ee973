// Every frame the impairments let through, the reordering release lets go or
// an unlimited direction drains from the shaper leaves the engine here. The
// per-second byte sums are the only counters touched without RateLock.
#include "engine/SendStage.h"

#include "engine/AsyncSend.h"
#include "engine/CaptureSink.h"
#include "engine/EngineState.h"

#include <atomic>

void SendPacket(const TPacketRef& Packet, TDeliveryMode Mode) {
    SendPacket(Packet, Mode, CopyFrameSettings());
}

void SendPacket(const TPacketRef& Packet, TDeliveryMode Mode, const TFrameSettings& Frame) {
    const TIntermediateBuffer& Buffer = *Packet.Buffer;
    const bool Outgoing = IsOutgoing(Buffer);
    (Outgoing ? TickBytesOut : TickBytesIn).fetch_add(Buffer.Length, std::memory_order_relaxed);
    if (!Frame.Latency.Enabled)
        TakeTokens(Outgoing, Buffer.Length);
    CountSent(Outgoing, Buffer.Length);
    if (AfterWriter)
        AfterWriter->Write(Buffer.Data, static_cast<int32_t>(Buffer.Length));
    Deliver(Packet, Mode);
}
