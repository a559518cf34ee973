#pragma once
// The header that a tap made with IFF_VNET_HDR puts before every frame it
// hands over and expects before every frame it takes: the layout of struct
// virtio_net_hdr in <linux/virtio_net.h> (which C++ cannot include, for a
// member named "class"), in the host's byte order.
#include <cstdint>

struct TVirtioHeader {
    uint8_t Flags;
    uint8_t GsoType;
    // Length of the headers, a hint; payload bytes per frame to cut;
    // where the checksum left to fill in starts, and where it goes from there.
    uint16_t HeaderLength;
    uint16_t SegmentSize;
    uint16_t ChecksumStart;
    uint16_t ChecksumOffset;
};
static_assert(sizeof(TVirtioHeader) == 10);

constexpr uint8_t VirtioNeedsChecksum = 1;

constexpr uint8_t VirtioGsoNone = 0;
constexpr uint8_t VirtioGsoTcpV4 = 1;
constexpr uint8_t VirtioGsoTcpV6 = 4;
constexpr uint8_t VirtioGsoEcn = 0x80;
