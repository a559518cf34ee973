// The engine's packet path. One frame at a time (RateLock serialises every
// thread that carries frames) goes through: the direction and filter test,
// which leaves unselected frames untouched and uncounted; the before-capture;
// port blocking, which drops before the shaper so a blocked frame costs no
// tokens; the token-bucket shaper; latency; the impairments; and the send
// stage, which counts, captures and hands a copy to re-injection. Impairments
// act on whole frames: a corrupted frame keeps its now wrong checksums, and
// nothing here models the link's own serialisation delay beyond the shaper.
#include "engine/Pipeline.h"

#include "engine/AsyncSend.h"
#include "engine/CaptureSink.h"
#include "engine/EngineErrors.h"
#include "engine/EngineLocks.h"
#include "engine/EngineState.h"
#include "engine/LatencySimulation.h"
#include "engine/SendStage.h"
#include "engine/SimulationSettings.h"
#include "engine/SimulatorThread.h"

#include <mutex>

namespace {

// Called with SettingsLock held.
bool IsSimulated(const TIntermediateBuffer& Buffer, bool Outgoing) {
    if ((Outgoing && Settings.Direction == tdIncoming) ||
        (!Outgoing && Settings.Direction == tdOutgoing))
        return false;
    const TFilterScope Scope = Settings.Filter.Scope;
    if (Scope == fsEverything)
        return true;
    const bool Matches = MatchesFilter(Settings.Filter, TFilterContext{Groups, LocalAddresses},
                                       Buffer.Data, Buffer.Length, Settings.Direction);
    return Scope == fsMatching ? Matches : !Matches;
}

// An unlimited direction first sends what still waits for tokens, so frames
// queued before the limit was lifted leave ahead of the current one.
void DrainShaperQueue(bool Outgoing, const TFrameSettings& Frame) {
    TBufferQueue& Queue = Outgoing ? *EngineState.ShaperQueueOut : *EngineState.ShaperQueueIn;
    TBufferQueueItem Item;
    while (!Queue.Empty()) {
        Queue.Pop(Item);
        SendPacket(TPacketRef{Item.Adapter, &Item.Buffer}, Item.Mode, Frame);
    }
}

void ShapePacket(const TPacketRef& Packet, TDeliveryMode Mode, bool Outgoing,
                 const TFrameSettings& Frame) {
    TBufferQueue& Queue = Outgoing ? *EngineState.ShaperQueueOut : *EngineState.ShaperQueueIn;
    const double Tokens = Outgoing ? EngineState.TokensOut : EngineState.TokensIn;
    if (Queue.Empty() && Tokens >= Packet.Buffer->Length)
        DelayPacket(Packet, Mode, Frame);
    else if (Queue.Full())
        CountLost(Outgoing);
    else
        Queue.Push(*Packet.Buffer, Packet.Adapter, Mode);
}

// The one moment SettingsLock is taken for a frame read from the driver: the
// stages after it decide on the copy made here.
void ProcessLocked(const TPacketRef& Packet, TDeliveryMode Mode) {
    const TIntermediateBuffer& Buffer = *Packet.Buffer;
    if (Buffer.DeviceFlags != PacketFlagOnSend && Buffer.DeviceFlags != PacketFlagOnReceive)
        throw EEngineError("Unknown device flags received from the driver");
    const bool Outgoing = IsOutgoing(Buffer);
    std::unique_lock Lock(SettingsLock);
    if (!IsSimulated(Buffer, Outgoing)) {
        Deliver(Packet, Mode);
        return;
    }
    if (BeforeWriter)
        BeforeWriter->Write(Buffer.Data, static_cast<int32_t>(Buffer.Length));
    if (Settings.PortBlocking.Enabled &&
        Settings.PortBlocking.IsBlocked(Buffer.Data, Buffer.Length)) {
        CountLost(Outgoing);
        return;
    }
    const TFrameSettings Frame = FrameSettings();
    if (IsUnlimited(Outgoing)) {
        DrainShaperQueue(Outgoing, Frame);
        DelayPacket(Packet, Mode, Frame);
        return;
    }
    Lock.unlock();
    ShapePacket(Packet, Mode, Outgoing, Frame);
}

} // namespace

void ProcessPacket(const TPacketRef& Packet, TDeliveryMode Mode, TSimulatorThread& Caller) {
    try {
        std::lock_guard Lock(RateLock);
        ProcessLocked(Packet, Mode);
    } catch (const std::exception& Error) {
        Caller.ReportError(Error.what());
    }
}
