/*
 * Builds large TCP frames byte by byte, has TSuperFrame cut them into wire-sized frames, and has
 * Join put runs of those frames together again. A TStream describes the headers, Layout turns it
 * into offsets, BuildFrame writes the bytes and SetChecksums finishes them. The round trip ends by
 * comparing the rebuilt frame with the one it started from; the other Join tests check how long a
 * run gets when one frame of three is altered or the size limit is reached. The last tests cover
 * refused input and CompleteChecksum.
 */
#include "platform/SuperFrames.h"

#include "tests/support/WireChecksums.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

constexpr uint8_t Fin = 0x01, Syn = 0x02, Psh = 0x08, Ack = 0x10, Cwr = 0x80;
// A TCP timestamp option with its two no-ops, as Linux sends it.
const TBytes Timestamps = {1, 1, 8, 10, 0, 0, 1, 0, 0, 0, 2, 0};

struct TStream {
    bool Ipv6 = false;
    int Vlans = 0;
    // The length must be a multiple of 4, since the TCP header counts its own length in 32-bit
    // words; Timestamps with its 12 bytes fits.
    TBytes Options;
    uint8_t Flags = Ack;
};

void Put16(uint8_t* At, size_t Value) {
    At[0] = static_cast<uint8_t>(Value >> 8);
    At[1] = static_cast<uint8_t>(Value);
}

using WireChecksums::Checksum;
using WireChecksums::Sum;

// Where the IP and TCP headers and the payload of a frame of Stream start.
struct TLayout {
    size_t Network, Transport, Payload;
};

// Each VLAN tag moves everything after it by 4 bytes. An IPv4 stream with two tags and Timestamps
// gives Network 14 + 8 = 22, Transport 42 and Payload 42 + 20 + 12 = 74.
TLayout Layout(const TStream& Stream) {
    const size_t Network = 14 + 4 * static_cast<size_t>(Stream.Vlans);
    const size_t Transport = Network + (Stream.Ipv6 ? 40 : 20);
    return {Network, Transport, Transport + 20 + Stream.Options.size()};
}

// Fills in both checksums of a frame the slow way.
void SetChecksums(TBytes& Frame, const TStream& Stream) {
    const TLayout At = Layout(Stream);
    uint8_t* Ip = Frame.data() + At.Network;
    // The pseudo-header's protocol number 6 and TCP length come first; the addresses are added
    // below, 32 bytes in IPv6 and 8 in IPv4, and the result is the starting value for the TCP sum.
    uint32_t Pseudo = 6 + static_cast<uint32_t>(Frame.size() - At.Transport);
    if (Stream.Ipv6) {
        Pseudo = Sum(Ip + 8, 32, Pseudo);
    } else {
        // The field lies inside the bytes being summed, so it must be zero first.
        Put16(Ip + 10, 0);
        Put16(Ip + 10, Checksum(Sum(Ip, 20)));
        Pseudo = Sum(Ip + 12, 8, Pseudo);
    }
    uint8_t* Tcp = Frame.data() + At.Transport;
    Put16(Tcp + 16, 0);
    Put16(Tcp + 16, Checksum(Sum(Tcp, Frame.size() - At.Transport, Pseudo)));
}

// Put16 keeps only 16 bits, so an IPv4 packet of more than 65535 bytes would carry a wrong length.
// SetChecksums comes last because it sums everything written before.
TBytes BuildFrame(const TStream& Stream, uint32_t Sequence, const TBytes& Payload) {
    const TLayout At = Layout(Stream);
    TBytes Frame(At.Payload + Payload.size(), 0);
    uint8_t* F = Frame.data();
    for (int I = 0; I < 12; ++I)
        F[I] = static_cast<uint8_t>(0x10 + I);
    for (size_t Tag = 0; Tag < static_cast<size_t>(Stream.Vlans); ++Tag) {
        Put16(F + 12 + 4 * Tag, Tag == 0 && Stream.Vlans == 2 ? 0x88A8 : 0x8100);
        Put16(F + 14 + 4 * Tag, 100 + Tag);
    }
    uint8_t* Ip = F + At.Network;
    Put16(Ip - 2, Stream.Ipv6 ? 0x86DD : 0x0800);
    if (Stream.Ipv6) {
        Ip[0] = 0x60;
        Put16(Ip + 4, Frame.size() - At.Transport);
        Ip[6] = 6;
        Ip[7] = 64;
        for (int I = 0; I < 32; ++I)
            Ip[8 + I] = static_cast<uint8_t>(0xA0 + I);
    } else {
        Ip[0] = 0x45;
        Put16(Ip + 2, Frame.size() - At.Network);
        // Cut frames are expected to count up from this identification, which the round-trip test
        // checks by its low byte 0x34.
        Put16(Ip + 4, 0x1234);
        Ip[6] = 0x40;
        Ip[8] = 64;
        Ip[9] = 6;
        const uint8_t Addresses[] = {10, 1, 2, 3, 10, 4, 5, 6};
        std::copy(std::begin(Addresses), std::end(Addresses), Ip + 12);
    }
    uint8_t* Tcp = F + At.Transport;
    Put16(Tcp, 40000);
    Put16(Tcp + 2, 5201);
    for (int I = 0; I < 4; ++I)
        Tcp[4 + I] = static_cast<uint8_t>(Sequence >> (24 - 8 * I));
    Tcp[11] = 7;
    Tcp[12] = static_cast<uint8_t>((20 + Stream.Options.size()) / 4 << 4);
    Tcp[13] = Stream.Flags;
    Put16(Tcp + 14, 502);
    std::copy(Stream.Options.begin(), Stream.Options.end(), Tcp + 20);
    std::copy(Payload.begin(), Payload.end(), F + At.Payload);
    SetChecksums(Frame, Stream);
    return Frame;
}

// The I / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256
// is 1792 + 1 cut to 8 bits, which is 1. Without it, data taken from an offset wrong by 256 would
// compare equal.
TBytes PayloadOf(size_t Length) {
    TBytes Payload(Length);
    for (size_t I = 0; I < Length; ++I)
        Payload[I] = static_cast<uint8_t>(I * 7 + I / 251);
    return Payload;
}

uint32_t SequenceOf(const uint8_t* Frame, const TStream& Stream) {
    const uint8_t* Tcp = Frame + Layout(Stream).Transport;
    return uint32_t{Tcp[4]} << 24 | uint32_t{Tcp[5]} << 16 | uint32_t{Tcp[6]} << 8 | Tcp[7];
}

std::vector<TIntermediateBuffer> Cut(const TBytes& Super, size_t SegmentSize) {
    SuperFrames::TSuperFrame Frame;
    EXPECT_TRUE(Frame.Parse(Super.data(), Super.size(), SegmentSize));
    std::vector<TIntermediateBuffer> Frames(Frame.Count());
    for (size_t I = 0; I < Frames.size(); ++I)
        Frames[I].Length = static_cast<uint32_t>(Frame.Cut(I, Frames[I].Data));
    return Frames;
}

// The pointers go into Frames' own storage, so Frames must not grow or be destroyed while they are
// in use.
std::vector<TIntermediateBuffer*> Pointers(std::vector<TIntermediateBuffer>& Frames) {
    std::vector<TIntermediateBuffer*> Result;
    Result.reserve(Frames.size());
    for (TIntermediateBuffer& Frame : Frames)
        Result.push_back(&Frame);
    return Result;
}

struct TRoundTrip {
    std::string Name;
    TStream Stream;
    size_t PayloadLength;
    size_t SegmentSize;
};

class SuperFrameRoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

// The streams end in different ways: 64000 bytes at 1448 leave a last frame of 288, 5001 at 1000
// and 2873 at 1436 leave a single byte, and 3 * 1444 leaves no short frame. Ipv6WithFin,
// VlanWithCwr and Ipv6Vlan fill their full frames to exactly 1514 bytes, for example 14 + 4 + 20 +
// 32 + 1444.
INSTANTIATE_TEST_SUITE_P(
    Streams, SuperFrameRoundTrip,
    ::testing::Values(
        TRoundTrip{"Ipv4Largest", {false, 0, {}, Ack | Psh}, 64000, 1448},
        TRoundTrip{"Ipv6WithFin", {true, 0, Timestamps, Ack | Psh | Fin}, 60000, 1428},
        TRoundTrip{"VlanWithCwr", {false, 1, Timestamps, Ack | Cwr}, 3 * size_t{1444}, 1444},
        TRoundTrip{"TwoTagsSmallSegments", {false, 2, Timestamps, Ack}, 5001, 1000},
        TRoundTrip{"Ipv6Vlan", {true, 1, {}, Ack}, 2 * 1436 + 1, 1436},
        TRoundTrip{"OneFrameOnly", {false, 0, Timestamps, Ack | Psh}, 900, 1448}),
    [](const auto& Info) { return Info.param.Name; });

// Cut as the kernel would cut, each a wire frame with its own checksums;
// joined again, the same stream with the checksum left to fill in.
TEST_P(SuperFrameRoundTrip, CutFramesAreWireFramesAndJoinBackWhole) {
    const TRoundTrip& Case = GetParam();
    const TStream& Stream = Case.Stream;
    const TLayout At = Layout(Stream);
    const TBytes Payload = PayloadOf(Case.PayloadLength);
    // The sequence number wraps to 0 after 4096 bytes, so a frame cut at offset 4344 must carry
    // 248.
    const TBytes Super = BuildFrame(Stream, 0xFFFFF000, Payload);
    std::vector<TIntermediateBuffer> Frames = Cut(Super, Case.SegmentSize);
    ASSERT_EQ(Frames.size(), (Case.PayloadLength + Case.SegmentSize - 1) / Case.SegmentSize);

    for (size_t I = 0; I < Frames.size(); ++I) {
        SCOPED_TRACE("frame " + std::to_string(I));
        const TIntermediateBuffer& Frame = Frames[I];
        const size_t Offset = I * Case.SegmentSize;
        const size_t Length = std::min(Case.SegmentSize, Case.PayloadLength - Offset);
        ASSERT_EQ(Frame.Length, At.Payload + Length);
        EXPECT_TRUE(WireChecksums::TcpChecksumsHold(Frame.Data, Frame.Length));
        EXPECT_TRUE(std::equal(Frame.Data + At.Payload, Frame.Data + Frame.Length,
                               Payload.begin() + static_cast<long>(Offset)));
        EXPECT_EQ(SequenceOf(Frame.Data, Stream), static_cast<uint32_t>(0xFFFFF000 + Offset));
        const bool Last = I + 1 == Frames.size();
        // CWR belongs to the first frame only, PSH and FIN to the last only. ACK with CWR is 0x90
        // on the first frame and 0x10 on the rest; a frame that is both first and last keeps them
        // all.
        uint8_t Flags = Stream.Flags;
        if (I > 0)
            Flags &= static_cast<uint8_t>(~Cwr);
        if (!Last)
            Flags &= static_cast<uint8_t>(~(Psh | Fin));
        EXPECT_EQ(Frame.Data[At.Transport + 13], Flags);
        if (!Stream.Ipv6) {
            EXPECT_EQ(Frame.Data[At.Network + 5], static_cast<uint8_t>(0x34 + I));
        }
        EXPECT_TRUE(std::equal(Frame.Data, Frame.Data + At.Network, Super.begin()));
    }

    std::vector<TIntermediateBuffer*> Packets = Pointers(Frames);
    SuperFrames::TJoined Joined;
    const size_t Run = SuperFrames::Join(Packets.data(), Packets.size(), Joined);
    if (Frames.size() == 1) {
        EXPECT_EQ(Run, 1u);
        return;
    }
    ASSERT_EQ(Run, Frames.size());
    ASSERT_EQ(Joined.HeaderLength, At.Payload);
    EXPECT_EQ(Joined.Virtio.Flags, VirtioNeedsChecksum);
    EXPECT_EQ(Joined.Virtio.GsoType, (Stream.Ipv6 ? VirtioGsoTcpV6 : VirtioGsoTcpV4) |
                                         ((Stream.Flags & Cwr) != 0 ? VirtioGsoEcn : 0));
    EXPECT_EQ(Joined.Virtio.SegmentSize, Case.SegmentSize);
    EXPECT_EQ(Joined.Virtio.ChecksumStart, At.Transport);
    EXPECT_EQ(Joined.Virtio.ChecksumOffset, 16);
    // Join writes new headers into Joined while the payloads stay in their packets, so the whole
    // frame is gathered here: headers once, then each packet from JoinedPayload to its end.
    TBytes Whole(Joined.Headers, Joined.Headers + Joined.HeaderLength);
    for (const TIntermediateBuffer* Packet : Packets)
        Whole.insert(Whole.end(), SuperFrames::JoinedPayload(*Packet, Joined),
                     Packet->Data + Packet->Length);
    ASSERT_EQ(Whole.size(), Super.size());
    EXPECT_TRUE(std::equal(Whole.begin() + static_cast<long>(At.Payload), Whole.end(),
                           Super.begin() + static_cast<long>(At.Payload)));
    // What a device does with the checksum left to fill in gives the
    // checksum the whole stream had.
    ASSERT_TRUE(SuperFrames::CompleteChecksum(
        Whole.data(), Whole.size(), Joined.Virtio.ChecksumStart, Joined.Virtio.ChecksumOffset));
    EXPECT_EQ(Whole, Super);
}

struct TRefusal {
    std::string Name;
    size_t Frame;
    std::function<void(TBytes&)> Change;
    // False where nothing changed, where the stale checksum is itself what must stop the join, and
    // for EthernetPadding, where SetChecksums would count the added byte as TCP data. True leaves
    // the changed field as the only difference.
    bool FixChecksums;
    size_t Run;
};

const TStream Plain{false, 0, Timestamps, Ack};
// Initialised in the order written, after Timestamps and Plain, from which it is computed: 34 here
// and 14 for Ip.
const size_t Ts = Layout(Plain).Transport;
const size_t Ip = Layout(Plain).Network;

class SuperFrameJoin : public ::testing::TestWithParam<TRefusal> {};

INSTANTIATE_TEST_SUITE_P(
    Changes, SuperFrameJoin,
    ::testing::Values(
        TRefusal{"Unchanged", 1, [](TBytes&) {}, false, 3},
        TRefusal{"CorruptedPayload", 1, [](TBytes& F) { F[F.size() - 9] ^= 0x10; }, false, 1},
        TRefusal{"CorruptedHeader", 1, [](TBytes& F) { F[Ip + 8] = 3; }, false, 1},
        TRefusal{"SequenceGap", 1, [](TBytes& F) { F[Ts + 7] += 1; }, true, 1},
        TRefusal{"OtherWindow", 1, [](TBytes& F) { F[Ts + 15] += 1; }, true, 1},
        TRefusal{"OtherAcknowledgement", 1, [](TBytes& F) { F[Ts + 11] += 1; }, true, 1},
        TRefusal{"OtherTimeToLive", 1, [](TBytes& F) { F[Ip + 8] = 3; }, true, 1},
        TRefusal{"OtherTimestamp", 1, [](TBytes& F) { F[Ts + 20 + 7] = 9; }, true, 1},
        TRefusal{"OtherAddress", 1, [](TBytes& F) { F[Ip + 15] = 9; }, true, 1},
        TRefusal{"OtherMac", 1, [](TBytes& F) { F[0] = 0x42; }, true, 1},
        TRefusal{"Syn", 1, [](TBytes& F) { F[Ts + 13] |= Syn; }, true, 1},
        TRefusal{"Fragment", 1, [](TBytes& F) { F[Ip + 6] = 0x20; }, true, 1},
        TRefusal{"PushEndsTheRun", 1, [](TBytes& F) { F[Ts + 13] |= Psh; }, true, 2},
        TRefusal{"PushOnTheFirst", 0, [](TBytes& F) { F[Ts + 13] |= Psh; }, true, 1},
        TRefusal{"ShorterEndsTheRun", 1,
                 [](TBytes& F) {
                     F.resize(F.size() - 100);
                     // Only the low byte of the total length changes: 1500 is 0x05DC and 1400 is
                     // 0x0578, so 0xDC - 100 = 0x78 needs no borrow.
                     F[Ip + 3] -= 100;
                 },
                 true, 2},
        TRefusal{"EthernetPadding", 1, [](TBytes& F) { F.push_back(0); }, false, 1}),
    [](const auto& Info) { return Info.param.Name; });

// Three frames of one stream join; a change to one of them stops the run
// before it, or ends it with it.
TEST_P(SuperFrameJoin, JoinsOnlyWholeRunsOfOneStream) {
    const TRefusal& Case = GetParam();
    std::vector<TIntermediateBuffer> Frames =
        Cut(BuildFrame(Plain, 1000, PayloadOf(3 * size_t{1448})), 1448);
    ASSERT_EQ(Frames.size(), 3u);
    TIntermediateBuffer& Changed = Frames[Case.Frame];
    TBytes Frame(Changed.Data, Changed.Data + Changed.Length);
    Case.Change(Frame);
    if (Case.FixChecksums)
        SetChecksums(Frame, Plain);
    std::copy(Frame.begin(), Frame.end(), Changed.Data);
    Changed.Length = static_cast<uint32_t>(Frame.size());
    std::vector<TIntermediateBuffer*> Packets = Pointers(Frames);
    SuperFrames::TJoined Joined;
    EXPECT_EQ(SuperFrames::Join(Packets.data(), Packets.size(), Joined), Case.Run);
}

TEST(SuperFrames, JoinsNoMoreThanOneIpPacketHolds) {
    // The sixty frames come from two super frames, as 60 * 1448 bytes would not fit one IPv4
    // length field. The second starts at the sequence number where the first ends, 43441, but its
    // identification starts over at 0x1234; the expected run crosses that seam.
    std::vector<TIntermediateBuffer> Frames =
        Cut(BuildFrame(Plain, 1, PayloadOf(30 * size_t{1448})), 1448);
    const std::vector<TIntermediateBuffer> More =
        Cut(BuildFrame(Plain, 1 + 30 * uint32_t{1448}, PayloadOf(30 * size_t{1448})), 1448);
    Frames.insert(Frames.end(), More.begin(), More.end());
    std::vector<TIntermediateBuffer*> Packets = Pointers(Frames);
    SuperFrames::TJoined Joined;
    const size_t Run = SuperFrames::Join(Packets.data(), Packets.size(), Joined);
    // 65535 less 20 bytes of IP and 32 of TCP header leaves 65483, room for 45 full segments; the
    // remaining 15 form the next run.
    EXPECT_EQ(Run, (65535 - 20 - 32) / 1448);
    EXPECT_EQ(SuperFrames::Join(Packets.data() + Run, Packets.size() - Run, Joined),
              Packets.size() - Run);
}

TEST(SuperFrames, RefusesWhatItCannotCut) {
    const TBytes Super = BuildFrame(Plain, 1, PayloadOf(5000));
    SuperFrames::TSuperFrame Frame;
    EXPECT_FALSE(Frame.Parse(Super.data(), Super.size(), 0));
    EXPECT_FALSE(Frame.Parse(Super.data(), Super.size(), 1500)) << "frames longer than 1514";
    EXPECT_FALSE(Frame.Parse(Super.data(), Super.size() - 1, 1448)) << "IP longer than the frame";
    TBytes Udp = Super;
    Udp[Ip + 9] = 17;
    EXPECT_FALSE(Frame.Parse(Udp.data(), Udp.size(), 1448));
    TBytes Fragment = Super;
    Fragment[Ip + 6] = 0x20;
    EXPECT_FALSE(Frame.Parse(Fragment.data(), Fragment.size(), 1448));
    const TBytes ThreeTags = BuildFrame({false, 3, {}, Ack}, 1, PayloadOf(5000));
    EXPECT_FALSE(Frame.Parse(ThreeTags.data(), ThreeTags.size(), 1448));
    // The same object accepts the unchanged frame after all the refusals, so the refusals came
    // from the changes and left nothing behind.
    EXPECT_TRUE(Frame.Parse(Super.data(), Super.size(), 1448));
}

TEST(SuperFrames, CompletesAChecksumLeftToFillIn) {
    const TBytes Whole = BuildFrame(Plain, 1, PayloadOf(777));
    TBytes Partial = Whole;
    // Left to fill in: the pseudo-header's sum, uncomplemented.
    const uint32_t Pseudo = Sum(Partial.data() + Ip + 12, 8, 6 + 777 + 32);
    // Checksum folds and complements, so inverting it gives the folded sum back. The sum covers
    // the addresses, protocol 6 and the TCP length of 777 + 32.
    Put16(Partial.data() + Ts + 16, static_cast<uint16_t>(~Checksum(Pseudo)));
    ASSERT_FALSE(WireChecksums::TcpChecksumsHold(Partial.data(), Partial.size()));
    ASSERT_TRUE(SuperFrames::CompleteChecksum(Partial.data(), Partial.size(), Ts, 16));
    EXPECT_EQ(Partial, Whole);
    // A start past the end, and then a two-byte field of which only one byte lies inside, must
    // both be refused without writing to the frame.
    EXPECT_FALSE(
        SuperFrames::CompleteChecksum(Partial.data(), Partial.size(), Partial.size() + 1, 0));
    EXPECT_FALSE(
        SuperFrames::CompleteChecksum(Partial.data(), Partial.size(), Partial.size() - 1, 0));
    EXPECT_EQ(Partial, Whole);
}

} // namespace
