/*
 * Translates a traffic filter, its direction and the address groups into the records that the
 * diversion program looks up: one lb_filter plus lists of address and port keys. KernelFilter
 * fills both endpoints first, which appends their listed ports, then adds the address sets those
 * endpoints refer to. Sorting comes last, so the key lists are free of duplicates and independent
 * of insertion order. Keys leave here with generation 0.
 */
#include "rules/KernelFilter.h"

#include "rules/GroupList.h"
#include "rules/TrafficFilter.h"

#include <algorithm>
#include <cstring>

namespace {

uint64_t ReadBE64(const uint8_t* P) {
    uint64_t Value;
    std::memcpy(&Value, P, 8);
    return __builtin_bswap64(Value);
}

uint8_t FamilyOf(const TIPAddr& Addr) {
    return Addr.Ver == atIPv4 ? LB_FAMILY_IPV4 : LB_FAMILY_IPV6;
}

void SetNumber(const TIPAddr& Addr, __u64& Hi, __u64& Lo) {
    if (Addr.Ver == atIPv4) {
        Hi = 0;
        Lo = Swap32(Addr.V4Addr);
    } else {
        Hi = ReadBE64(Addr.V6Addr.Byte);
        Lo = ReadBE64(Addr.V6Addr.Byte + 8);
    }
}

lb_address_key AddressKey(uint32_t Set, const TIPAddr& Addr) {
    lb_address_key Key;
    // A BPF hash map compares keys byte by byte, so padding and the unused tail of an IPv4 address
    // must be zero.
    std::memset(&Key, 0, sizeof Key);
    Key.set = Set;
    Key.family = FamilyOf(Addr);
    std::memcpy(Key.addr, Addr.V6Addr.Byte, Addr.Ver == atIPv4 ? 4 : 16);
    return Key;
}

void AddSet(TKernelRuleSet& Rules, uint32_t Set, const TIPAddrList& Addresses) {
    for (const TIPAddr& Addr : Addresses)
        Rules.Addresses.push_back(AddressKey(Set, Addr));
}

bool GroupExists(const TGroupList& Groups, int32_t Index) {
    return Index >= 0 && Index < Groups.Count();
}

void SetPorts(const TFilterEndpoint& Endpoint, uint16_t Side, lb_endpoint& To,
              TKernelRuleSet& Rules) {
    const std::vector<uint16_t>& Ports = Endpoint.Ports;
    To.port_kind = Endpoint.PortKind;
    switch (Endpoint.PortKind) {
    case pkSingle:
        // With any other number of ports the flag stays 0, and port_passes then matches no port at
        // all.
        To.ports_valid = Ports.size() == 1;
        To.port_first = To.ports_valid ? Ports[0] : 0;
        break;
    case pkRange:
        To.ports_valid = Ports.size() == 2;
        To.port_first = To.ports_valid ? Ports[0] : 0;
        To.port_last = To.ports_valid ? Ports[1] : 0;
        break;
    case pkList:
        // The ports travel as separate map keys, so an empty list matches nothing.
        To.ports_valid = 1;
        for (const uint16_t Port : Ports)
            Rules.Ports.push_back(lb_port_key{0, Side, Port});
        break;
    default:
        break;
    }
}

lb_endpoint Endpoint(const TFilterEndpoint& Endpoint, uint16_t Side, const TGroupList& Groups,
                     TKernelRuleSet& Rules) {
    lb_endpoint To;
    std::memset(&To, 0, sizeof To);
    To.addr_kind = Endpoint.AddrKind;
    To.addr_family = FamilyOf(Endpoint.Addr);
    // Ends of different families cannot be compared as numbers; such a range matches no address.
    To.range_valid = Endpoint.Addr.Ver == Endpoint.AddrTo.Ver;
    std::memcpy(To.mac, Endpoint.MacAddr.Data(), sizeof To.mac);
    SetNumber(Endpoint.Addr, To.addr_hi, To.addr_lo);
    SetNumber(Endpoint.AddrTo, To.to_hi, To.to_lo);
    // Set 0 is the host's own addresses, so group 0 becomes set 1. A position without a group
    // leaves 0, which address_passes treats as no match for akGroup.
    if (Endpoint.AddrKind == akGroup && GroupExists(Groups, Endpoint.GroupIndex))
        To.set = LB_SET_GROUP + static_cast<uint32_t>(Endpoint.GroupIndex);
    SetPorts(Endpoint, Side, To, Rules);
    return To;
}

// Comparing raw bytes needs every byte of T to be set, padding included. The order is that of
// memory, not of numeric value.
template <typename T> void SortUnique(std::vector<T>& Keys) {
    const auto Less = [](const T& A, const T& B) { return std::memcmp(&A, &B, sizeof A) < 0; };
    const auto Same = [](const T& A, const T& B) { return std::memcmp(&A, &B, sizeof A) == 0; };
    std::sort(Keys.begin(), Keys.end(), Less);
    Keys.erase(std::unique(Keys.begin(), Keys.end(), Same), Keys.end());
}

} // namespace

TKernelRuleSet KernelFilter(const TTrafficFilter& Filter, TTrafficDirection Direction,
                            const TGroupList& Groups, const TIPAddrList& LocalAddresses) {
    TKernelRuleSet Rules;
    std::memset(&Rules.Filter, 0, sizeof Rules.Filter);
    lb_filter& To = Rules.Filter;
    To.enabled = 1;
    To.direction = Direction;
    To.scope = Filter.Scope;
    To.protocol = Filter.Protocol;
    To.vlan_id = Filter.VlanId;
    To.verdict_simulated[LB_INCOMING] = LB_DIVERT;
    To.verdict_simulated[LB_OUTGOING] = LB_DIVERT;
    To.source = Endpoint(Filter.Source, 0, Groups, Rules);
    To.destination = Endpoint(Filter.Destination, 1, Groups, Rules);
    bool Local = false;
    for (const lb_endpoint* Side : {&To.source, &To.destination}) {
        Local = Local || Side->addr_kind == akLocalHost;
        // Both endpoints may name the same group; its addresses are then added twice and reduced
        // to one by SortUnique.
        if (Side->set != 0)
            AddSet(Rules, Side->set,
                   Groups.GroupAddresses(static_cast<int>(Side->set - LB_SET_GROUP)));
    }
    if (Local)
        AddSet(Rules, LB_SET_LOCAL, LocalAddresses);
    SortUnique(Rules.Addresses);
    SortUnique(Rules.Ports);
    return Rules;
}
