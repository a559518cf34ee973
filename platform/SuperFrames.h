#pragma once
// The driver's taps carry a virtio header, so the kernel hands over TCP
// super-frames (one set of headers before up to 64 KB of payload) and frames
// whose checksum it left for a device to fill in, and takes super-frames back.
// The program works on frames as the wire carries them: a super-frame is cut
// into wire frames on its way in, and a run of wire frames of one stream is
// joined into one super-frame on its way out, which spares the kernel the
// work per frame on both sides of the program. Frames cut here carry complete
// checksums, and frames are joined only when every checksum of theirs holds,
// so a frame the simulation corrupted is never joined and vouched for.
#include "platform/PacketDriver.h"
#include "platform/VirtioHeader.h"

#include <cstddef>
#include <cstdint>

namespace SuperFrames {

// Room for the headers of any frame joined or cut here: Ethernet with two
// VLAN tags, IPv4 with options or IPv6, TCP with options.
constexpr size_t MaxHeaders = 22 + 60 + 60;

// Fills in the checksum that the kernel left to a device: the ones'
// complement sum from Start to the end of the frame, stored at Start + Offset.
// False when that place lies outside the frame.
bool CompleteChecksum(uint8_t* Frame, size_t Length, size_t Start, size_t Offset);

// A TCP super-frame as a tap hands it over, cut into wire frames of at most
// SegmentSize bytes of payload, as the kernel would have cut it: sequence
// numbers and IPv4 identifications counted on, CWR in the first frame only,
// PSH and FIN in the last only. Keeps a pointer to the frame.
class TSuperFrame {
public:
    // False when Frame is no TCP super-frame that can be cut this way.
    bool Parse(const uint8_t* Frame, size_t Length, size_t SegmentSize);
    size_t Count() const { return FCount; }
    // Writes frame Index, with complete checksums, to Out (room for
    // MaxEtherFrame bytes) and answers its length.
    size_t Cut(size_t Index, uint8_t* Out) const;

private:
    const uint8_t* FFrame = nullptr;
    size_t FEnd = 0;
    size_t FNetwork = 0;
    size_t FTransport = 0;
    size_t FPayload = 0;
    size_t FSegmentSize = 0;
    size_t FCount = 0;
    bool FIpv6 = false;
};

// The headers of a super-frame joined from frames[0, Count) of a request.
struct TJoined {
    TVirtioHeader Virtio;
    uint8_t Headers[MaxHeaders];
    size_t HeaderLength;
    size_t Count;
};

// How many frames from the first join into one super-frame, with the
// headers it carries; 1 when the first goes alone. Joined are consecutive
// segments of one TCP stream with identical headers and options, each with
// valid checksums, all but the last of the first one's payload size, no
// more than fit one IP packet.
size_t Join(TIntermediateBuffer* const* Packets, size_t Count, TJoined& Joined);

// The payload of a frame that Join took, past Joined.HeaderLength.
inline const uint8_t* JoinedPayload(const TIntermediateBuffer& Packet, const TJoined& Joined) {
    return Packet.Data + Joined.HeaderLength;
}

} // namespace SuperFrames
