/*
 * Turns a TFrameSpec into bytes by growing one vector from the Ethernet header upward, with each
 * header's offset taken from the size reached so far. Addresses, ports, types and the version
 * bytes are filled in, while IP lengths and checksums stay zero. For IPv4 and IPv6 alike the last
 * 20 bytes begin with the ports, whatever Protocol says.
 */
#pragma once
// Hand-built Ethernet frames for the rule tests: optional 802.1Q tag, IPv4 or
// IPv6 with a transport protocol and ports, or a bare EtherType.
#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <vector>

struct TFrameSpec {
    uint16_t EtherType = 0x0800;
    int Vlan = -1; // -1: untagged
    uint8_t Protocol = 6;
    // Both addresses must be text of the family EtherType selects, so a spec for 0x86DD has to
    // replace these IPv4 defaults.
    const char* Source = "10.0.0.1";
    const char* Destination = "10.0.0.2";
    uint16_t SourcePort = 1000;
    uint16_t DestinationPort = 2000;
    uint8_t SourceMac[6] = {0x02, 0, 0, 0, 0, 0x01};
    uint8_t DestinationMac[6] = {0x02, 0, 0, 0, 0, 0x02};
};

inline std::vector<uint8_t> BuildFrame(const TFrameSpec& Spec) {
    std::vector<uint8_t> F(14, 0);
    std::memcpy(F.data(), Spec.DestinationMac, 6);
    std::memcpy(F.data() + 6, Spec.SourceMac, 6);
    size_t TypeAt = 12;
    if (Spec.Vlan >= 0) {
        F[12] = 0x81;
        F[13] = 0x00;
        // The three priority bits, all set, share this byte with the upper four bits of the ID:
        // Vlan 0x123 gives 0xE1 0x23. An ID above 4095 would not fit those four bits.
        F.push_back(static_cast<uint8_t>(0xE0 | (Spec.Vlan >> 8)));
        F.push_back(static_cast<uint8_t>(Spec.Vlan));
        F.push_back(0);
        F.push_back(0);
        TypeAt = 16;
    }
    F[TypeAt] = static_cast<uint8_t>(Spec.EtherType >> 8);
    F[TypeAt + 1] = static_cast<uint8_t>(Spec.EtherType);
    const size_t Net = F.size();
    if (Spec.EtherType == 0x0800) {
        F.resize(Net + 20);
        F[Net] = 0x45;
        F[Net + 9] = Spec.Protocol;
        inet_pton(AF_INET, Spec.Source, F.data() + Net + 12);
        inet_pton(AF_INET, Spec.Destination, F.data() + Net + 16);
    } else if (Spec.EtherType == 0x86DD) {
        F.resize(Net + 40);
        F[Net] = 0x60;
        F[Net + 6] = Spec.Protocol;
        inet_pton(AF_INET6, Spec.Source, F.data() + Net + 8);
        inet_pton(AF_INET6, Spec.Destination, F.data() + Net + 24);
    } else {
        F.resize(Net + 28);
        return F;
    }
    const size_t Transport = F.size();
    F.resize(Transport + 20);
    F[Transport] = static_cast<uint8_t>(Spec.SourcePort >> 8);
    F[Transport + 1] = static_cast<uint8_t>(Spec.SourcePort);
    F[Transport + 2] = static_cast<uint8_t>(Spec.DestinationPort >> 8);
    F[Transport + 3] = static_cast<uint8_t>(Spec.DestinationPort);
    return F;
}
