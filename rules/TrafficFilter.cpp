/*
 * Decides whether a frame matches a filter, working up from the link header and giving up at the
 * first test that fails. MatchesFilter checks the VLAN and the protocol, and a filter without an
 * IP protocol ends there. For the others ReadSides gathers the address, MAC and port of both
 * sides, and SidesPass holds them against the two endpoints, once more with the sides exchanged
 * when both directions count. Filter.Scope plays no part in the match.
 */
#include "rules/TrafficFilter.h"

#include "rules/FrameHeaders.h"
#include "rules/GroupList.h"
#include "rules/LocalAddresses.h"

#include <algorithm>
#include <cstring>

using namespace FrameHeaders;

bool IsIPv4Protocol(TFilterProtocol Protocol) {
    // Relies on the IPv4 values standing together in the enum, from 1 to 7; a new one has to go
    // between these two ends.
    return Protocol >= fpIPv4TCP && Protocol <= fpIPv4Any;
}

bool IsIPv6Protocol(TFilterProtocol Protocol) {
    return Protocol >= fpIPv6TCP && Protocol <= fpIPv6Any;
}

// For protocols that give false here, the port criteria of both endpoints are left out of the
// match.
bool IsPortProtocol(TFilterProtocol Protocol) {
    switch (Protocol) {
    case fpIPv4TCP:
    case fpIPv4UDP:
    case fpIPv4TCPUDP:
    case fpIPv6TCP:
    case fpIPv6UDP:
    case fpIPv6TCPUDP:
        return true;
    default:
        return false;
    }
}

void ResetFilter(TTrafficFilter& Filter) {
    Filter.Scope = fsEverything;
    Filter.Protocol = fpAny;
    for (TFilterEndpoint* Endpoint : {&Filter.Source, &Filter.Destination}) {
        Endpoint->Addr.Clear();
        Endpoint->AddrTo.Clear();
        Endpoint->AddrKind = akAnyIP;
        Endpoint->MacAddr = ZeroHWAddr;
        Endpoint->GroupIndex = -1;
        Endpoint->Ports.clear();
        Endpoint->PortKind = pkAny;
    }
}

bool IsLocalAddress(const TLocalAddresses& LocalAddresses, const TIPAddr& Addr) {
    // The broadcast test comes first and answers without taking the lock of the address list.
    return Addr.IsBroadcast() || LocalAddresses.Contains(Addr);
}

bool GroupContains(const TGroupList& Groups, int32_t GroupIndex, const TIPAddr& Addr) {
    return Groups.Contains(GroupIndex, Addr);
}

namespace {

constexpr uint64_t Bit(uint8_t Protocol) {
    // A shift by 64 or more is undefined, so a number taken from a frame must be checked before it
    // gets here.
    return uint64_t{1} << Protocol;
}

// For each filter protocol, the transport protocols it takes, as bits of the
// protocol numbers (all of them below 64); the family is checked apart.
constexpr uint64_t TransportMask[] = {
    ~uint64_t{0},                      // fpAny
    Bit(ProtoTCP),                     // fpIPv4TCP
    Bit(ProtoUDP),                     // fpIPv4UDP
    Bit(ProtoTCP) | Bit(ProtoUDP),     // fpIPv4TCPUDP
    Bit(ProtoAH) | Bit(ProtoESP),      // fpIPv4AHESP
    Bit(ProtoGRE),                     // fpIPv4GRE
    Bit(ProtoICMP),                    // fpIPv4ICMP
    ~uint64_t{0},                      // fpIPv4Any
    Bit(ProtoTCP),                     // fpIPv6TCP
    Bit(ProtoUDP),                     // fpIPv6UDP
    Bit(ProtoTCP) | Bit(ProtoUDP),     // fpIPv6TCPUDP
    Bit(ProtoAH) | Bit(ProtoESP),      // fpIPv6AHESP
    Bit(ProtoGRE),                     // fpIPv6GRE
    Bit(ProtoICMPv6) | Bit(ProtoICMP), // fpIPv6ICMP
    ~uint64_t{0},                      // fpIPv6Any
};

// The protocol field of a network header against an IP filter protocol.
bool TransportPasses(TFilterProtocol Protocol, uint8_t Field) {
    // The Any kinds have to return before the bound below, which would refuse numbers from 64 up,
    // such as 132 for SCTP.
    if (Protocol == fpIPv4Any || Protocol == fpIPv6Any)
        return true;
    // The filter protocol is the index, so TransportMask must keep the order of the enum. TCP is
    // number 6, so fpIPv4TCP holds only bit 6 and a UDP frame, number 17, finds its bit clear.
    return Field < 64 && (TransportMask[Protocol] & Bit(Field)) != 0;
}

// Network is null when the network header could not be read. IP filters then fail, while ARP and
// PPPoE filters go by the EtherType alone.
bool ProtocolPasses(TFilterProtocol Protocol, uint16_t EtherType, const TNetworkHeader* Network) {
    switch (EtherType) {
    case EtherIPv4:
        // The family test also keeps fpPPPoE and fpARP away from TransportPasses, as TransportMask
        // has no entries for them.
        return IsIPv4Protocol(Protocol) && Network && TransportPasses(Protocol, Network->Protocol);
    case EtherIPv6:
        return IsIPv6Protocol(Protocol) && Network && TransportPasses(Protocol, Network->Protocol);
    case EtherARP:
        return Protocol == fpARP;
    case EtherPPPoEDiscovery:
    case EtherPPPoESession:
        return Protocol == fpPPPoE;
    default:
        return false;
    }
}

// An address as the unsigned number it spells: IPv4 in Lo, IPv6 across both.
// Equality and ranges then need no byte-wise comparison.
struct TAddrKey {
    uint64_t Hi, Lo;
    bool operator==(const TAddrKey&) const = default;
    bool operator<=(const TAddrKey& Other) const {
        return Hi < Other.Hi || (Hi == Other.Hi && Lo <= Other.Lo);
    }
};

inline uint64_t ReadBE64(const uint8_t* P) {
    uint64_t Value;
    // Copied because an address in a frame need not be aligned for a 64-bit read. The swap gives
    // the spelled number on a little-endian host.
    std::memcpy(&Value, P, 8);
    return __builtin_bswap64(Value);
}

inline uint32_t ReadBE32(const uint8_t* P) {
    uint32_t Value;
    std::memcpy(&Value, P, 4);
    return __builtin_bswap32(Value);
}

inline TAddrKey KeyOf(TAddrType Ver, const uint8_t* Bytes) {
    // The IPv4 bytes 1, 2, 3, 4 give Hi 0 and Lo 0x01020304. An IPv6 address ending in the same
    // bytes after twelve zeros gets an equal key, so callers compare the family as well.
    return Ver == atIPv4 ? TAddrKey{0, ReadBE32(Bytes)}
                         : TAddrKey{ReadBE64(Bytes), ReadBE64(Bytes + 8)};
}

inline TAddrKey KeyOf(const TIPAddr& Addr) {
    // Must yield the same number as ReadBE32 does for the bytes in a frame, or equal addresses
    // would differ.
    return Addr.Ver == atIPv4 ? TAddrKey{0, Swap32(Addr.V4Addr)} : KeyOf(atIPv6, Addr.V6Addr.Byte);
}

// One side of the frame: its IP address (in place and as a number), its MAC
// and its port.
struct TSide {
    const uint8_t* Addr;
    TAddrKey Key;
    const uint8_t* Mac;
    uint16_t Port;
};

TIPAddr ToIPAddr(TAddrType Ver, const uint8_t* Bytes) {
    TIPAddr Addr;
    Addr.Ver = Ver;
    // ReadSides vouches for only 20 bytes of an IPv4 header. The destination starts at byte 16 of
    // it, so copying 16 bytes could run past the frame.
    std::memcpy(Addr.V6Addr.Byte, Bytes, Ver == atIPv4 ? 4 : 16);
    return Addr;
}

inline bool AddressPasses(const TFilterEndpoint& Endpoint, const TFilterContext& Context,
                          TAddrType Ver, const TSide& Side) {
    switch (Endpoint.AddrKind) {
    case akLocalHost:
        return IsLocalAddress(Context.LocalAddresses, ToIPAddr(Ver, Side.Addr));
    case akSingleIP:
        return Endpoint.Addr.Ver == Ver && KeyOf(Endpoint.Addr) == Side.Key;
    case akIPRange:
        // Both ends belong to the range, and one whose lower end is above its upper end matches
        // nothing. The families of both ends are checked because keys do not carry them.
        return Endpoint.Addr.Ver == Ver && Endpoint.AddrTo.Ver == Ver &&
               KeyOf(Endpoint.Addr) <= Side.Key && Side.Key <= KeyOf(Endpoint.AddrTo);
    case akAnyIP:
        return true;
    case akMAC:
        return std::memcmp(Side.Mac, Endpoint.MacAddr.Data(), 6) == 0;
    case akGroup:
        return GroupContains(Context.Groups, Endpoint.GroupIndex, ToIPAddr(Ver, Side.Addr));
    }
    return false;
}

// A port list that does not fit its kind matches nothing.
inline bool PortPasses(const TFilterEndpoint& Endpoint, uint16_t Port) {
    const std::vector<uint16_t>& Ports = Endpoint.Ports;
    switch (Endpoint.PortKind) {
    case pkAny:
        return true;
    case pkSingle:
        // The size test guards the index: an empty list must not reach Ports[0].
        return Ports.size() == 1 && Port == Ports[0];
    case pkRange:
        return Ports.size() == 2 && Ports[0] <= Port && Port <= Ports[1];
    case pkList:
        return std::find(Ports.begin(), Ports.end(), Port) != Ports.end();
    }
    return false;
}

inline bool SidesPass(const TTrafficFilter& Filter, const TFilterContext& Context, TAddrType Ver,
                      const TSide& From, const TSide& To, bool WithPorts) {
    return AddressPasses(Filter.Source, Context, Ver, From) &&
           AddressPasses(Filter.Destination, Context, Ver, To) &&
           (!WithPorts ||
            (PortPasses(Filter.Source, From.Port) && PortPasses(Filter.Destination, To.Port)));
}

// Locates both sides' addresses and, for port protocols, reads the ports;
// false when the frame is too short for them.
bool ReadSides(TFilterProtocol Protocol, const uint8_t* Frame, size_t Length,
               const TLinkHeader& Link, const TNetworkHeader& Network, TSide& Source,
               TSide& Destination) {
    const size_t Net = Link.Network;
    // An Ethernet frame begins with the destination MAC, and the source MAC follows 6 bytes later.
    Source = {nullptr, {}, Frame + 6, 0};
    Destination = {nullptr, {}, Frame, 0};
    if (IsIPv4Protocol(Protocol)) {
        // The fixed part of an IPv4 header is 20 bytes and ends with the two addresses, at offsets
        // 12 and 16; options come after them.
        if (Length < Net + 20)
            return false;
        Source.Addr = Frame + Net + 12;
        Destination.Addr = Frame + Net + 16;
        Source.Key = KeyOf(atIPv4, Source.Addr);
        Destination.Key = KeyOf(atIPv4, Destination.Addr);
    } else {
        // Any protocol that is not IPv4 is taken as IPv6 here, so only IP filters may come this
        // far. The fixed header is 40 bytes, with the addresses at 8 and 24.
        if (Length < Net + 40)
            return false;
        Source.Addr = Frame + Net + 8;
        Destination.Addr = Frame + Net + 24;
        Source.Key = KeyOf(atIPv6, Source.Addr);
        Destination.Key = KeyOf(atIPv6, Destination.Addr);
    }
    // Without port protocols both ports stay 0, and SidesPass must be called with WithPorts false.
    return !IsPortProtocol(Protocol) ||
           ReadPorts(Frame, Length, Network.Transport, Source.Port, Destination.Port);
}

} // namespace

bool MatchesFilter(const TTrafficFilter& Filter, const TFilterContext& Context,
                   const uint8_t* Frame, size_t Length, TTrafficDirection Direction) {
    TLinkHeader Link;
    if (!ReadLinkHeader(Frame, Length, Link))
        return false;
    // A filter VlanId of 0 accepts tagged and untagged frames alike.
    if (Filter.VlanId != 0 && Filter.VlanId != Link.VlanId)
        return false;
    TNetworkHeader Network{};
    // A failure is not final yet, since filters for any protocol, ARP or PPPoE can do without this
    // header.
    const bool HasNetwork = ReadNetworkHeader(Frame, Length, Link, Network);
    if (Filter.Protocol != fpAny &&
        !ProtocolPasses(Filter.Protocol, Link.EtherType, HasNetwork ? &Network : nullptr))
        return false;
    // For fpAny, fpPPPoE and fpARP the endpoints, MAC addresses included, and the direction are
    // not consulted.
    if (!IsIPv4Protocol(Filter.Protocol) && !IsIPv6Protocol(Filter.Protocol))
        return true;

    // An IP filter gets here only with a network header that was read, because ProtocolPasses
    // refuses it otherwise.
    TSide Source, Destination;
    if (!ReadSides(Filter.Protocol, Frame, Length, Link, Network, Source, Destination))
        return false;
    const TAddrType Ver = IsIPv4Protocol(Filter.Protocol) ? atIPv4 : atIPv6;
    const bool WithPorts = IsPortProtocol(Filter.Protocol);
    if (SidesPass(Filter, Context, Ver, Source, Destination, WithPorts))
        return true;
    // The second try lets replies match: with destination port 443 in the filter, a frame coming
    // from port 443 passes here.
    return Direction == tdBoth && SidesPass(Filter, Context, Ver, Destination, Source, WithPorts);
}
