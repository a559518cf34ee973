#include "platform/SuperFrames.h"

#include <algorithm>
#include <cstring>

namespace SuperFrames {
namespace {

constexpr uint16_t EtherTypeIpv4 = 0x0800;
constexpr uint16_t EtherTypeIpv6 = 0x86DD;
constexpr uint16_t EtherTypeVlan = 0x8100;
constexpr uint16_t EtherTypeQinQ = 0x88A8;
constexpr size_t MaxVlanTags = 2;
constexpr uint8_t ProtocolTcp = 6;
constexpr size_t Ipv6HeaderLength = 40;
constexpr size_t TcpChecksumOffset = 16;
constexpr size_t MaxIpPacket = 65535;

constexpr uint8_t TcpFin = 0x01;
constexpr uint8_t TcpSyn = 0x02;
constexpr uint8_t TcpRst = 0x04;
constexpr uint8_t TcpPsh = 0x08;
constexpr uint8_t TcpUrg = 0x20;
constexpr uint8_t TcpCwr = 0x80;

uint16_t Get16(const uint8_t* At) {
    return static_cast<uint16_t>(At[0] << 8 | At[1]);
}
// Keeps only the low 16 bits, so an IPv4 identification counted past 65535 goes on from 0.
void Put16(uint8_t* At, size_t Value) {
    At[0] = static_cast<uint8_t>(Value >> 8);
    At[1] = static_cast<uint8_t>(Value);
}
uint32_t Get32(const uint8_t* At) {
    return uint32_t{At[0]} << 24 | uint32_t{At[1]} << 16 | uint32_t{At[2]} << 8 | At[3];
}
void Put32(uint8_t* At, uint32_t Value) {
    for (int I = 3; I >= 0; --I, Value >>= 8)
        At[I] = static_cast<uint8_t>(Value);
}

// The ones' complement sum of Length bytes in the machine's byte order: the
// sum is the same in either order once it is stored the way it was read.
// Data starts at an even distance from where the checksum starts. The bulk
// goes eight bytes at a time, each carry out of the top counted again (2^64
// is 1 modulo 2^16 - 1, as 2^32 is), and then joins Sum as two 32-bit halves,
// so what Fold makes of the result is the sum of the bytes' 16-bit words.
uint64_t Add(const uint8_t* Data, size_t Length, uint64_t Sum) {
    uint64_t Wide = 0;
    uint64_t Carries = 0;
    for (; Length >= 8; Data += 8, Length -= 8) {
        uint64_t Word;
        std::memcpy(&Word, Data, sizeof Word);
        Wide += Word;
        Carries += Wide < Word;
    }
    Sum += (Wide & 0xFFFFFFFF) + (Wide >> 32) + Carries;
    for (; Length >= 4; Data += 4, Length -= 4) {
        uint32_t Word;
        std::memcpy(&Word, Data, sizeof Word);
        Sum += Word;
    }
    if (Length >= 2) {
        uint16_t Half;
        std::memcpy(&Half, Data, sizeof Half);
        Sum += Half;
        Data += 2;
        Length -= 2;
    }
    if (Length == 1) {
        const uint8_t Last[2] = {*Data, 0};
        uint16_t Half;
        std::memcpy(&Half, Last, sizeof Half);
        Sum += Half;
    }
    return Sum;
}

// Adds the carries back in until 16 bits remain. One pass may not do: 0x1FFFF gives 0xFFFF + 1 =
// 0x10000, and the second pass gives 1.
uint16_t Fold(uint64_t Sum) {
    while (Sum >> 16)
        Sum = (Sum & 0xFFFF) + (Sum >> 16);
    return static_cast<uint16_t>(Sum);
}

// The counterpart of Add: it writes in the machine's order, as Add reads. Put16 would swap the
// bytes of a checksum on a little-endian machine.
void Store(uint8_t* At, uint16_t Value) {
    std::memcpy(At, &Value, sizeof Value);
}

// Where the parts of a TCP frame begin; End is where its IP packet ends.
struct TTcpFrame {
    size_t Network = 0;
    size_t Transport = 0;
    size_t Payload = 0;
    size_t End = 0;
    bool Ipv6 = false;
};

// Accepts only unfragmented TCP directly over IPv4 or IPv6, with its headers complete and its
// packet inside Length. Parsed may be partly filled when the answer is false, so it counts only
// after true.
bool ParseTcp(const uint8_t* Frame, size_t Length, TTcpFrame& Parsed) {
    size_t Type = 12;
    // Steps over VLAN tags of four bytes each: the EtherType lies at 12 without tags, at 16 with
    // one and at 20 with two. A third tag is refused, which keeps the link header within the 22
    // bytes that MaxHeaders allows.
    for (size_t Tags = 0; Type + 2 <= Length; Type += 4, ++Tags) {
        const uint16_t EtherType = Get16(Frame + Type);
        if (EtherType != EtherTypeVlan && EtherType != EtherTypeQinQ)
            break;
        if (Tags == MaxVlanTags)
            return false;
    }
    if (Type + 2 > Length)
        return false;
    const uint16_t EtherType = Get16(Frame + Type);
    const size_t Network = Type + 2;
    const uint8_t* Ip = Frame + Network;
    Parsed.Network = Network;
    if (EtherType == EtherTypeIpv4) {
        // The mask 0x3FFF covers the more-fragments bit and the fragment offset, so a fragment is
        // refused while the don't-fragment bit may be set.
        if (Network + 20 > Length || Ip[0] >> 4 != 4 || Ip[9] != ProtocolTcp ||
            (Get16(Ip + 6) & 0x3FFF) != 0)
            return false;
        const size_t HeaderLength = static_cast<size_t>(Ip[0] & 0x0F) * 4;
        Parsed.Transport = Network + HeaderLength;
        // Taken from the IP header, not from Length, so Ethernet padding stays outside: a 40-byte
        // packet in an untagged 60-byte frame ends at 54.
        Parsed.End = Network + Get16(Ip + 2);
        Parsed.Ipv6 = false;
        if (HeaderLength < 20)
            return false;
    } else if (EtherType == EtherTypeIpv6) {
        // Byte 6 must name TCP itself, so a packet with extension headers is refused and the
        // transport header is always 40 bytes on.
        if (Network + Ipv6HeaderLength > Length || Ip[0] >> 4 != 6 || Ip[6] != ProtocolTcp)
            return false;
        Parsed.Transport = Network + Ipv6HeaderLength;
        Parsed.End = Parsed.Transport + Get16(Ip + 4);
        Parsed.Ipv6 = true;
    } else {
        return false;
    }
    // Must come before the next read, which takes the TCP header length from byte 12 of a header
    // that might otherwise lie outside the frame.
    if (Parsed.Transport + 20 > Parsed.End || Parsed.End > Length)
        return false;
    // The upper four bits count 32-bit words: 8 means a header of 32 bytes, and 4 would mean 16,
    // less than the fixed header, and is refused.
    Parsed.Payload = Parsed.Transport + static_cast<size_t>(Frame[Parsed.Transport + 12] >> 4) * 4;
    return Parsed.Payload >= Parsed.Transport + 20 && Parsed.Payload <= Parsed.End;
}

// The sum of the pseudo-header that the TCP checksum covers.
uint64_t PseudoHeader(const uint8_t* Frame, const TTcpFrame& Parsed, size_t TcpLength) {
    // IPv6 sums a 32-bit length and the protocol after its 32 address bytes; IPv4 sums a zero, the
    // protocol and a 16-bit length after its 8.
    uint8_t Rest[8] = {};
    if (Parsed.Ipv6) {
        Put32(Rest, static_cast<uint32_t>(TcpLength));
        Rest[7] = ProtocolTcp;
        return Add(Rest, sizeof Rest, Add(Frame + Parsed.Network + 8, 32, 0));
    }
    Rest[1] = ProtocolTcp;
    Put16(Rest + 2, TcpLength);
    return Add(Rest, 4, Add(Frame + Parsed.Network + 12, 8, 0));
}

void SetIpv4HeaderChecksum(uint8_t* Frame, const TTcpFrame& Parsed) {
    uint8_t* Ip = Frame + Parsed.Network;
    // The field counts as zero in its own sum. This has to run after the last change to the IP
    // header.
    Put16(Ip + 10, 0);
    Store(Ip + 10, static_cast<uint16_t>(~Fold(Add(Ip, Parsed.Transport - Parsed.Network, 0))));
}

void SetTcpChecksum(uint8_t* Frame, const TTcpFrame& Parsed) {
    // The length comes from Parsed, so Parsed.End must describe the packet in Frame and not the
    // one it was made from.
    const size_t TcpLength = Parsed.End - Parsed.Transport;
    uint8_t* Tcp = Frame + Parsed.Transport;
    Put16(Tcp + TcpChecksumOffset, 0);
    const uint64_t Sum = Add(Tcp, TcpLength, PseudoHeader(Frame, Parsed, TcpLength));
    Store(Tcp + TcpChecksumOffset, static_cast<uint16_t>(~Fold(Sum)));
}

// A sum that includes a correct checksum folds to 0xFFFF, so nothing has to be cleared or written.
// IPv6 has no header checksum to test.
bool ChecksumsHold(const uint8_t* Frame, const TTcpFrame& Parsed) {
    if (!Parsed.Ipv6 &&
        Fold(Add(Frame + Parsed.Network, Parsed.Transport - Parsed.Network, 0)) != 0xFFFF)
        return false;
    const size_t TcpLength = Parsed.End - Parsed.Transport;
    const uint64_t Sum =
        Add(Frame + Parsed.Transport, TcpLength, PseudoHeader(Frame, Parsed, TcpLength));
    return Fold(Sum) == 0xFFFF;
}

// Sets the lengths of an IP packet of Payload bytes of TCP payload.
void SetLengths(uint8_t* Frame, const TTcpFrame& Parsed, size_t Payload) {
    // IPv6 counts from behind its fixed header, IPv4 from the start of its own. With a 20-byte
    // IPv4 header, 32 bytes of TCP header and 1448 of payload, IPv4 gets 1500 and IPv6 gets 1480.
    uint8_t* Ip = Frame + Parsed.Network;
    if (Parsed.Ipv6)
        Put16(Ip + 4, Parsed.Payload - Parsed.Transport + Payload);
    else
        Put16(Ip + 2, Parsed.Payload - Parsed.Network + Payload);
}

uint8_t& TcpFlags(uint8_t* Frame, const TTcpFrame& Parsed) {
    return Frame[Parsed.Transport + 13];
}

// Whether Next may follow the frames joined so far: the same headers, the
// IPv4 identification, sequence number, flags and checksums aside.
bool SameStream(const uint8_t* First, const uint8_t* Next, const TTcpFrame& Parsed) {
    const size_t Network = Parsed.Network;
    const size_t Transport = Parsed.Transport;
    if (std::memcmp(First, Next, Network) != 0)
        return false;
    // IPv6 skips only its length in bytes 4 and 5. IPv4 skips length and identification in bytes 2
    // to 5 and the checksum in 10 and 11, but compares its options.
    if (Parsed.Ipv6) {
        if (std::memcmp(First + Network, Next + Network, 4) != 0 ||
            std::memcmp(First + Network + 6, Next + Network + 6, Ipv6HeaderLength - 6) != 0)
            return false;
    } else if (std::memcmp(First + Network, Next + Network, 2) != 0 ||
               std::memcmp(First + Network + 6, Next + Network + 6, 4) != 0 ||
               std::memcmp(First + Network + 12, Next + Network + 12, Transport - Network - 12) !=
                   0) {
        return false;
    }
    // Skips the sequence number (4 to 7), the flags (13) and the checksum (16 and 17); Join tests
    // these itself. Acknowledgement, header length, window, urgent pointer and options must match,
    // so a changed timestamp option ends a run.
    return std::memcmp(First + Transport, Next + Transport, 4) == 0 &&
           std::memcmp(First + Transport + 8, Next + Transport + 8, 5) == 0 &&
           std::memcmp(First + Transport + 14, Next + Transport + 14, 2) == 0 &&
           std::memcmp(First + Transport + 18, Next + Transport + 18,
                       Parsed.Payload - Transport - 18) == 0;
}

} // namespace

bool CompleteChecksum(uint8_t* Frame, size_t Length, size_t Start, size_t Offset) {
    // Start is tested first, because Length - Start would wrap around if Start were larger.
    if (Start > Length || Offset + 2 > Length - Start)
        return false;
    // The field is not cleared: the kernel left the pseudo-header's sum in it, and that has to
    // enter the total.
    const uint16_t Sum = static_cast<uint16_t>(~Fold(Add(Frame + Start, Length - Start, 0)));
    // In UDP a zero field means that there is no checksum; 0xFFFF is the same value in ones'
    // complement.
    Store(Frame + Start + Offset, Sum == 0 ? 0xFFFF : Sum);
    return true;
}

bool TSuperFrame::Parse(const uint8_t* Frame, size_t Length, size_t SegmentSize) {
    TTcpFrame Parsed;
    // Only the largest frame to be cut is measured, a full segment or the whole payload if that is
    // shorter. On false the members keep their earlier values.
    if (SegmentSize == 0 || !ParseTcp(Frame, Length, Parsed) || Parsed.End == Parsed.Payload ||
        Parsed.Payload + std::min(SegmentSize, Parsed.End - Parsed.Payload) > MaxEtherFrame)
        return false;
    FFrame = Frame;
    FEnd = Parsed.End;
    FNetwork = Parsed.Network;
    FTransport = Parsed.Transport;
    FPayload = Parsed.Payload;
    FSegmentSize = SegmentSize;
    FIpv6 = Parsed.Ipv6;
    // Rounds up: 3000 bytes in segments of 1400 make 3 frames, of 1400, 1400 and 200 bytes.
    FCount = (Parsed.End - Parsed.Payload + SegmentSize - 1) / SegmentSize;
    return true;
}

size_t TSuperFrame::Cut(size_t Index, uint8_t* Out) const {
    // Index must be below Count(); beyond it From passes FEnd and the subtraction below wraps. In
    // the example of 3000 bytes, Index 2 starts 2800 bytes into the payload and takes 200.
    const size_t From = FPayload + Index * FSegmentSize;
    const size_t Payload = std::min(FSegmentSize, FEnd - From);
    std::memcpy(Out, FFrame, FPayload);
    std::memcpy(Out + FPayload, FFrame + From, Payload);
    const TTcpFrame Parsed{FNetwork, FTransport, FPayload, FPayload + Payload, FIpv6};
    SetLengths(Out, Parsed, Payload);
    uint8_t* Tcp = Out + FTransport;
    // Sequence numbers wrap at 32 bits, as this unsigned addition does.
    Put32(Tcp + 4, Get32(Tcp + 4) + static_cast<uint32_t>(Index * FSegmentSize));
    uint8_t& Flags = TcpFlags(Out, Parsed);
    if (Index > 0)
        Flags &= static_cast<uint8_t>(~TcpCwr);
    if (Index + 1 < FCount)
        Flags &= static_cast<uint8_t>(~(TcpFin | TcpPsh));
    if (!FIpv6) {
        uint8_t* Ip = Out + FNetwork;
        Put16(Ip + 4, Get16(Ip + 4) + Index);
        SetIpv4HeaderChecksum(Out, Parsed);
    }
    // Comes last, since it covers the sequence number and flags changed above.
    SetTcpChecksum(Out, Parsed);
    return Parsed.End;
}

size_t Join(TIntermediateBuffer* const* Packets, size_t Count, TJoined& Joined) {
    // Set before any early return; when the first frame goes alone, Count is the only member
    // filled in.
    Joined.Count = 1;
    if (Count < 2)
        return 1;
    TTcpFrame Parsed;
    const uint8_t* First = Packets[0]->Data;
    // A frame with padding behind its IP packet is not joined, nor is one without payload, such as
    // a bare acknowledgement.
    if (!ParseTcp(First, Packets[0]->Length, Parsed) || Parsed.End != Packets[0]->Length ||
        Parsed.End == Parsed.Payload)
        return 1;
    const uint8_t FirstFlags = First[Parsed.Transport + 13];
    // A PSH or FIN would end the run at this first frame, and SYN, RST and URG are never joined.
    if ((FirstFlags & (TcpFin | TcpSyn | TcpRst | TcpPsh | TcpUrg)) != 0 ||
        !ChecksumsHold(First, Parsed))
        return 1;
    const size_t SegmentSize = Parsed.End - Parsed.Payload;
    size_t Total = SegmentSize;
    const uint32_t Sequence = Get32(First + Parsed.Transport + 4);
    uint8_t LastFlags = 0;
    size_t Taken = 1;
    for (; Taken < Count; ++Taken) {
        const TIntermediateBuffer& Next = *Packets[Taken];
        TTcpFrame NextParsed;
        // Equal payload offsets let the first frame's offsets be used to read this one, and let
        // one HeaderLength serve the whole run.
        if (!ParseTcp(Next.Data, Next.Length, NextParsed) || NextParsed.End != Next.Length ||
            NextParsed.Payload != Parsed.Payload || NextParsed.Ipv6 != Parsed.Ipv6)
            break;
        const size_t Payload = NextParsed.End - NextParsed.Payload;
        const uint8_t Flags = Next.Data[Parsed.Transport + 13];
        // Each earlier frame was full, so the expected sequence number is a plain product: from
        // 1000 with segments of 1400, the frame at Taken = 2 must start at 3800. Apart from FIN
        // and PSH, the flags must equal the first frame's without CWR, so a CWR in a later frame
        // ends the run.
        if (Payload == 0 || Payload > SegmentSize ||
            Parsed.Payload - Parsed.Network + Total + Payload > MaxIpPacket ||
            Get32(Next.Data + Parsed.Transport + 4) !=
                static_cast<uint32_t>(Sequence + SegmentSize * Taken) ||
            (Flags & ~(TcpFin | TcpPsh)) != (FirstFlags & ~TcpCwr) ||
            !SameStream(First, Next.Data, Parsed) || !ChecksumsHold(Next.Data, NextParsed))
            break;
        Total += Payload;
        LastFlags = Flags;
        // A short frame, or one with FIN or PSH, is still taken but has to be the last, because
        // cutting gives only the last frame a short payload and these flags.
        if (Payload < SegmentSize || (Flags & (TcpFin | TcpPsh)) != 0) {
            ++Taken;
            break;
        }
    }
    if (Taken == 1)
        return 1;
    std::memcpy(Joined.Headers, First, Parsed.Payload);
    Joined.HeaderLength = Parsed.Payload;
    Joined.Count = Taken;
    const TTcpFrame Whole{Parsed.Network, Parsed.Transport, Parsed.Payload, Parsed.Payload + Total,
                          Parsed.Ipv6};
    // The lengths go in before the IPv4 header checksum, which covers them.
    SetLengths(Joined.Headers, Whole, Total);
    if (!Parsed.Ipv6)
        SetIpv4HeaderChecksum(Joined.Headers, Whole);
    // The copied headers already hold the first frame's CWR; FIN and PSH come from the last.
    TcpFlags(Joined.Headers, Whole) |= static_cast<uint8_t>(LastFlags & (TcpFin | TcpPsh));
    // A device that cuts the super-frame starts each frame's checksum from the
    // pseudo-header's sum, uncomplemented.
    const size_t TcpLength = Whole.End - Whole.Transport;
    // CompleteChecksum expects the same form: run from ChecksumStart over headers and payload, it
    // would give the finished checksum.
    Store(Joined.Headers + Whole.Transport + TcpChecksumOffset,
          Fold(PseudoHeader(Joined.Headers, Whole, TcpLength)));
    Joined.Virtio = TVirtioHeader{};
    Joined.Virtio.Flags = VirtioNeedsChecksum;
    // The ECN bit tells whoever cuts the super-frame that CWR is set and belongs to the first
    // segment only.
    Joined.Virtio.GsoType = static_cast<uint8_t>((Parsed.Ipv6 ? VirtioGsoTcpV6 : VirtioGsoTcpV4) |
                                                 ((FirstFlags & TcpCwr) != 0 ? VirtioGsoEcn : 0));
    Joined.Virtio.HeaderLength = static_cast<uint16_t>(Parsed.Payload);
    Joined.Virtio.SegmentSize = static_cast<uint16_t>(SegmentSize);
    Joined.Virtio.ChecksumStart = static_cast<uint16_t>(Parsed.Transport);
    Joined.Virtio.ChecksumOffset = TcpChecksumOffset;
    return Taken;
}

} // namespace SuperFrames
