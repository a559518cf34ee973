/*
 * Models network adapters with three frame rings each: Held for frames waiting for the program,
 * ToWire and ToStack for frames that got through. Push looks at the adapter's mode and either puts
 * the frame in Held, waking the reader if the ring was empty, or hands it to Deliver for the
 * opposite side. ReadPackets empties Held, and Send puts the program's frames through the same
 * Deliver, after which TakeToWire and TakeToStack fetch them. The adapter list is fixed after
 * construction, so Find takes no lock; modes and counters are atomics.
 */
#include "platform/MemoryDriver.h"

#include "platform/Event.h"

#include <algorithm>
#include <cstring>
#include <mutex>

struct TMemoryDriver::TAdapter {
    TAdapter(const TMemoryAdapterConfig& Config, size_t Capacity)
        : Config(Config), Held(Capacity), ToWire(Capacity), ToStack(Capacity) {}

    // With no event set nothing is woken; SetPacketEvent makes up for it when an event is given
    // later.
    void Signal() {
        std::lock_guard Guard(EventLock);
        if (Event)
            Event->Set();
    }

    const TMemoryAdapterConfig Config;
    TFrameRing Held, ToWire, ToStack;
    // Guards Event, so a push never signals an event that was just withdrawn.
    std::mutex EventLock;
    TEvent* Event = nullptr;
    // The adapter mode's bits match the device flags of the directions held.
    std::atomic<uint32_t> Mode{AdapterModeStop};
    // Stored and given back, but not applied to frames.
    std::atomic<uint32_t> HwFilter{HwFilterDefault};
    std::atomic<uint64_t> CountHeld{0}, CountPassed{0}, CountToWire{0}, CountToStack{0},
        CountDropped{0};
};

std::vector<TMemoryAdapterConfig> TMemoryDriver::DefaultAdapters() {
    // The 0x02 in the first octet marks the addresses as locally administered.
    return {{"mem0", {0x02, 0, 0, 0, 0, 0x01}, 1500, "Memory 0", {}},
            {"mem1", {0x02, 0, 0, 0, 0, 0x02}, 1500, "Memory 1", {}}};
}

TMemoryDriver::TMemoryDriver(const std::vector<TMemoryAdapterConfig>& Adapters,
                             size_t QueueCapacity) {
    // Configurations past MaxAdapters are left out, which keeps GetTcpipBoundAdaptersInfo within
    // the arrays of its list.
    const size_t Count = std::min(Adapters.size(), MaxAdapters);
    for (size_t I = 0; I < Count; ++I)
        FAdapters.push_back(std::make_unique<TAdapter>(Adapters[I], QueueCapacity));
}

// Defined here because TAdapter is incomplete in the header and unique_ptr needs the whole type to
// delete it.
TMemoryDriver::~TMemoryDriver() = default;

// Handles are positions counted from 1, so 0 stays "no adapter". Only test
// code asks for handles the driver never gave, so the reason may allocate.
TMemoryDriver::TAdapter* TMemoryDriver::Find(THandle Adapter) const {
    // Handle 2 is element 1. The lower bound also keeps 0 from wrapping around in the subtraction.
    if (Adapter >= 1 && Adapter <= FAdapters.size())
        return FAdapters[Adapter - 1].get();
    FailWith("no memory adapter has the handle " + std::to_string(Adapter));
    return nullptr;
}

THandle TMemoryDriver::FindAdapter(std::string_view Name) const {
    for (size_t I = 0; I < FAdapters.size(); ++I)
        if (FAdapters[I]->Config.Name == Name)
            return I + 1;
    return 0;
}

bool TMemoryDriver::PushFromWire(THandle Adapter, const uint8_t* Frame, uint32_t Length,
                                 uint64_t ArrivalNs) {
    return Push(Adapter, PacketFlagOnReceive, Frame, Length, ArrivalNs);
}

bool TMemoryDriver::PushFromStack(THandle Adapter, const uint8_t* Frame, uint32_t Length,
                                  uint64_t ArrivalNs) {
    return Push(Adapter, PacketFlagOnSend, Frame, Length, ArrivalNs);
}

bool TMemoryDriver::Push(THandle Adapter, uint32_t DeviceFlags, const uint8_t* Frame,
                         uint32_t Length, uint64_t ArrivalNs) {
    TAdapter* Target = Find(Adapter);
    if (!Target)
        return false;
    // Each direction is tested by its own bit, so with only the receive bit set, frames from the
    // stack still go through. The acquire pairs with the release in SetAdapterMode.
    if (!(Target->Mode.load(std::memory_order_acquire) & DeviceFlags)) {
        TFrameRing& Ring = DeviceFlags == PacketFlagOnSend ? Target->ToWire : Target->ToStack;
        // Deliver counts a refused frame as dropped itself, so CountPassed grows only for frames
        // that got through.
        if (!Deliver(*Target, Ring, DeviceFlags, 0, Frame, Length))
            return false;
        Target->CountPassed.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    bool WasEmpty;
    if (!Target->Held.Push(DeviceFlags, 0, Frame, Length, ArrivalNs, WasEmpty)) {
        Target->CountDropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Target->CountHeld.fetch_add(1, std::memory_order_relaxed);
    // A reader drains the queue before it waits again, so only the frame that
    // ends an empty spell needs to wake it.
    if (WasEmpty)
        Target->Signal();
    return true;
}

bool TMemoryDriver::Deliver(TAdapter& Target, TFrameRing& Ring, uint32_t DeviceFlags,
                            uint32_t NdisFlags, const uint8_t* Frame, uint32_t Length) {
    bool WasEmpty;
    // The length is checked here because the ring is not asked when frames are not kept; an
    // overlong frame is thus counted as dropped in both settings.
    const bool Fits = Length <= MaxEtherFrame;
    if (Fits && !FKeepDelivered.load(std::memory_order_relaxed))
        return true;
    // The arrival time is given as 0, not known, and WasEmpty goes unused since no event belongs
    // to these rings.
    if (Fits && Ring.Push(DeviceFlags, NdisFlags, Frame, Length, 0, WasEmpty))
        return true;
    Target.CountDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
}

bool TMemoryDriver::TakeToWire(THandle Adapter, TIntermediateBuffer& Packet) {
    TAdapter* Target = Find(Adapter);
    TIntermediateBuffer* const Out = &Packet;
    return Target && Target->ToWire.Pop(&Out, 1) == 1;
}

bool TMemoryDriver::TakeToStack(THandle Adapter, TIntermediateBuffer& Packet) {
    TAdapter* Target = Find(Adapter);
    TIntermediateBuffer* const Out = &Packet;
    return Target && Target->ToStack.Pop(&Out, 1) == 1;
}

// Frames already in the rings stay there until taken.
void TMemoryDriver::SetKeepDelivered(bool Keep) {
    FKeepDelivered.store(Keep);
}

size_t TMemoryDriver::HeldCount(THandle Adapter) const {
    const TAdapter* Target = Find(Adapter);
    return Target ? Target->Held.Size() : 0;
}

TMemoryAdapterCounters TMemoryDriver::Counters(THandle Adapter) const {
    const TAdapter* Target = Find(Adapter);
    if (!Target)
        return {};
    // Each counter is loaded on its own, so during traffic the values need not belong to one
    // moment. Their order must match the fields of TMemoryAdapterCounters.
    return {Target->CountHeld.load(), Target->CountPassed.load(), Target->CountToWire.load(),
            Target->CountToStack.load(), Target->CountDropped.load()};
}

uint32_t TMemoryDriver::AdapterMode(THandle Adapter) const {
    const TAdapter* Target = Find(Adapter);
    return Target ? Target->Mode.load() : AdapterModeStop;
}

bool TMemoryDriver::IsDriverLoaded() const {
    return true;
}

bool TMemoryDriver::GetTcpipBoundAdaptersInfo(TTcpAdapterList& List) {
    std::memset(&List, 0, sizeof List);
    for (size_t I = 0; I < FAdapters.size(); ++I) {
        const TMemoryAdapterConfig& Config = FAdapters[I]->Config;
        const size_t NameLength = std::min(Config.Name.size(), AdapterNameSize - 1);
        std::memcpy(List.Names[I], Config.Name.data(), NameLength);
        List.Handles[I] = I + 1;
        std::memcpy(List.CurrentAddress[I], Config.Mac.data(), EtherAddressSize);
        List.Mtu[I] = Config.Mtu;
    }
    List.Count = static_cast<uint32_t>(FAdapters.size());
    return true;
}

bool TMemoryDriver::ConvertWindows2000AdapterName(const char* AdapterName, char* FriendlyName,
                                                  uint32_t FriendlyNameSize) const {
    // An unknown name becomes handle 0, which Find turns into null with a reason.
    const TAdapter* Target = Find(FindAdapter(AdapterName));
    if (!Target || Target->Config.Alias.empty() || FriendlyNameSize == 0)
        return false;
    const std::string& Alias = Target->Config.Alias;
    // The check for size 0 above keeps this subtraction from wrapping to 4294967295.
    const size_t Length = std::min<size_t>(Alias.size(), FriendlyNameSize - 1);
    std::memcpy(FriendlyName, Alias.data(), Length);
    FriendlyName[Length] = '\0';
    return true;
}

bool TMemoryDriver::SetPacketEvent(THandle Adapter, TEvent* Event) {
    TAdapter* Target = Find(Adapter);
    if (!Target)
        return false;
    {
        std::lock_guard Guard(Target->EventLock);
        Target->Event = Event;
    }
    // Push signals only when the queue was empty, so with 3 frames held the fourth would not wake
    // a new event. Setting the event before looking at Held also covers a push that comes in
    // between.
    if (Event && Target->Held.Size() > 0)
        Event->Set();
    return true;
}

bool TMemoryDriver::GetHwPacketFilter(THandle Adapter, uint32_t& Filter) {
    const TAdapter* Target = Find(Adapter);
    if (!Target)
        return false;
    Filter = Target->HwFilter.load();
    return true;
}

bool TMemoryDriver::SetHwPacketFilter(THandle Adapter, uint32_t Filter) {
    TAdapter* Target = Find(Adapter);
    if (!Target)
        return false;
    Target->HwFilter.store(Filter);
    return true;
}

bool TMemoryDriver::SetAdapterMode(const TAdapterMode& Mode) {
    TAdapter* Target = Find(Mode.Adapter);
    if (!Target)
        return false;
    // With AdapterModeIntercept being 3, flags of 4 are refused, while 1 or 2 alone selects one
    // direction. A refusal leaves the earlier mode in force.
    if ((Mode.Flags & ~AdapterModeIntercept) != 0)
        return FailWith(std::to_string(Mode.Flags) + " is not an adapter mode");
    if (Mode.Flags != AdapterModeStop && !Target->Config.InterceptionRefusal.empty())
        return FailWith(Target->Config.InterceptionRefusal);
    Target->Mode.store(Mode.Flags, std::memory_order_release);
    return true;
}

bool TMemoryDriver::ReadPackets(TEtherMultiRequest& Request) {
    Request.Filled = 0;
    TAdapter* Target = Find(Request.Adapter);
    if (!Target)
        return false;
    const size_t Capacity = std::min<size_t>(Request.Count, MaxPacketsPerRequest);
    Request.Filled = static_cast<uint32_t>(Target->Held.Pop(Request.Packets, Capacity));
    // False here means only that nothing was taken from the queue; this method sets no error
    // reason for it.
    return Request.Filled > 0;
}

bool TMemoryDriver::SendPacketsToAdapter(TEtherMultiRequest& Request) {
    return Send(Request, true);
}

bool TMemoryDriver::SendPacketsToMstcp(TEtherMultiRequest& Request) {
    return Send(Request, false);
}

bool TMemoryDriver::Send(TEtherMultiRequest& Request, bool ToWire) {
    Request.Filled = 0;
    TAdapter* Target = Find(Request.Adapter);
    if (!Target)
        return false;
    TFrameRing& Ring = ToWire ? Target->ToWire : Target->ToStack;
    std::atomic<uint64_t>& Sent = ToWire ? Target->CountToWire : Target->CountToStack;
    const size_t Count = std::min<size_t>(Request.Count, MaxPacketsPerRequest);
    // A refused frame does not stop the rest: of three frames with the second refused, the first
    // and third go out, Filled is 2 and the answer is false. Filled is therefore a count and not
    // the position of the failure.
    for (size_t I = 0; I < Count; ++I) {
        const TIntermediateBuffer& Packet = *Request.Packets[I];
        if (Deliver(*Target, Ring, Packet.DeviceFlags, Packet.NdisFlags, Packet.Data,
                    Packet.Length))
            ++Request.Filled;
    }
    Sent.fetch_add(Request.Filled, std::memory_order_relaxed);
    return Request.Filled == Count;
}

bool TMemoryDriver::FlushAdapterPacketQueue(THandle Adapter) {
    TAdapter* Target = Find(Adapter);
    if (!Target)
        return false;
    // Only frames waiting for the program are discarded; delivered ones stay, and CountDropped
    // does not change.
    Target->Held.Clear();
    return true;
}
