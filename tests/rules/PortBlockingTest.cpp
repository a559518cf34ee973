/*
 * Checks port blocking from the text of a port list down to the verdict on a raw frame. Tables of
 * texts go through SetPortList, and the resulting set is read back through Ports, also after a
 * failed call. The frame tests turn a TFrameSpec into bytes with BuildFrame and ask IsBlocked
 * about them. A list alone blocks nothing, so they set Enabled as well.
 */
#include "rules/PortBlocking.h"

#include "common/Exceptions.h"
#include "tests/rules/FrameBuilder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TPortProtoSet Tcp = PortProtoBit(ppTcp), Udp = PortProtoBit(ppUdp);

TEST(PortList, Parses) {
    // Count is in distinct ports, not entries: 135-139 gives five, and 161 and 445 bring it to 7,
    // while t80 and u80 merge into one port with both protocol bits. A port outside the list reads
    // back as 0.
    const struct {
        const char* Text;
        std::vector<std::pair<uint16_t, TPortProtoSet>> Expected;
        size_t Count;
    } Cases[] = {
        {"", {}, 0},
        {"135-139, u161, t445",
         {{135, Tcp | Udp}, {139, Tcp | Udp}, {161, Udp}, {445, Tcp}, {140, 0}},
         7},
        {"t80, u80", {{80, Tcp | Udp}}, 1},
        {"80-80", {{80, Tcp | Udp}, {79, 0}, {81, 0}}, 1},
        {"T443", {{443, Tcp}}, 1},
        {" \tU53 ", {{53, Udp}}, 1},
        {"t 1000 - 1002", {{1000, Tcp}, {1002, Tcp}}, 3},
        {"0-65535", {{0, Tcp | Udp}, {65535, Tcp | Udp}}, 65536},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        TPortBlocking Blocking;
        // Filling the object first shows that the next call replaces the list: if it appended, the
        // empty text would leave a count of 3 instead of 0.
        Blocking.SetPortList("1,2,3");
        Blocking.SetPortList(Case.Text);
        EXPECT_EQ(Blocking.Ports.Count(), Case.Count);
        for (const auto& [Port, Set] : Case.Expected)
            EXPECT_EQ(Blocking.Ports.Find(Port), Set) << Port;
    }
}

std::string NotAPort(const std::string& Entry) {
    return "\"" + Entry +
           "\" is not a port or a range of ports. Write each port as a number from 0 to 65535 "
           "and each range as from-to, such as 135-139; a t or u in front limits it to TCP or "
           "UDP.";
}

const std::string EmptyEntry =
    "The list has an empty entry between two commas, or a comma at one of its ends.";

TEST(PortList, ErrorsNameTheEntryAndKeepEarlierItems) {
    // Parsing stops at the first bad entry: "80, x81, 82" leaves a count of 1, because 80 is
    // already stored and 82 is not reached.
    const struct {
        const char* Text;
        std::string Message;
        size_t CountAfter;
    } Cases[] = {
        {"t", NotAPort("t"), 0},
        {"80, x81, 82", NotAPort("x81"), 1},
        {"70000", NotAPort("70000"), 0},
        {"1, u2-70000", NotAPort("u2-70000"), 1},
        {"0-65536", NotAPort("0-65536"), 0},
        {"139-135", "The range \"139-135\" runs backwards. Write its lower port first.", 0},
        {"80,,81", EmptyEntry, 1},
        {"80, 81,", EmptyEntry, 2},
        {"99999999999", NotAPort("99999999999"), 0},
        {"-5", NotAPort("-5"), 0},
        {"80 81", NotAPort("80 81"), 0},
        {"t80-", NotAPort("t80-"), 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        TPortBlocking Blocking;
        try {
            Blocking.SetPortList(Case.Text);
            ADD_FAILURE() << "no error";
        } catch (const EArgumentException& E) {
            EXPECT_EQ(E.what(), Case.Message);
        }
        EXPECT_EQ(Blocking.Ports.Count(), Case.CountAfter);
        // The validator has to refuse the same texts as SetPortList, but works without a
        // TPortBlocking object.
        EXPECT_THROW(ValidatePortList(Case.Text), EArgumentException);
    }
    EXPECT_NO_THROW(ValidatePortList("135-139, u161, t445"));
}

TFrameSpec Packet(uint16_t EtherType, uint8_t Protocol, uint16_t Src, uint16_t Dst, int Vlan = -1) {
    TFrameSpec Spec;
    Spec.EtherType = EtherType;
    Spec.Protocol = Protocol;
    Spec.SourcePort = Src;
    Spec.DestinationPort = Dst;
    Spec.Vlan = Vlan;
    // An IPv6 frame needs addresses of its own family.
    if (EtherType == 0x86DD) {
        Spec.Source = "2001:db8::1";
        Spec.Destination = "2001:db8::2";
    }
    return Spec;
}

TEST(PortBlocking, IsBlocked) {
    // A listed source port settles the verdict without a look at the destination: with u161 and
    // t445, a TCP frame from 161 to 445 passes, since 161 is listed for UDP only. If the source is
    // not listed, as with 5000, the destination decides.
    const struct {
        const char* Name;
        const char* List;
        bool Enabled;
        TFrameSpec Frame;
        bool Blocked;
    } Cases[] = {
        {"destination tcp", "135-139, u161, t445", true, Packet(0x0800, 6, 5000, 445), true},
        {"destination udp on tcp-only", "t445", true, Packet(0x0800, 17, 5000, 445), false},
        {"source decides alone", "u161, t445", true, Packet(0x0800, 6, 161, 445), false},
        {"source blocks", "t445", true, Packet(0x0800, 6, 445, 5000), true},
        {"not listed", "t445", true, Packet(0x0800, 6, 5000, 5001), false},
        {"disabled", "t445", false, Packet(0x0800, 6, 5000, 445), false},
        {"empty list enabled", "", true, Packet(0x0800, 6, 5000, 445), false},
        {"udp behind vlan tag", "u53", true, Packet(0x0800, 17, 5000, 53, 7), true},
        {"ipv6 udp", "53", true, Packet(0x86DD, 17, 5000, 53), true},
        {"ipv6 hop-by-hop", "53", true, Packet(0x86DD, 0, 5000, 53), false},
        {"icmp", "0-65535", true, Packet(0x0800, 1, 5000, 53), false},
        {"arp", "0-65535", true, Packet(0x0806, 0, 0, 0), false},
        {"full range", "0-65535", true, Packet(0x0800, 17, 1, 2), true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TPortBlocking Blocking;
        Blocking.SetPortList(Case.List);
        Blocking.Enabled = Case.Enabled;
        const std::vector<uint8_t> Frame = BuildFrame(Case.Frame);
        EXPECT_EQ(Blocking.IsBlocked(Frame.data(), Frame.size()), Case.Blocked);
    }
}

TEST(PortBlocking, ShortFramesAreNotBlocked) {
    TPortBlocking Blocking;
    Blocking.SetPortList("0-65535");
    Blocking.Enabled = true;
    const std::vector<uint8_t> Frame = BuildFrame(Packet(0x0800, 6, 80, 80));
    // The whole frame must be blocked first, or the refusals below would say nothing about length.
    ASSERT_TRUE(Blocking.IsBlocked(Frame.data(), Frame.size()));
    // The IPv4 protocol byte sits at offset 9 after the 14-byte Ethernet header, and the ports
    // fill the 4 bytes after the 20-byte IPv4 header. At 14 + 23 the source port is complete, yet
    // the frame still passes: both ports must be present.
    for (const size_t Length : {0, 13, 14 + 9, 14 + 20, 14 + 23})
        EXPECT_FALSE(Blocking.IsBlocked(Frame.data(), Length)) << Length;
    EXPECT_TRUE(Blocking.IsBlocked(Frame.data(), 14 + 24));
}

} // namespace
