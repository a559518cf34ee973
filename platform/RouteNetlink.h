#pragma once
// The links, addresses and default gateways of the current network namespace,
// read through rtnetlink as plain records. A failed read gives an empty list;
// nothing here throws. Addresses are kept in 16 bytes in network order, an
// IPv4 address in the first four.
#include "platform/Netlink.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Rtnl {

using TAddressBytes = std::array<uint8_t, 16>;

struct TLink {
    uint32_t Index = 0;
    std::string Name;
    uint16_t Type = 0;  // ARPHRD_...
    uint32_t Flags = 0; // IFF_...
    std::vector<uint8_t> HWAddr;
    uint32_t Mtu = 0;
    // The friendly name (IFLA_IFALIAS); empty when none is set.
    std::string Alias;
    // The link type's driver kind ("veth", "tun", ...); empty for a device
    // that has none, such as a physical adapter.
    std::string Kind;
    bool Loopback = false;
    // Operationally up. A driver that never reports its operational state
    // counts as up while administratively up, as the kernel documents.
    bool Up = false;
};

struct TAddress {
    uint32_t Index = 0;
    TAddressBytes Addr{};
    uint8_t PrefixLength = 0;
    bool LinkScope = false;
};

// One next hop of a default route of the main table.
struct TGateway {
    uint32_t Index = 0;
    TAddressBytes Addr{};
};

// Links by interface index; empty when the kernel cannot be asked.
std::vector<TLink> ListLinks(Netlink::TSocket& Socket);
// Unicast addresses of one family (AF_INET or AF_INET6) of every link, link
// by link, in the kernel's order within each link.
std::vector<TAddress> ListAddresses(Netlink::TSocket& Socket, int Family);
// The gateways of the default routes of one family in the main table.
std::vector<TGateway> ListDefaultGateways(Netlink::TSocket& Socket, int Family);

// Removes the link with this index; 0 or the kernel's errno.
int DeleteLink(Netlink::TSocket& Socket, uint32_t Index);

} // namespace Rtnl
