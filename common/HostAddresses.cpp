// The host's own addresses, adapters and neighbours, as the kernel of the
// current network namespace reports them: getifaddrs for the plain address
// list, rtnetlink for adapters, gateways and the neighbour table.
#include "common/IPUtil.h"
#include "platform/Neighbours.h"
#include "platform/RouteNetlink.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// A neighbour on the link answers within milliseconds; the kernel itself
// gives up only after about three seconds of retries, too long for a user
// waiting on a lookup.
constexpr auto ResolveTimeout = std::chrono::seconds(1);

// Loopback addresses count too: they are bound to one of the host's
// interfaces, and a frame on the wire never carries them anyway.
void AppendLocal(const ifaddrs* List, int Family, TIPAddrList& Result) {
    for (const ifaddrs* Entry = List; Entry; Entry = Entry->ifa_next) {
        if (!Entry->ifa_addr || Entry->ifa_addr->sa_family != Family)
            continue;
        if (Family == AF_INET) {
            sockaddr_in Addr;
            std::memcpy(&Addr, Entry->ifa_addr, sizeof Addr);
            Result.push_back(TIPAddr::FromIPv4(Addr.sin_addr.s_addr));
        } else {
            sockaddr_in6 Addr;
            std::memcpy(&Addr, Entry->ifa_addr, sizeof Addr);
            TIn6_addr V6Addr;
            std::memcpy(V6Addr.Byte, Addr.sin6_addr.s6_addr, sizeof V6Addr.Byte);
            Result.push_back(TIPAddr::FromIPv6(V6Addr));
        }
    }
}

// Adapters have a hardware address; the loopback device has an all-zero one
// and is no adapter.
bool IsAdapter(const Rtnl::TLink& Link) {
    return !Link.HWAddr.empty() && !Link.Loopback;
}

void Describe(TAdapterConfigItem& Item, const Rtnl::TLink& Link) {
    uint8_t HWAddr[6] = {};
    std::memcpy(HWAddr, Link.HWAddr.data(), std::min(Link.HWAddr.size(), sizeof HWAddr));
    Item.Name = Link.Name;
    Item.HWAddr = THWAddr(HWAddr);
}

uint32_t PrefixToMask(uint8_t Length) {
    return Length == 0 ? 0 : htonl(~uint32_t(0) << (32 - std::min<uint8_t>(Length, 32)));
}

// 0.0.0.0 and 255.255.255.255 stand for "no address" in the adapter records,
// as for the address texts that TryStrToIPv4 refuses.
bool IsAssignable(uint32_t Addr) {
    return Addr != 0 && Addr != 0xFFFFFFFF;
}

uint32_t V4(const Rtnl::TAddressBytes& Bytes) {
    uint32_t Addr;
    std::memcpy(&Addr, Bytes.data(), sizeof Addr);
    return Addr;
}

TIn6_addr V6(const Rtnl::TAddressBytes& Bytes) {
    TIn6_addr Addr;
    std::memcpy(Addr.Byte, Bytes.data(), sizeof Addr.Byte);
    return Addr;
}

void ReadIPv4(TAdapterConfigList& List, Netlink::TSocket& Socket,
              const std::vector<Rtnl::TLink>& Links) {
    const std::vector<Rtnl::TAddress> Addresses = Rtnl::ListAddresses(Socket, AF_INET);
    const std::vector<Rtnl::TGateway> Gateways = Rtnl::ListDefaultGateways(Socket, AF_INET);
    for (const Rtnl::TLink& Link : Links) {
        if (!IsAdapter(Link))
            continue;
        TAdapterConfigItem& Item = List.FindOrAdd(Link.Index);
        Describe(Item, Link);
        for (const Rtnl::TAddress& Address : Addresses) {
            const uint32_t Addr = V4(Address.Addr);
            const uint32_t Mask = PrefixToMask(Address.PrefixLength);
            if (Address.Index != Link.Index || !IsAssignable(Addr) || !IsAssignable(Mask))
                continue;
            Item.IPv4AddrList.push_back(Addr);
            Item.IPv4MaskList.push_back(Mask);
        }
        for (const Rtnl::TGateway& Gateway : Gateways)
            if (Gateway.Index == Link.Index && IsAssignable(V4(Gateway.Addr)))
                Item.GatewayList.push_back(TIPAddr::FromIPv4(V4(Gateway.Addr)));
    }
}

// Windows gives a link-local address the interface index as its zone and
// every wider address zone 0; the records keep that convention.
void ReadIPv6(TAdapterConfigList& List, Netlink::TSocket& Socket,
              const std::vector<Rtnl::TLink>& Links) {
    const std::vector<Rtnl::TAddress> Addresses = Rtnl::ListAddresses(Socket, AF_INET6);
    const std::vector<Rtnl::TGateway> Gateways = Rtnl::ListDefaultGateways(Socket, AF_INET6);
    for (const Rtnl::TLink& Link : Links) {
        if (!IsAdapter(Link) || !Link.Up)
            continue;
        TAdapterConfigItem& Item = List.FindOrAdd(Link.Index);
        Describe(Item, Link);
        for (const Rtnl::TAddress& Address : Addresses) {
            if (Address.Index != Link.Index)
                continue;
            Item.IPv6AddrList.push_back(V6(Address.Addr));
            Item.IPv6ZoneList.push_back(Address.LinkScope ? Link.Index : 0);
        }
        for (const Rtnl::TGateway& Gateway : Gateways)
            if (Gateway.Index == Link.Index)
                Item.GatewayList.push_back(TIPAddr::FromIPv6(V6(Gateway.Addr)));
    }
}

bool Holds(const TAdapterConfigItem& Item, const TIPAddr& Addr) {
    if (Addr.Ver == atIPv4)
        return std::ranges::find(Item.IPv4AddrList, Addr.V4Addr) != Item.IPv4AddrList.end();
    return std::ranges::find(Item.IPv6AddrList, Addr.V6Addr) != Item.IPv6AddrList.end();
}

} // namespace

void TIPAddrList::GetLocal(bool GetIPv4, bool GetIPv6) {
    clear();
    ifaddrs* Raw = nullptr;
    if (getifaddrs(&Raw) != 0)
        return;
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> List(Raw, freeifaddrs);
    if (GetIPv4)
        AppendLocal(List.get(), AF_INET, *this);
    if (GetIPv6)
        AppendLocal(List.get(), AF_INET6, *this);
}

void TAdapterConfigList::Refresh() {
    FItems.clear();
    Netlink::TSocket Socket(NETLINK_ROUTE);
    const std::vector<Rtnl::TLink> Links = Rtnl::ListLinks(Socket);
    ReadIPv4(*this, Socket, Links);
    ReadIPv6(*this, Socket, Links);
}

TAdapterConfigItem& TAdapterConfigList::FindOrAdd(uint32_t Index) {
    for (const std::unique_ptr<TAdapterConfigItem>& Item : FItems)
        if (Item->Index == Index)
            return *Item;
    FItems.push_back(std::make_unique<TAdapterConfigItem>());
    FItems.back()->Index = Index;
    return *FItems.back();
}

int TAdapterConfigList::IndexOf(const TIPAddr& Addr) const {
    for (size_t I = 0; I < FItems.size(); ++I)
        if (Holds(*FItems[I], Addr))
            return static_cast<int>(I);
    return -1;
}

bool ResolveHWAddr(const TIPAddr& Addr, THWAddr& HWAddr) {
    HWAddr = ZeroHWAddr;
    Rtnl::TAddressBytes Bytes{};
    const bool IsV4 = Addr.Ver == atIPv4;
    std::memcpy(Bytes.data(), IsV4 ? static_cast<const void*>(&Addr.V4Addr) : Addr.V6Addr.Byte,
                IsV4 ? 4 : 16);
    Netlink::TSocket Socket(NETLINK_ROUTE);
    const std::optional<Rtnl::TNeighbour> Entry =
        Rtnl::ResolveNeighbour(Socket, IsV4 ? AF_INET : AF_INET6, Bytes, ResolveTimeout);
    if (!Entry || Entry->HWAddr.empty())
        return false;
    uint8_t Mac[6] = {};
    std::memcpy(Mac, Entry->HWAddr.data(), std::min(Entry->HWAddr.size(), sizeof Mac));
    HWAddr = THWAddr(Mac);
    if (IsV4)
        return Entry->State == Rtnl::nsReachable || Entry->State == Rtnl::nsPermanent;
    return Entry->State != Rtnl::nsUnreachable;
}
