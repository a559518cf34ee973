#pragma once
// A packet driver inside the process, for tests and benchmarks. A test plays the
// network and the protocol stack: it pushes frames as if they came from the wire
// or from the stack, and takes the frames the program sent on. While an adapter
// is intercepted (mode 3) pushed frames are held for ReadPackets; otherwise they
// go straight through to the other side, as if no program stood between. Frames
// still held when interception stops wait for ReadPackets or a flush. Queues
// are fixed rings taken at construction; nothing allocates per frame, and every
// member may be called from any thread.
#include "platform/FrameRing.h"
#include "platform/PacketDriver.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TMemoryAdapterConfig {
    std::string Name;
    std::array<uint8_t, EtherAddressSize> Mac{};
    uint16_t Mtu = 1500;
    // The friendly name; empty when the adapter has none.
    std::string Alias;
    // When set, the adapter refuses every mode but 0 with this reason, as an
    // interface that the system will not let the program divert.
    std::string InterceptionRefusal;
};

// Frames counted per adapter since the driver was created.
struct TMemoryAdapterCounters {
    uint64_t Held = 0;          // pushed and held for the program
    uint64_t PassedThrough = 0; // pushed while not intercepted
    uint64_t SentToWire = 0;    // sent by the program to the adapter
    uint64_t SentToStack = 0;   // sent by the program to the stack
    uint64_t Dropped = 0;       // refused: queue full or frame too long
};

class TMemoryDriver final : public TPacketDriver {
public:
    static constexpr size_t DefaultQueueCapacity = 4096;

    // Two adapters, "mem0" (MAC 02:00:00:00:00:01) and "mem1" (...:02), MTU 1500,
    // aliases "Memory 0" and "Memory 1".
    static std::vector<TMemoryAdapterConfig> DefaultAdapters();

    // Each adapter gets three queues of QueueCapacity frames: held for the
    // program, sent to the wire, sent to the stack. At most 32 adapters.
    explicit TMemoryDriver(const std::vector<TMemoryAdapterConfig>& Adapters = DefaultAdapters(),
                           size_t QueueCapacity = DefaultQueueCapacity);
    ~TMemoryDriver() override;

    // The handle of the adapter with that internal name, 0 when there is none.
    THandle FindAdapter(std::string_view Name) const;

    // The test's side. A push answers false when the frame was dropped.
    // ArrivalNs is the arrival time the frame is read with, as the kernel
    // stamps it on the linux driver; 0 = not known.
    bool PushFromWire(THandle Adapter, const uint8_t* Frame, uint32_t Length,
                      uint64_t ArrivalNs = 0);
    bool PushFromStack(THandle Adapter, const uint8_t* Frame, uint32_t Length,
                       uint64_t ArrivalNs = 0);
    // Takes the oldest frame that reached the wire or the stack, with the
    // device and NDIS flags it was sent with; false when there is none.
    bool TakeToWire(THandle Adapter, TIntermediateBuffer& Packet);
    bool TakeToStack(THandle Adapter, TIntermediateBuffer& Packet);
    // Whether frames reaching the wire or the stack are kept for Take (the
    // default) or only counted, which lets a benchmark run without draining.
    void SetKeepDelivered(bool Keep);
    // Frames held for the program now.
    size_t HeldCount(THandle Adapter) const;
    TMemoryAdapterCounters Counters(THandle Adapter) const;
    uint32_t AdapterMode(THandle Adapter) const;

    bool IsDriverLoaded() const override;
    bool GetTcpipBoundAdaptersInfo(TTcpAdapterList& List) override;
    bool ConvertWindows2000AdapterName(const char* AdapterName, char* FriendlyName,
                                       uint32_t FriendlyNameSize) const override;
    bool SetPacketEvent(THandle Adapter, TEvent* Event) override;
    bool GetHwPacketFilter(THandle Adapter, uint32_t& Filter) override;
    bool SetHwPacketFilter(THandle Adapter, uint32_t Filter) override;
    bool SetAdapterMode(const TAdapterMode& Mode) override;
    bool ReadPackets(TEtherMultiRequest& Request) override;
    bool SendPacketsToAdapter(TEtherMultiRequest& Request) override;
    bool SendPacketsToMstcp(TEtherMultiRequest& Request) override;
    bool FlushAdapterPacketQueue(THandle Adapter) override;

private:
    struct TAdapter;

    TAdapter* Find(THandle Adapter) const;
    bool Push(THandle Adapter, uint32_t DeviceFlags, const uint8_t* Frame, uint32_t Length,
              uint64_t ArrivalNs);
    bool Send(TEtherMultiRequest& Request, bool ToWire);
    bool Deliver(TAdapter& Target, TFrameRing& Ring, uint32_t DeviceFlags, uint32_t NdisFlags,
                 const uint8_t* Frame, uint32_t Length);

    std::vector<std::unique_ptr<TAdapter>> FAdapters;
    std::atomic<bool> FKeepDelivered{true};
};
