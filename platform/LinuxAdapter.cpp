#include "platform/LinuxAdapter.h"

#include "platform/BpfPrograms.h"
#include "platform/Event.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <system_error>
#include <utility>

namespace {

// Larger than any frame of an interface: the largest MTU plus the headers.
constexpr size_t OverflowSize = 65536;
// Flush stops after this many frames even if traffic keeps arriving.
constexpr int MaxFlushedFrames = 20000;
constexpr uint32_t MinEtherFrame = 14;

[[noreturn]] void Throw(const std::string& What) {
    throw std::system_error(errno, std::system_category(), What);
}

int InterfaceMtu(const std::string& Name) {
    const TUniqueFd Control(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq Request{};
    std::strncpy(Request.ifr_name, Name.c_str(), IFNAMSIZ - 1);
    if (!Control.Valid() || ioctl(Control.Get(), SIOCGIFMTU, &Request) < 0)
        Throw("reading the MTU of " + Name);
    return Request.ifr_mtu;
}

std::unique_ptr<TTapDevice> OpenTap(const char* Prefix, int Index, int Mtu) {
    return std::make_unique<TTapDevice>(Prefix + std::to_string(Index), Mtu);
}

const char* HookName(bool Ingress) {
    return Ingress ? "ingress" : "egress";
}

// The program of Role, attached to one hook of an interface.
TUniqueFd Attach(const TUniqueFd& Program, const char* Role, int Index,
                 const std::string& Interface, bool Ingress) {
    if (!Program.Valid())
        Throw(std::string("loading the ") + Role + " program for " + Interface);
    TUniqueFd Link = Bpf::AttachTcx(Program, Index, Ingress);
    if (!Link.Valid())
        Throw(std::string("attaching to ") + HookName(Ingress) + " of " + Interface);
    return Link;
}

} // namespace

TLinuxAdapter::TLinuxAdapter(int Index, std::string Name) : FIndex(Index), FName(std::move(Name)) {}

// Links go first, so the interface stops redirecting before the taps vanish.
TLinuxAdapter::~TLinuxAdapter() {
    FIngress.Reset();
    FEgress.Reset();
}

// Each tap's ingress program hands what the driver writes back to the
// interface: into its receive path for "from wire", out on its wire for
// "from stack". Both are attached before the taps come up, so no written
// frame can reach the host's stack through a tap.
void TLinuxAdapter::OpenTaps() {
    const int Mtu = InterfaceMtu(FName);
    auto FromWire = OpenTap(TapPrefixFromWire, FIndex, Mtu);
    auto FromStack = OpenTap(TapPrefixFromStack, FIndex, Mtu);
    TUniqueFd FromWireReturn = Attach(Bpf::LoadReturn(FIndex, true, false), "return",
                                      FromWire->Index(), FromWire->Name(), true);
    TUniqueFd FromStackReturn = Attach(Bpf::LoadReturn(FIndex, false, false), "return",
                                       FromStack->Index(), FromStack->Name(), true);
    for (TTapDevice* Tap : {FromWire.get(), FromStack.get()})
        if (!Tap->Up())
            Throw("bringing up " + Tap->Name());
    FFromWire = std::move(FromWire);
    FFromStack = std::move(FromStack);
    FFromWireReturn = std::move(FromWireReturn);
    FFromStackReturn = std::move(FromStackReturn);
    FMarking = false;
    if (FEvent)
        WatchTaps(FEvent, true);
    FTapsOpen.store(true, std::memory_order_release);
}

void TLinuxAdapter::EnsureTaps() {
    if (!FTapsOpen.load(std::memory_order_acquire))
        OpenTaps();
}

// Frames handed back carry the mark only while a diversion on the interface
// is there to clear it.
void TLinuxAdapter::SetMarking(bool Marking) {
    if (FMarking == Marking)
        return;
    for (auto [Link, Ingress] : {std::pair{&FFromWireReturn, true}, {&FFromStackReturn, false}})
        if (!Bpf::Replace(*Link, Bpf::LoadReturn(FIndex, Ingress, Marking)))
            Throw(std::string("replacing the return program of the tap for ") + FName);
    FMarking = Marking;
}

void TLinuxAdapter::Divert(TUniqueFd& Link, const TTapDevice& Tap, bool Ingress, bool Wanted) {
    if (!Wanted)
        Link.Reset();
    else if (!Link.Valid())
        Link = Attach(Bpf::LoadDiversion(Tap.Index()), "diversion", FIndex, FName, Ingress);
}

void TLinuxAdapter::Intercept(uint32_t Flags) {
    EnsureTaps();
    SetMarking(true);
    try {
        Divert(FIngress, *FFromWire, true, Flags & AdapterModeRecvTunnel);
        Divert(FEgress, *FFromStack, false, Flags & AdapterModeSentTunnel);
    } catch (const std::system_error&) {
        // A caller whose mode change failed does not undo it, so a half-made
        // diversion, which nobody would read, is taken back here; the reason
        // reported stays that of the first failure.
        FIngress.Reset();
        FEgress.Reset();
        try {
            SetMarking(false);
        } catch (const std::system_error&) {
        }
        throw;
    }
}

void TLinuxAdapter::Release() {
    if (!FTapsOpen.load())
        return;
    FIngress.Reset();
    FEgress.Reset();
    SetMarking(false);
}

bool TLinuxAdapter::SetMode(uint32_t Flags) {
    if ((Flags & ~AdapterModeIntercept) != 0)
        return FailWith(std::to_string(Flags) + " is not an adapter mode");
    std::lock_guard Guard(FLock);
    try {
        if (Flags == AdapterModeStop)
            Release();
        else
            Intercept(Flags);
        return true;
    } catch (const std::system_error& Error) {
        return FailWith(Error.what());
    }
}

void TLinuxAdapter::WatchTaps(TEvent* Event, bool Watch) {
    for (const TTapDevice* Tap : {FFromWire.get(), FFromStack.get()})
        if (Watch)
            Event->Watch(Tap->Fd());
        else
            Event->Unwatch(Tap->Fd());
}

bool TLinuxAdapter::SetEvent(TEvent* Event) {
    std::lock_guard Guard(FLock);
    if (FTapsOpen.load() && FEvent)
        WatchTaps(FEvent, false);
    FEvent = Event;
    if (FTapsOpen.load() && FEvent)
        WatchTaps(FEvent, true);
    return true;
}

// Promiscuous mode is a membership of a packet socket that never receives
// anything (protocol 0); the kernel counts memberships and drops ours when the
// socket closes, also when the process dies.
bool TLinuxAdapter::SetHwFilter(uint32_t Filter) {
    std::lock_guard Guard(FLock);
    const bool Promiscuous = Filter & HwFilterPromiscuous;
    if (Promiscuous && !FPromiscuous.Valid()) {
        TUniqueFd Socket(socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0));
        packet_mreq Membership{};
        Membership.mr_ifindex = FIndex;
        Membership.mr_type = PACKET_MR_PROMISC;
        if (!Socket.Valid() || setsockopt(Socket.Get(), SOL_PACKET, PACKET_ADD_MEMBERSHIP,
                                          &Membership, sizeof Membership) < 0)
            return FailWithErrno("making " + FName + " promiscuous");
        FPromiscuous = std::move(Socket);
    } else if (!Promiscuous) {
        FPromiscuous.Reset();
    }
    FHwFilter.store(Filter);
    return true;
}

// A frame too long for a packet buffer (on an interface with a larger MTU)
// cannot be handed to the program; it goes on its way unchanged, which writing
// it back to the tap it came from does. Overflow takes its excess.
TLinuxAdapter::TReadResult TLinuxAdapter::ReadOne(const TTapDevice& Tap, uint32_t DeviceFlags,
                                                  TIntermediateBuffer& Packet, uint8_t* Overflow) {
    iovec Parts[] = {{Packet.Data, MaxEtherFrame}, {Overflow, OverflowSize}};
    const ssize_t Length = readv(Tap.Fd(), Parts, 2);
    if (Length < 0)
        return rrEmpty;
    if (Length > static_cast<ssize_t>(MaxEtherFrame)) {
        Parts[1].iov_len = static_cast<size_t>(Length) - MaxEtherFrame;
        [[maybe_unused]] const ssize_t Written = writev(Tap.Fd(), Parts, 2);
        return rrPassed;
    }
    if (Length < static_cast<ssize_t>(MinEtherFrame))
        return rrPassed;
    Packet.DeviceFlags = DeviceFlags;
    Packet.Length = static_cast<uint32_t>(Length);
    Packet.NdisFlags = 0;
    return rrFrame;
}

// Takes from both taps in turn so neither direction starves the other. The
// overflow lives on this call's stack, so reads and flushes on other threads
// never share it.
bool TLinuxAdapter::Read(TEtherMultiRequest& Request) {
    Request.Filled = 0;
    if (!FTapsOpen.load(std::memory_order_acquire))
        return false;
    uint8_t Overflow[OverflowSize];
    const uint32_t Capacity = std::min<uint32_t>(Request.Count, MaxPacketsPerRequest);
    struct TSource {
        const TTapDevice& Tap;
        uint32_t DeviceFlags;
        bool Open;
    } Sources[] = {{*FFromWire, PacketFlagOnReceive, true}, {*FFromStack, PacketFlagOnSend, true}};
    uint32_t Taken = 0;
    while (Taken < Capacity && (Sources[0].Open || Sources[1].Open))
        for (TSource& Source : Sources) {
            if (!Source.Open || Taken == Capacity)
                continue;
            const TReadResult Result =
                ReadOne(Source.Tap, Source.DeviceFlags, *Request.Packets[Request.Filled], Overflow);
            if (Result == rrEmpty) {
                Source.Open = false;
                continue;
            }
            ++Taken;
            if (Result == rrFrame)
                ++Request.Filled;
        }
    return Taken > 0;
}

// Sending opens the taps if need be, so frames sent to an adapter that was
// never diverted still reach their way.
bool TLinuxAdapter::Send(TEtherMultiRequest& Request, bool ToWire) {
    Request.Filled = 0;
    if (!FTapsOpen.load(std::memory_order_acquire)) {
        std::lock_guard Guard(FLock);
        try {
            EnsureTaps();
        } catch (const std::system_error& Error) {
            return FailWith(Error.what());
        }
    }
    const int Fd = ToWire ? FFromStack->Fd() : FFromWire->Fd();
    const uint32_t Count = std::min<uint32_t>(Request.Count, MaxPacketsPerRequest);
    for (uint32_t I = 0; I < Count; ++I) {
        const TIntermediateBuffer& Packet = *Request.Packets[I];
        if (Packet.Length < MinEtherFrame || Packet.Length > MaxEtherFrame)
            continue;
        if (write(Fd, Packet.Data, Packet.Length) == static_cast<ssize_t>(Packet.Length))
            ++Request.Filled;
    }
    return Request.Filled == Count;
}

void TLinuxAdapter::Drain(const TTapDevice& Tap) {
    uint8_t Sink[OverflowSize];
    for (int I = 0; I < MaxFlushedFrames; ++I)
        if (read(Tap.Fd(), Sink, sizeof Sink) < 0)
            return;
}

bool TLinuxAdapter::Flush() {
    if (!FTapsOpen.load(std::memory_order_acquire))
        return true;
    Drain(*FFromWire);
    Drain(*FFromStack);
    return true;
}
