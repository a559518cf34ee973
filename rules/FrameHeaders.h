#pragma once
// Where the headers of an Ethernet frame start, as far as the filter and the
// port list look: one optional 802.1Q tag, then IPv4 or IPv6 without
// following extension headers. Every offset is checked against the frame's
// length before it is read; a frame from the wire may be any length.
#include <cstddef>
#include <cstdint>

namespace FrameHeaders {

constexpr uint16_t EtherIPv4 = 0x0800;
constexpr uint16_t EtherIPv6 = 0x86DD;
constexpr uint16_t EtherARP = 0x0806;
constexpr uint16_t EtherPPPoEDiscovery = 0x8863;
constexpr uint16_t EtherPPPoESession = 0x8864;
constexpr uint8_t ProtoICMP = 1;
constexpr uint8_t ProtoTCP = 6;
constexpr uint8_t ProtoUDP = 17;
constexpr uint8_t ProtoGRE = 47;
constexpr uint8_t ProtoESP = 50;
constexpr uint8_t ProtoAH = 51;
constexpr uint8_t ProtoICMPv6 = 58;

inline uint16_t ReadBE16(const uint8_t* P) {
    return static_cast<uint16_t>(P[0] << 8 | P[1]);
}

struct TLinkHeader {
    uint16_t VlanId; // 0 when untagged
    uint16_t EtherType;
    size_t Network; // offset of the network header
};

// False when the frame is too short for its Ethernet header (and tag).
inline bool ReadLinkHeader(const uint8_t* Frame, size_t Length, TLinkHeader& Header) {
    if (Length < 14)
        return false;
    if (Frame[12] == 0x81 && Frame[13] == 0x00) {
        if (Length < 18)
            return false;
        Header = {static_cast<uint16_t>(ReadBE16(Frame + 14) & 0x0FFF), ReadBE16(Frame + 16), 18};
    } else {
        Header = {0, ReadBE16(Frame + 12), 14};
    }
    return true;
}

struct TNetworkHeader {
    uint8_t Protocol; // IPv4 protocol or IPv6 next header
    size_t Transport; // offset of the transport header
};

// IPv4 or IPv6 only; false for other EtherTypes and for a frame too short
// for the protocol field.
inline bool ReadNetworkHeader(const uint8_t* Frame, size_t Length, const TLinkHeader& Link,
                              TNetworkHeader& Header) {
    const size_t Net = Link.Network;
    if (Link.EtherType == EtherIPv4) {
        if (Length < Net + 10)
            return false;
        Header = {Frame[Net + 9], Net + 4 * static_cast<size_t>(Frame[Net] & 0x0F)};
        return true;
    }
    if (Link.EtherType == EtherIPv6) {
        if (Length < Net + 7)
            return false;
        Header = {Frame[Net + 6], Net + 40};
        return true;
    }
    return false;
}

// Source and destination ports of a TCP or UDP header; false when the four
// port bytes do not lie inside the frame.
inline bool ReadPorts(const uint8_t* Frame, size_t Length, size_t Transport, uint16_t& Source,
                      uint16_t& Destination) {
    if (Length < Transport + 4)
        return false;
    Source = ReadBE16(Frame + Transport);
    Destination = ReadBE16(Frame + Transport + 2);
    return true;
}

} // namespace FrameHeaders
