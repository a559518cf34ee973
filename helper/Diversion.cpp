#include "helper/Diversion.h"

#include "platform/BpfPrograms.h"
#include "platform/DriverTaps.h"
#include "platform/PacketDriver.h"
#include "platform/RouteNetlink.h"

#include <cerrno>
#include <net/if.h>
#include <net/if_arp.h>
#include <system_error>
#include <utility>

namespace {

[[noreturn]] void Throw(const std::string& What) {
    throw std::system_error(errno, std::system_category(), What);
}

[[noreturn]] void Refuse(int Error, const std::string& What) {
    throw std::system_error(Error, std::system_category(), What);
}

const char* HookName(bool Ingress) {
    return Ingress ? "ingress" : "egress";
}

// The program of Role, attached to one hook of an interface.
TUniqueFd Attach(int Program, const char* Role, int Index, const std::string& Interface,
                 bool Ingress) {
    if (Program < 0)
        Throw(std::string("loading the ") + Role + " program for " + Interface);
    TUniqueFd Link = Bpf::AttachTcx(Program, Index, Ingress);
    if (!Link.Valid())
        Throw(std::string("attaching to ") + HookName(Ingress) + " of " + Interface);
    return Link;
}

// The interface as the driver may divert it: Ethernet, not loopback, not one
// of the driver's own taps.
Rtnl::TLink Divertible(int Index) {
    Netlink::TSocket Socket(NETLINK_ROUTE);
    for (const Rtnl::TLink& Link : Rtnl::ListLinks(Socket))
        if (static_cast<int>(Link.Index) == Index) {
            if (Link.Type != ARPHRD_ETHER || Link.Loopback || DriverTaps::IsDriverTap(Link))
                Refuse(EINVAL, Link.Name + " is not an Ethernet adapter the driver may divert");
            return Link;
        }
    Refuse(ENODEV, "no interface has the index " + std::to_string(Index));
}

// With offloads: TCP super-frames cross the taps whole (SuperFrames.h).
std::unique_ptr<TTapDevice> OpenTap(const char* Prefix, int Index, int Mtu) {
    constexpr bool Offloads = true;
    return std::make_unique<TTapDevice>(Prefix + std::to_string(Index), Mtu, Offloads);
}

// By index, after checking that the index still names the tap.
void Remove(const TTapDevice& Tap) {
    char Name[IF_NAMESIZE];
    if (!if_indextoname(static_cast<unsigned>(Tap.Index()), Name) || Tap.Name() != Name)
        return;
    Netlink::TSocket Socket(NETLINK_ROUTE);
    Rtnl::DeleteLink(Socket, static_cast<uint32_t>(Tap.Index()));
}

} // namespace

// Each tap's ingress program hands what the program writes back to the
// interface: into its receive path for "from wire", out on its wire for
// "from stack". Both are attached before the taps come up, so no written
// frame can reach the host's stack through a tap.
TDiversion::TDiversion(int Index, TKernelProgram& Program) : FProgram(Program), FIndex(Index) {
    const Rtnl::TLink Link = Divertible(Index);
    FName = Link.Name;
    const int Mtu = static_cast<int>(Link.Mtu);
    FFromWire = OpenTap(DriverTaps::PrefixFromWire, FIndex, Mtu);
    try {
        FFromStack = OpenTap(DriverTaps::PrefixFromStack, FIndex, Mtu);
        const TUniqueFd WireReturn = Bpf::LoadReturn(FIndex, true, false);
        const TUniqueFd StackReturn = Bpf::LoadReturn(FIndex, false, false);
        FFromWireReturn =
            Attach(WireReturn.Get(), "return", FFromWire->Index(), FFromWire->Name(), true);
        FFromStackReturn =
            Attach(StackReturn.Get(), "return", FFromStack->Index(), FFromStack->Name(), true);
        if (!FProgram.SetTaps(FIndex, FFromWire->Index(), FFromStack->Index()))
            Throw("naming the taps of " + FName + " to the diversion");
        for (TTapDevice* Tap : {FFromWire.get(), FFromStack.get()})
            if (!Tap->Up())
                Throw("bringing up " + Tap->Name());
    } catch (const std::system_error&) {
        FProgram.RemoveTaps(FIndex);
        FFromWireReturn.Reset();
        FFromStackReturn.Reset();
        Remove(*FFromWire);
        if (FFromStack)
            Remove(*FFromStack);
        throw;
    }
}

// Links go first, so the interface stops redirecting before the taps vanish.
TDiversion::~TDiversion() {
    FIngress.Reset();
    FEgress.Reset();
    FProgram.RemoveTaps(FIndex);
    FFromWireReturn.Reset();
    FFromStackReturn.Reset();
    Remove(*FFromWire);
    Remove(*FFromStack);
}

// Frames handed back carry the mark only while a diversion on the interface
// is there to clear it.
void TDiversion::SetMarking(bool Marking) {
    if (FMarking == Marking)
        return;
    for (auto [Link, Ingress] : {std::pair{&FFromWireReturn, true}, {&FFromStackReturn, false}})
        if (!Bpf::Replace(*Link, Bpf::LoadReturn(FIndex, Ingress, Marking)))
            Throw(std::string("replacing the return program of the tap for ") + FName);
    FMarking = Marking;
}

void TDiversion::Divert(TUniqueFd& Link, bool Ingress, bool Wanted) {
    if (!Wanted)
        Link.Reset();
    else if (!Link.Valid())
        Link = Attach(FProgram.DiversionFd(Ingress), "diversion", FIndex, FName, Ingress);
}

void TDiversion::Release() {
    FIngress.Reset();
    FEgress.Reset();
    SetMarking(false);
}

void TDiversion::SetMode(uint32_t Flags) {
    if (Flags == AdapterModeStop) {
        Release();
        return;
    }
    SetMarking(true);
    try {
        Divert(FIngress, true, Flags & AdapterModeRecvTunnel);
        Divert(FEgress, false, Flags & AdapterModeSentTunnel);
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
