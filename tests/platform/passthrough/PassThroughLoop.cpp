/*
 * Carries frames on one thread from construction to destruction: Run finds the adapter, switches
 * it to interception, reports the outcome through FSetUp and then reads and re-sends until FStop
 * is set. Carry sends from that same thread out of the read buffers, while CarryBySenders hands
 * the frames to two sender threads. Both pass each frame to Count and tell its direction from
 * DeviceFlags.
 */
#include "tests/platform/passthrough/PassThroughLoop.h"

#include "tests/platform/passthrough/PassThroughSender.h"
#include "tests/support/NetNs.h"

#include <cstring>
#include <optional>

namespace {

uint16_t EtherType(const TIntermediateBuffer& Packet) {
    return static_cast<uint16_t>(Packet.Data[12] << 8 | Packet.Data[13]);
}

} // namespace

// FThread is declared last, so the buffers, the stop event, the counters and the future exist
// before Run starts using them.
TPassThroughLoop::TPassThroughLoop(TPacketDriver& Driver, std::string AdapterName,
                                   const NetNs::TNamespace* Ns, bool Senders)
    : FDriver(Driver), FSenders(Senders),
      FBuffers(std::make_unique<TIntermediateBuffer[]>(MaxPacketsPerRequest)),
      FReady(FSetUp.get_future()),
      FThread(&TPassThroughLoop::Run, this, std::move(AdapterName), Ns) {}

TPassThroughLoop::~TPassThroughLoop() {
    FStop.Set();
    FThread.join();
}

// Gives 0 both when the list cannot be read and when no name matches exactly; Run treats either as
// a failed set-up.
THandle TPassThroughLoop::FindAdapter(const std::string& Name) {
    TTcpAdapterList List;
    if (!FDriver.GetTcpipBoundAdaptersInfo(List))
        return 0;
    for (uint32_t I = 0; I < List.Count; ++I)
        if (Name == List.Names[I])
            return List.Handles[I];
    return 0;
}

void TPassThroughLoop::Run(std::string AdapterName, const NetNs::TNamespace* Ns) {
    std::optional<NetNs::TEnter> Inside;
    if (Ns)
        Inside.emplace(*Ns);
    const THandle Adapter = FindAdapter(AdapterName);
    TEvent PacketEvent;
    // The event is registered before interception starts, so that it is in place for the first
    // frame held.
    if (!Adapter || !FDriver.SetPacketEvent(Adapter, &PacketEvent) ||
        !FDriver.SetAdapterMode({Adapter, AdapterModeIntercept})) {
        FSetUp.set_value(false);
        return;
    }
    FSetUp.set_value(true);
    if (FSenders)
        CarryBySenders(Adapter, PacketEvent);
    else
        Carry(Adapter, PacketEvent);
    // Interception ends first, the frames still queued are flushed next, and the event is detached
    // before PacketEvent goes out of scope.
    FDriver.SetAdapterMode({Adapter, AdapterModeStop});
    FDriver.FlushAdapterPacketQueue(Adapter);
    FDriver.SetPacketEvent(Adapter, nullptr);
}

// Frames of each direction are sent in one request per read, in the order read.
void TPassThroughLoop::Carry(THandle Adapter, TEvent& PacketEvent) {
    TEtherMultiRequest Read{Adapter, MaxPacketsPerRequest, 0, {}};
    TEtherMultiRequest ToStack{Adapter, 0, 0, {}};
    TEtherMultiRequest ToWire{Adapter, 0, 0, {}};
    for (size_t I = 0; I < MaxPacketsPerRequest; ++I)
        Read.Packets[I] = &FBuffers[I];
    while (WaitForEvents({&PacketEvent, &FStop}, -1) == 0)
        while (FDriver.ReadPackets(Read)) {
            // Only pointers into FBuffers are sorted here; both sends must come before the next
            // read, which fills the same buffers again.
            ToStack.Count = ToWire.Count = 0;
            for (uint32_t I = 0; I < Read.Filled; ++I) {
                TIntermediateBuffer* Packet = Read.Packets[I];
                Count(*Packet);
                if (Packet->DeviceFlags == PacketFlagOnSend)
                    ToWire.Packets[ToWire.Count++] = Packet;
                else
                    ToStack.Packets[ToStack.Count++] = Packet;
            }
            if (ToWire.Count)
                FDriver.SendPacketsToAdapter(ToWire);
            if (ToStack.Count)
                FDriver.SendPacketsToMstcp(ToStack);
        }
}

void TPassThroughLoop::CarryBySenders(THandle Adapter, TEvent& PacketEvent) {
    // Locals, so both senders are destroyed before Run switches interception off.
    TPassThroughSender ToWire(FDriver, Adapter, true), ToStack(FDriver, Adapter, false);
    TEtherMultiRequest Read{Adapter, MaxPacketsPerRequest, 0, {}};
    for (size_t I = 0; I < MaxPacketsPerRequest; ++I)
        Read.Packets[I] = &FBuffers[I];
    while (WaitForEvents({&PacketEvent, &FStop}, -1) == 0)
        while (FDriver.ReadPackets(Read)) {
            // Enqueue stands on the right of |=, which evaluates it for every frame; || would skip
            // frames once a flag is true.
            bool WakeWire = false, WakeStack = false;
            for (uint32_t I = 0; I < Read.Filled; ++I) {
                const TIntermediateBuffer& Packet = *Read.Packets[I];
                Count(Packet);
                if (Packet.DeviceFlags == PacketFlagOnSend)
                    WakeWire |= ToWire.Enqueue(Packet);
                else
                    WakeStack |= ToStack.Enqueue(Packet);
            }
            if (WakeWire)
                ToWire.Wake();
            if (WakeStack)
                ToStack.Wake();
        }
}

void TPassThroughLoop::Count(const TIntermediateBuffer& Packet) {
    (Packet.DeviceFlags == PacketFlagOnSend ? FCounts.FromStack : FCounts.FromWire)++;
    // The offsets assume an untagged frame and, for ICMP, a 20-byte IPv4 header: the protocol is
    // at 14 + 9 = 23 and the ICMP type at 14 + 20 = 34, hence at least 35 bytes. A tagged frame is
    // counted only by direction.
    const uint16_t Type = EtherType(Packet);
    if (Type == 0x0806)
        FCounts.Arp++;
    else if (Type == 0x0800 && Packet.Length >= 34 && Packet.Data[23] == 6)
        FCounts.Tcp++;
    else if (Type == 0x0800 && Packet.Length >= 35 && Packet.Data[23] == 1)
        FCounts.IcmpEcho += Packet.Data[34] == 0 || Packet.Data[34] == 8;
    else if (Type == 0x86dd && Packet.Length >= 55 && Packet.Data[20] == 58)
        FCounts.NeighbourDiscovery += Packet.Data[54] == 135 || Packet.Data[54] == 136;
    else if (Type == 0x86dd && Packet.Length >= 54 && Packet.Data[20] == 6)
        FCounts.Tcp++;
}
