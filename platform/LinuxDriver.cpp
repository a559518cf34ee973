#include "platform/LinuxDriver.h"

#include "platform/BpfPrograms.h"
#include "platform/RouteNetlink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace {

// Scratch taps that prove a diversion can be made; the kernel numbers them.
constexpr const char* TapPrefixProbe = "lbq";
// The MTU of a scratch tap; any valid one will do.
constexpr int ProbeMtu = 1500;
// Kernels before 6.6 do not know the tcx attach types and call them invalid,
// which alone would not tell a user what to do.
constexpr const char* TcxHint = " (tcx links need Linux 6.6 or later)";

bool HasCapability(const __user_cap_data_struct (&Data)[2], int Capability) {
    return Data[Capability / 32].effective & (1u << (Capability % 32));
}

// The calling thread's effective capabilities; loading networking programs
// takes CAP_BPF, or CAP_SYS_ADMIN on its own, besides CAP_NET_ADMIN.
std::string MissingCapabilities() {
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct Data[2]{};
    if (syscall(SYS_capget, &Header, Data) != 0)
        return "reading the process's capabilities: " + std::system_category().message(errno);
    std::string Missing;
    if (!HasCapability(Data, CAP_NET_ADMIN))
        Missing = "CAP_NET_ADMIN";
    if (!HasCapability(Data, CAP_BPF) && !HasCapability(Data, CAP_SYS_ADMIN))
        Missing += (Missing.empty() ? "" : " and ") + std::string("CAP_BPF");
    return Missing.empty() ? Missing : "the process lacks " + Missing;
}

std::string SystemReason(const std::string& What) {
    const int Error = errno;
    return What + ": " + std::system_category().message(Error);
}

std::string AttachReason(const std::string& What) {
    const bool Invalid = errno == EINVAL;
    return SystemReason(What) + (Invalid ? TcxHint : "");
}

// Makes what a diversion makes, on a scratch tap that vanishes again: the
// programs loaded and attached as tcx links to both hooks. Answers the
// reason when the system refuses a step.
std::string ProbeDiversion() {
    std::unique_ptr<TTapDevice> Tap;
    try {
        Tap = std::make_unique<TTapDevice>(std::string(TapPrefixProbe) + "%d", ProbeMtu);
    } catch (const std::system_error& Error) {
        return "creating a scratch tap: " + Error.code().message();
    }
    const TUniqueFd Diversion = Bpf::LoadDiversion(Tap->Index());
    if (!Diversion.Valid())
        return SystemReason("loading the diversion program");
    if (!Bpf::LoadReturn(Tap->Index(), true, true).Valid())
        return SystemReason("loading the return program");
    for (const bool Ingress : {true, false})
        if (!Bpf::AttachTcx(Diversion, Tap->Index(), Ingress).Valid())
            return AttachReason(std::string("attaching to ") + (Ingress ? "ingress" : "egress") +
                                " of " + Tap->Name());
    return {};
}

std::string LoadFailure() {
    if (std::string Missing = MissingCapabilities(); !Missing.empty())
        return Missing;
    if (!TUniqueFd(open("/dev/net/tun", O_RDWR | O_CLOEXEC)).Valid())
        return "opening /dev/net/tun: " + std::system_category().message(errno);
    return ProbeDiversion();
}

bool StartsWithNumbered(const std::string& Name, const std::string& Prefix) {
    return Name.size() > Prefix.size() && Name.compare(0, Prefix.size(), Prefix) == 0 &&
           std::all_of(Name.begin() + Prefix.size(), Name.end(),
                       [](char C) { return C >= '0' && C <= '9'; });
}

// Taps of this driver, of this or another instance.
bool IsDriverTap(const Rtnl::TLink& Link) {
    return Link.Kind == "tun" &&
           (StartsWithNumbered(Link.Name, TLinuxAdapter::TapPrefixFromWire) ||
            StartsWithNumbered(Link.Name, TLinuxAdapter::TapPrefixFromStack) ||
            StartsWithNumbered(Link.Name, TapPrefixProbe));
}

bool IsBoundAdapter(const Rtnl::TLink& Link) {
    return Link.Type == ARPHRD_ETHER && !(Link.Flags & IFF_LOOPBACK) &&
           Link.HWAddr.size() == EtherAddressSize && !IsDriverTap(Link);
}

std::vector<Rtnl::TLink> ReadLinks() {
    Netlink::TSocket Socket(NETLINK_ROUTE);
    return Rtnl::ListLinks(Socket);
}

} // namespace

TLinuxDriver::TLinuxDriver() : FLoadFailure(LoadFailure()) {}

bool TLinuxDriver::IsDriverLoaded() const {
    return FLoadFailure.empty() || FailWith(FLoadFailure);
}

TLinuxDriver::~TLinuxDriver() = default;

TLinuxAdapter* TLinuxDriver::Find(THandle Adapter) {
    std::lock_guard Guard(FAdaptersLock);
    auto Found = FAdapters.find(Adapter);
    if (Found != FAdapters.end())
        return Found->second.get();
    char Name[IF_NAMESIZE];
    if (!FLoadFailure.empty()) {
        FailWith("the driver is not loaded: " + FLoadFailure);
        return nullptr;
    }
    if (Adapter == 0 || Adapter > UINT32_MAX ||
        !if_indextoname(static_cast<unsigned>(Adapter), Name)) {
        FailWith("no interface has the index " + std::to_string(Adapter));
        return nullptr;
    }
    auto Made = std::make_unique<TLinuxAdapter>(static_cast<int>(Adapter), Name);
    return FAdapters.emplace(Adapter, std::move(Made)).first->second.get();
}

bool TLinuxDriver::GetTcpipBoundAdaptersInfo(TTcpAdapterList& List) {
    std::memset(&List, 0, sizeof List);
    if (!FLoadFailure.empty())
        return FailWith("the driver is not loaded: " + FLoadFailure);
    for (const Rtnl::TLink& Link : ReadLinks()) {
        if (!IsBoundAdapter(Link) || List.Count == MaxAdapters)
            continue;
        const uint32_t I = List.Count++;
        std::strncpy(List.Names[I], Link.Name.c_str(), AdapterNameSize - 1);
        List.Handles[I] = static_cast<THandle>(Link.Index);
        std::memcpy(List.CurrentAddress[I], Link.HWAddr.data(), EtherAddressSize);
        List.Mtu[I] = static_cast<uint16_t>(std::min<uint32_t>(Link.Mtu, UINT16_MAX));
    }
    return true;
}

bool TLinuxDriver::ConvertWindows2000AdapterName(const char* AdapterName, char* FriendlyName,
                                                 uint32_t FriendlyNameSize) const {
    if (FriendlyNameSize == 0)
        return false;
    for (const Rtnl::TLink& Link : ReadLinks())
        if (Link.Name == AdapterName && !Link.Alias.empty()) {
            const size_t Length = std::min<size_t>(Link.Alias.size(), FriendlyNameSize - 1);
            std::memcpy(FriendlyName, Link.Alias.data(), Length);
            FriendlyName[Length] = '\0';
            return true;
        }
    return false;
}

bool TLinuxDriver::SetPacketEvent(THandle Adapter, TEvent* Event) {
    TLinuxAdapter* Target = Find(Adapter);
    return Target && Target->SetEvent(Event);
}

bool TLinuxDriver::GetHwPacketFilter(THandle Adapter, uint32_t& Filter) {
    TLinuxAdapter* Target = Find(Adapter);
    if (!Target)
        return false;
    Filter = Target->HwFilter();
    return true;
}

bool TLinuxDriver::SetHwPacketFilter(THandle Adapter, uint32_t Filter) {
    TLinuxAdapter* Target = Find(Adapter);
    return Target && Target->SetHwFilter(Filter);
}

bool TLinuxDriver::SetAdapterMode(const TAdapterMode& Mode) {
    TLinuxAdapter* Target = Find(Mode.Adapter);
    return Target && Target->SetMode(Mode.Flags);
}

bool TLinuxDriver::ReadPackets(TEtherMultiRequest& Request) {
    Request.Filled = 0;
    TLinuxAdapter* Target = Find(Request.Adapter);
    return Target && Target->Read(Request);
}

bool TLinuxDriver::SendPacketsToAdapter(TEtherMultiRequest& Request) {
    Request.Filled = 0;
    TLinuxAdapter* Target = Find(Request.Adapter);
    return Target && Target->Send(Request, true);
}

bool TLinuxDriver::SendPacketsToMstcp(TEtherMultiRequest& Request) {
    Request.Filled = 0;
    TLinuxAdapter* Target = Find(Request.Adapter);
    return Target && Target->Send(Request, false);
}

bool TLinuxDriver::FlushAdapterPacketQueue(THandle Adapter) {
    TLinuxAdapter* Target = Find(Adapter);
    return Target && Target->Flush();
}
