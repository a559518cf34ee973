#include "platform/LinuxDriver.h"

#include "platform/BpfPrograms.h"
#include "platform/LinkList.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool HasCapability(const __user_cap_data_struct (&Data)[2], int Capability) {
    return Data[Capability / 32].effective & (1u << (Capability % 32));
}

// The calling thread's effective capabilities; loading networking programs
// takes CAP_BPF, or CAP_SYS_ADMIN on its own, besides CAP_NET_ADMIN.
bool HasCapabilities() {
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct Data[2]{};
    if (syscall(SYS_capget, &Header, Data) != 0)
        return false;
    return HasCapability(Data, CAP_NET_ADMIN) &&
           (HasCapability(Data, CAP_BPF) || HasCapability(Data, CAP_SYS_ADMIN));
}

bool TunAvailable() {
    const TUniqueFd Tun(open("/dev/net/tun", O_RDWR | O_CLOEXEC));
    return Tun.Valid();
}

bool StartsWithNumbered(const std::string& Name, const std::string& Prefix) {
    return Name.size() > Prefix.size() && Name.compare(0, Prefix.size(), Prefix) == 0 &&
           std::all_of(Name.begin() + Prefix.size(), Name.end(),
                       [](char C) { return C >= '0' && C <= '9'; });
}

// Taps of this driver, of this or another instance.
bool IsDriverTap(const LinkList::TLinkInfo& Link) {
    return Link.Kind == "tun" && (StartsWithNumbered(Link.Name, TLinuxAdapter::TapPrefixFromWire) ||
                                  StartsWithNumbered(Link.Name, TLinuxAdapter::TapPrefixFromStack));
}

bool IsBoundAdapter(const LinkList::TLinkInfo& Link) {
    return Link.Type == ARPHRD_ETHER && !(Link.Flags & IFF_LOOPBACK) && !IsDriverTap(Link);
}

} // namespace

TLinuxDriver::TLinuxDriver() {
    FLoaded = HasCapabilities() && TunAvailable() && Bpf::LoadDiversion(1).Valid();
}

TLinuxDriver::~TLinuxDriver() = default;

TLinuxAdapter* TLinuxDriver::Find(THandle Adapter) {
    std::lock_guard Guard(FAdaptersLock);
    auto Found = FAdapters.find(Adapter);
    if (Found != FAdapters.end())
        return Found->second.get();
    char Name[IF_NAMESIZE];
    if (!FLoaded || Adapter == 0 || Adapter > UINT32_MAX ||
        !if_indextoname(static_cast<unsigned>(Adapter), Name))
        return nullptr;
    auto Made = std::make_unique<TLinuxAdapter>(static_cast<int>(Adapter), Name);
    return FAdapters.emplace(Adapter, std::move(Made)).first->second.get();
}

bool TLinuxDriver::GetTcpipBoundAdaptersInfo(TTcpAdapterList& List) {
    std::memset(&List, 0, sizeof List);
    if (!FLoaded)
        return false;
    for (const LinkList::TLinkInfo& Link : LinkList::Read()) {
        if (!IsBoundAdapter(Link) || List.Count == MaxAdapters)
            continue;
        const uint32_t I = List.Count++;
        std::strncpy(List.Names[I], Link.Name.c_str(), AdapterNameSize - 1);
        List.Handles[I] = static_cast<THandle>(Link.Index);
        std::memcpy(List.CurrentAddress[I], Link.Address.data(), EtherAddressSize);
        List.Mtu[I] = static_cast<uint16_t>(std::min<uint32_t>(Link.Mtu, UINT16_MAX));
    }
    return true;
}

bool TLinuxDriver::ConvertWindows2000AdapterName(const char* AdapterName, char* FriendlyName,
                                                 uint32_t FriendlyNameSize) const {
    if (FriendlyNameSize == 0)
        return false;
    for (const LinkList::TLinkInfo& Link : LinkList::Read())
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
