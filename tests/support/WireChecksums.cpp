/*
 * Verifies the IPv4 and TCP checksums of a raw Ethernet frame by summing the bytes again. The walk
 * over the link header yields the offset of the IP header, which gives the segment's bounds and
 * the pseudo-header; that sum then seeds the one over the TCP segment. Totals stay unfolded until
 * the last step, so sums can be chained as long as each part before the last has an even length.
 */
#include "tests/support/WireChecksums.h"

namespace WireChecksums {
namespace {

uint32_t Word(const uint8_t* At) {
    return uint32_t{At[0]} << 8 | At[1];
}

// Data summed together with its own correct checksum field folds to 0xFFFF, whose complement is 0.
bool Holds(uint32_t Total) {
    return Checksum(Total) == 0;
}

} // namespace

uint32_t Sum(const uint8_t* Data, size_t Length, uint32_t Total) {
    for (size_t I = 0; I + 1 < Length; I += 2)
        Total += Word(Data + I);
    if (Length % 2 == 1)
        Total += uint32_t{Data[Length - 1]} << 8;
    return Total;
}

uint16_t Checksum(uint32_t Total) {
    // One fold can carry again: 0x1FFFF becomes 0x10000 and only then 1.
    while (Total >> 16)
        Total = (Total & 0xFFFF) + (Total >> 16);
    return static_cast<uint16_t>(~Total);
}

size_t TcpNetworkOffset(const uint8_t* Frame, size_t Length) {
    size_t Type = 12;
    while (Type + 2 <= Length && (Word(Frame + Type) == 0x8100 || Word(Frame + Type) == 0x88A8))
        Type += 4;
    if (Type + 2 > Length)
        return 0;
    const size_t Network = Type + 2;
    const uint32_t EtherType = Word(Frame + Type);
    if (EtherType == 0x0800 && Network + 20 <= Length && Frame[Network + 9] == 6)
        return Network;
    if (EtherType == 0x86DD && Network + 40 <= Length && Frame[Network + 6] == 6)
        return Network;
    return 0;
}

bool TcpChecksumsHold(const uint8_t* Frame, size_t Length) {
    const size_t Network = TcpNetworkOffset(Frame, Length);
    if (Network == 0)
        return false;
    const uint8_t* Ip = Frame + Network;
    uint32_t Pseudo = 6;
    size_t Transport, End;
    if (Word(Frame + Network - 2) == 0x0800) {
        const size_t HeaderLength = size_t{Ip[0] & 0x0Fu} * 4u;
        Transport = Network + HeaderLength;
        // The end comes from the IP total length, not the frame's, so Ethernet padding stays out
        // of the TCP sum.
        End = Network + Word(Ip + 2);
        if (End > Length || Transport + 20 > End || !Holds(Sum(Ip, HeaderLength)))
            return false;
        Pseudo = Sum(Ip + 12, 8, Pseudo);
    } else {
        Transport = Network + 40;
        End = Transport + Word(Ip + 4);
        if (End > Length || Transport + 20 > End)
            return false;
        Pseudo = Sum(Ip + 8, 32, Pseudo);
    }
    const size_t TcpLength = End - Transport;
    Pseudo += static_cast<uint32_t>(TcpLength >> 16) + static_cast<uint32_t>(TcpLength & 0xFFFF);
    return Holds(Sum(Frame + Transport, TcpLength, Pseudo));
}

} // namespace WireChecksums
