#pragma once
// Checks a TCP frame's checksums the slow way, word by word as RFC 1071 has
// it, to judge frames that the program cut or joined with its own sums.
#include <cstddef>
#include <cstdint>

namespace WireChecksums {

// The ones' complement sum of Length bytes taken as big-endian words (an odd
// last byte as the high half of one), added to Total, not yet folded.
uint32_t Sum(const uint8_t* Data, size_t Length, uint32_t Total = 0);
// The checksum field for a sum: folded to 16 bits, complemented.
uint16_t Checksum(uint32_t Total);

// Where the IP header starts (past Ethernet and up to two VLAN tags), 0 for
// a frame that carries no IPv4 or IPv6 TCP segment.
size_t TcpNetworkOffset(const uint8_t* Frame, size_t Length);

// Whether the IPv4 header's checksum and the TCP checksum of a TCP frame
// hold; false for any other frame.
bool TcpChecksumsHold(const uint8_t* Frame, size_t Length);

} // namespace WireChecksums
