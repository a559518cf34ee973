// Transparent bridging between two Ethernet adapters. Each adapter is read in
// promiscuous mode; a frame addressed to or sent by the host itself is
// simulated as in single-adapter mode, everything else that arrives from one
// wire leaves on the other, simulated on the way in the direction it crosses
// the simulation adapter. Group-addressed frames also go up to the host's own
// stack, unsimulated. There is no learning of addresses: every frame not for
// the host is forwarded, so the bridge floods like a hub, and it keeps no
// spanning tree, so two bridges between the same segments loop.
#include "engine/BridgeProcess.h"

#include "engine/AsyncSend.h"
#include "engine/EngineErrors.h"
#include "engine/Pipeline.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace {

constexpr const char* HwFilterMessage = "Error while getting/setting hardware filter";
constexpr size_t DestinationOffset = 0;
constexpr size_t SourceOffset = EtherAddressSize;

// Runs an undo step when the scope that made the change is left, whichever
// way; steps declared later run first, so changes are undone in reverse.
template <typename TStep> class TUndo {
public:
    explicit TUndo(TStep Step) : FStep(std::move(Step)) {}
    ~TUndo() { FStep(); }
    TUndo(const TUndo&) = delete;
    TUndo& operator=(const TUndo&) = delete;

private:
    TStep FStep;
};

bool SameMac(const uint8_t* Address, const TMacAddress& Mac) {
    return std::equal(Mac.begin(), Mac.end(), Address);
}

// Broadcast and multicast destinations have the group bit, the lowest bit of
// the first byte, set.
bool IsGroupAddress(const uint8_t* Address) {
    return (Address[0] & 0x01) != 0;
}

} // namespace

TBridgeProcess::TBridgeProcess(TPacketDriver& Driver, const TBridgeAdapters& Bridge,
                               THandle SimulationAdapter) {
    ThreadA = std::make_unique<TBridgeThread>(Driver, Bridge.AdapterA, Bridge.AdapterB, Bridge.MacA,
                                              SimulationAdapter);
    ThreadA->Start();
    ThreadB = std::make_unique<TBridgeThread>(Driver, Bridge.AdapterB, Bridge.AdapterA, Bridge.MacB,
                                              SimulationAdapter);
    ThreadB->Start();
    ThreadA->WaitUntilReading(StartTimeoutMs);
    ThreadB->WaitUntilReading(StartTimeoutMs);
}

TBridgeProcess::~TBridgeProcess() {
    ThreadA.reset();
    ThreadB.reset();
}

TBridgeProcess::TBridgeThread::TBridgeThread(TPacketDriver& Driver, THandle FromAdapter,
                                             THandle ToAdapter, const TMacAddress& OwnMac,
                                             THandle SimulationAdapter)
    : TFilteringThread("TBridgeThread", Driver, SimulationAdapter), FromAdapter(FromAdapter),
      ToAdapter(ToAdapter), OwnMac(OwnMac) {}

void TBridgeProcess::TBridgeThread::Execute() {
    try {
        const std::unique_ptr<TEvent> PacketEvent = OpenPacketEvent(FromAdapter);
        const TUndo ReleaseEvent([this] {
            Driver.FlushAdapterPacketQueue(FromAdapter);
            Driver.SetPacketEvent(FromAdapter, nullptr);
        });
        uint32_t Filter = 0;
        if (!Driver.GetHwPacketFilter(FromAdapter, Filter) ||
            !Driver.SetHwPacketFilter(FromAdapter, Filter | HwFilterPromiscuous))
            throw EEngineError(HwFilterMessage);
        const TUndo RestoreFilter(
            [this, Filter] { Driver.SetHwPacketFilter(FromAdapter, Filter); });
        InterceptAdapter(FromAdapter);
        const TUndo StopMode([this] {
            Driver.SetAdapterMode(TAdapterMode{FromAdapter, AdapterModeStop});
        });
        ReadLoop(*PacketEvent, FromAdapter,
                 [this](const TPacketRef& Packet) { HandlePacket(Packet); });
    } catch (const std::exception& Error) {
        ReportError(Error.what());
    }
    SetupEnded();
}

bool TBridgeProcess::TBridgeThread::IsHostTraffic(const TIntermediateBuffer& Buffer) const {
    if (Buffer.DeviceFlags == PacketFlagOnReceive)
        return SameMac(Buffer.Data + DestinationOffset, OwnMac);
    if (Buffer.DeviceFlags == PacketFlagOnSend)
        return SameMac(Buffer.Data + SourceOffset, OwnMac);
    return false;
}

// A frame the host sent with another host's source address is passed on
// unsimulated; only frames from a wire cross the bridge.
void TBridgeProcess::TBridgeThread::HandlePacket(const TPacketRef& Packet) {
    TIntermediateBuffer& Buffer = *Packet.Buffer;
    if (IsHostTraffic(Buffer)) {
        ProcessPacket(Packet, dmAsIs, *this);
        return;
    }
    const bool Incoming = Buffer.DeviceFlags == PacketFlagOnReceive;
    if (Incoming && IsGroupAddress(Buffer.Data + DestinationOffset))
        Deliver(Packet, dmAsIs);
    Buffer.NdisFlags |= NdisFlagNoLoopback;
    if (Incoming) {
        if (Adapter == ToAdapter)
            Buffer.DeviceFlags = PacketFlagOnSend;
        ProcessPacket(TPacketRef{ToAdapter, &Buffer}, dmToAdapter, *this);
    } else if (Buffer.DeviceFlags == PacketFlagOnSend) {
        Deliver(Packet, dmAsIs);
    }
}
