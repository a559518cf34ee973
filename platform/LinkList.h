#pragma once
// The network interfaces of the calling thread's network namespace, read in one
// rtnetlink dump, with what the packet driver needs to know of each.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace LinkList {

struct TLinkInfo {
    int Index = 0;
    std::string Name;
    uint16_t Type = 0;  // ARPHRD_...
    uint32_t Flags = 0; // IFF_...
    std::array<uint8_t, 6> Address{};
    uint32_t Mtu = 0;
    std::string Alias;
    std::string Kind; // the link type's driver kind ("veth", "tun", ...), if any
};

// Empty when the kernel cannot be asked.
std::vector<TLinkInfo> Read();

} // namespace LinkList
