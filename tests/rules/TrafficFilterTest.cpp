/*
 * Checks whether a traffic filter accepts a raw Ethernet frame for a given direction. A fixture
 * holds the address groups, the local addresses and one filter that the cases share. Each table
 * case resets that filter, applies a small setup function, builds a frame from a TFrameSpec and
 * compares the verdict. Further tests cut frames short, look at what ResetFilter keeps and clears,
 * and check the local address rule by itself.
 */
#include "rules/TrafficFilter.h"

#include "rules/GroupList.h"
#include "rules/LocalAddresses.h"
#include "tests/rules/FrameBuilder.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// inet_addr returns the address in network byte order, and FromIPv4 is given it in that form.
TIPAddr V4(const char* Text) {
    return TIPAddr::FromIPv4(inet_addr(Text));
}
TIPAddr V6(const char* Text) {
    return TIPAddr::FromIPv6(StrToIn6Addr(Text));
}

class TrafficFilterTest : public ::testing::Test {
protected:
    TrafficFilterTest() {
        Groups.Add("servers", TIPAddrList{{V4("10.0.0.2"), V6("2001:db8::2")}});
        Groups.Add("servers", TIPAddrList{{V4("10.0.0.9")}});
        Local.Assign(TIPAddrList{{V4("192.168.7.1"), V6("fe80::1")}});
        ResetFilter(Filter);
    }

    bool Matches(const std::vector<uint8_t>& Frame, TTrafficDirection Direction) {
        // The filter holds just a group index and address kinds, so the groups and local addresses
        // they refer to are passed along with it.
        return MatchesFilter(Filter, {Groups, Local}, Frame.data(), Frame.size(), Direction);
    }

    TGroupList Groups;
    TLocalAddresses Local;
    TTrafficFilter Filter;
};

struct TCase {
    const char* Name;
    std::function<void(TTrafficFilter&)> Setup;
    TFrameSpec Frame;
    // With tdIncoming or tdOutgoing the filter's Source is compared with the sender of the frame.
    // With tdBoth a frame also matches when the two ends are swapped, so a case that expects false
    // under tdBoth has to fail both ways round.
    TTrafficDirection Direction;
    bool Expected;
};

// Many cases rely on these defaults. Destination port 2000, for one, is in the port lists of the
// malformed records, so those cases fail because of the number of ports and not because the port
// is missing.
TFrameSpec Ipv4(uint8_t Protocol, const char* Src = "10.0.0.1", const char* Dst = "10.0.0.2",
                uint16_t SrcPort = 1000, uint16_t DstPort = 2000) {
    TFrameSpec Spec;
    Spec.Protocol = Protocol;
    Spec.Source = Src;
    Spec.Destination = Dst;
    Spec.SourcePort = SrcPort;
    Spec.DestinationPort = DstPort;
    return Spec;
}

TFrameSpec Ipv6(uint8_t Protocol, const char* Src = "2001:db8::1",
                const char* Dst = "2001:db8::2") {
    // Ipv4 fills the fields that both families share; the EtherType set next is what makes the
    // frame IPv6.
    TFrameSpec Spec = Ipv4(Protocol, Src, Dst);
    Spec.EtherType = 0x86DD;
    return Spec;
}

TFrameSpec Ether(uint16_t Type, int Vlan = -1) {
    TFrameSpec Spec;
    Spec.EtherType = Type;
    Spec.Vlan = Vlan;
    return Spec;
}

// The frame is taken by value, so the tag goes on a copy.
TFrameSpec Tagged(TFrameSpec Spec, int Vlan) {
    Spec.Vlan = Vlan;
    return Spec;
}

// The helpers from here on return setup functions for TCase. They capture by value because their
// arguments are gone by the time the test loop runs the function.
auto Protocol(TFilterProtocol P) {
    return [P](TTrafficFilter& F) { F.Protocol = P; };
}

auto SingleSource(TFilterProtocol P, TIPAddr A) {
    return [P, A](TTrafficFilter& F) {
        F.Protocol = P;
        F.Source.AddrKind = akSingleIP;
        F.Source.Addr = A;
    };
}

auto Ports(TFilterProtocol P, TPortKind Kind, std::vector<uint16_t> List, bool OnSource = false) {
    return [=](TTrafficFilter& F) {
        F.Protocol = P;
        // This must be a reference, or the ports would go into a copy and the filter would stay
        // unchanged.
        TFilterEndpoint& E = OnSource ? F.Source : F.Destination;
        E.PortKind = Kind;
        E.Ports = List;
    };
}

// The group index matters for akGroup alone. Local host cases leave it at -1 and can still match,
// while akGroup with -1 matches nothing.
auto Kind(TFilterProtocol P, TAddrKind SourceKind, int32_t Group = -1) {
    return [=](TTrafficFilter& F) {
        F.Protocol = P;
        F.Source.AddrKind = SourceKind;
        F.Source.GroupIndex = Group;
    };
}

TEST_F(TrafficFilterTest, MatchesByProtocolVlanAddressAndPorts) {
    const TCase Cases[] = {
        // Protocols that look at no address.
        {"any ignores address", SingleSource(fpAny, V4("1.1.1.1")), Ipv4(6), tdIncoming, true},
        {"arp ignores address", SingleSource(fpARP, V4("1.1.1.1")), Ether(0x0806), tdIncoming,
         true},
        {"pppoe discovery", Protocol(fpPPPoE), Ether(0x8863), tdIncoming, true},
        {"pppoe session", Protocol(fpPPPoE), Ether(0x8864), tdIncoming, true},
        {"arp is not pppoe", Protocol(fpPPPoE), Ether(0x0806), tdIncoming, false},
        {"unknown ethertype", Protocol(fpARP), Ether(0x88CC), tdIncoming, false},
        // VLAN.
        {"vlan 0 takes tagged", Protocol(fpAny), Tagged(Ipv4(6), 10), tdIncoming, true},
        {"vlan 10 takes 10", [](TTrafficFilter& F) { F.VlanId = 10; }, Tagged(Ipv4(6), 10),
         tdIncoming, true},
        {"vlan 10 refuses 11", [](TTrafficFilter& F) { F.VlanId = 10; }, Tagged(Ipv4(6), 11),
         tdIncoming, false},
        {"vlan 10 refuses untagged", [](TTrafficFilter& F) { F.VlanId = 10; }, Ipv4(6), tdIncoming,
         false},
        {"tagged tcp seen through tag", Protocol(fpIPv4TCP), Tagged(Ipv4(6), 5), tdIncoming, true},
        // Families and transport fields.
        {"ipv4 any refuses ipv6", Protocol(fpIPv4Any), Ipv6(6), tdIncoming, false},
        {"ipv4 any refuses arp", Protocol(fpIPv4Any), Ether(0x0806), tdIncoming, false},
        {"ipv6 tcp refuses ipv4 tcp", Protocol(fpIPv6TCP), Ipv4(6), tdIncoming, false},
        {"ipv6 icmp takes 58", Protocol(fpIPv6ICMP), Ipv6(58), tdIncoming, true},
        {"ipv6 icmp takes 1", Protocol(fpIPv6ICMP), Ipv6(1), tdIncoming, true},
        {"ipv6 tcp behind hop-by-hop", Protocol(fpIPv6TCP), Ipv6(0), tdIncoming, false},
        {"ipv4 tcp/udp takes udp", Protocol(fpIPv4TCPUDP), Ipv4(17), tdIncoming, true},
        {"ipv4 ah/esp takes esp", Protocol(fpIPv4AHESP), Ipv4(50), tdIncoming, true},
        {"ipv4 gre refuses icmp", Protocol(fpIPv4GRE), Ipv4(1), tdIncoming, false},
        // Address criteria.
        {"single ipv4 never ipv6", SingleSource(fpIPv6Any, V4("10.0.0.1")), Ipv6(6), tdBoth, false},
        {"single ipv6", SingleSource(fpIPv6Any, V6("2001:db8::1")), Ipv6(17), tdIncoming, true},
        {"range inclusive low",
         [](TTrafficFilter& F) {
             F.Protocol = fpIPv4Any;
             F.Source.AddrKind = akIPRange;
             F.Source.Addr = V4("10.0.0.1");
             // The range includes both ends: this case sends from the lowest address and the next
             // one from the highest.
             F.Source.AddrTo = V4("10.0.0.10");
         },
         Ipv4(6, "10.0.0.1"), tdIncoming, true},
        {"range inclusive high",
         [](TTrafficFilter& F) {
             F.Protocol = fpIPv4Any;
             F.Source.AddrKind = akIPRange;
             F.Source.Addr = V4("10.0.0.1");
             F.Source.AddrTo = V4("10.0.0.10");
         },
         Ipv4(6, "10.0.0.10"), tdIncoming, true},
        {"mac of source side",
         [](TTrafficFilter& F) {
             F.Protocol = fpIPv4Any;
             F.Source.AddrKind = akMAC;
             F.Source.MacAddr = StrToHWAddr("020000000001");
         },
         Ipv4(6), tdIncoming, true},
        {"mac of destination side reversed",
         [](TTrafficFilter& F) {
             F.Protocol = fpIPv4Any;
             F.Source.AddrKind = akMAC;
             // This is the MAC of the frame's receiving side, so comparing it with the sender
             // fails. The match comes from the swapped comparison that tdBoth adds; with
             // tdIncoming the case would be refused.
             F.Source.MacAddr = StrToHWAddr("020000000002");
         },
         Ipv4(6), tdBoth, true},
        {"group by position", Kind(fpIPv4Any, akGroup, 1), Ipv4(6, "10.0.0.9"), tdIncoming, true},
        {"group holds other family", Kind(fpIPv6Any, akGroup, 0), Ipv6(6, "2001:db8::2"), tdBoth,
         true},
        {"group -1", Kind(fpIPv4Any, akGroup, -1), Ipv4(6, "10.0.0.2"), tdBoth, false},
        {"group beyond end", Kind(fpIPv4Any, akGroup, 2), Ipv4(6, "10.0.0.2"), tdBoth, false},
        // Local host.
        {"from outside to host, incoming", Kind(fpIPv4Any, akLocalHost),
         Ipv4(6, "10.0.0.5", "192.168.7.1"), tdIncoming, false},
        {"from outside to host, both", Kind(fpIPv4Any, akLocalHost),
         Ipv4(6, "10.0.0.5", "192.168.7.1"), tdBoth, true},
        {"from host", Kind(fpIPv4Any, akLocalHost), Ipv4(6, "192.168.7.1", "10.0.0.5"), tdOutgoing,
         true},
        {"x.x.x.255 is local", Kind(fpIPv4Any, akLocalHost), Ipv4(17, "172.16.0.255"), tdIncoming,
         true},
        {"ipv6 local", Kind(fpIPv6Any, akLocalHost), Ipv6(58, "fe80::1"), tdIncoming, true},
        // Ports.
        {"range low end", Ports(fpIPv4TCP, pkRange, {1000, 2000}),
         Ipv4(6, "1.1.1.1", "2.2.2.2", 5, 1000), tdIncoming, true},
        {"range high end", Ports(fpIPv4TCP, pkRange, {1000, 2000}),
         Ipv4(6, "1.1.1.1", "2.2.2.2", 5, 2000), tdIncoming, true},
        {"range above", Ports(fpIPv4TCP, pkRange, {1000, 2000}),
         Ipv4(6, "1.1.1.1", "2.2.2.2", 5, 2001), tdIncoming, false},
        {"list", Ports(fpIPv6UDP, pkList, {80, 443}), Tagged(Ipv6(17), -1), tdIncoming, false},
        {"list takes 443", Ports(fpIPv4TCPUDP, pkList, {80, 443}),
         Ipv4(17, "1.1.1.1", "2.2.2.2", 5, 443), tdIncoming, true},
        {"empty list", Ports(fpIPv4TCP, pkList, {}), Ipv4(6), tdBoth, false},
        {"single port forward fails on source", Ports(fpIPv4TCP, pkSingle, {80}, true),
         Ipv4(6, "1.1.1.1", "2.2.2.2", 5000, 80), tdIncoming, false},
        {"single port reverse passes", Ports(fpIPv4TCP, pkSingle, {80}, true),
         Ipv4(6, "1.1.1.1", "2.2.2.2", 5000, 80), tdBoth, true},
        {"ports ignored for icmp", Ports(fpIPv4ICMP, pkSingle, {80}, true), Ipv4(1), tdIncoming,
         true},
        // Records a hand-edited profile could hold: no match rather than an error.
        {"single kind with two ports", Ports(fpIPv4TCP, pkSingle, {2000, 3000}), Ipv4(6), tdBoth,
         false},
        {"range kind with one port", Ports(fpIPv4TCP, pkRange, {2000}), Ipv4(6), tdBoth, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        ResetFilter(Filter);
        // ResetFilter leaves the VLAN alone, so without this line the 10 set by an earlier case
        // would carry over and refuse the untagged frames that follow.
        Filter.VlanId = 0;
        Case.Setup(Filter);
        EXPECT_EQ(Matches(BuildFrame(Case.Frame), Case.Direction), Case.Expected);
    }
}

TEST_F(TrafficFilterTest, ShortFramesDoNotMatch) {
    // Each length stops one byte before something the filter has to read: the 14-byte Ethernet
    // header, the 18 bytes of a tagged one, the protocol byte at IPv4 offset 9, the end of the
    // 20-byte IPv4 or 40-byte IPv6 header, and the second of the two ports.
    const struct {
        const char* Name;
        TFilterProtocol Protocol;
        TPortKind PortKind;
        TFrameSpec Frame;
        size_t Length;
    } Cases[] = {
        {"no ethernet header", fpAny, pkAny, Ipv4(6), 13},
        {"tag without ethertype", fpAny, pkAny, Tagged(Ipv4(6), 3), 17},
        {"ipv4 without protocol", fpIPv4Any, pkAny, Ipv4(6), 14 + 9},
        {"ipv4 without addresses", fpIPv4Any, pkAny, Ipv4(6), 14 + 19},
        {"ipv6 without addresses", fpIPv6Any, pkAny, Ipv6(6), 14 + 39},
        {"tcp without ports", fpIPv4TCP, pkSingle, Ipv4(6), 14 + 20 + 3},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        ResetFilter(Filter);
        Filter.Protocol = Case.Protocol;
        Filter.Destination.PortKind = Case.PortKind;
        // This is the default destination port of Ipv4, so the pkSingle case matches as long as
        // the frame is whole.
        Filter.Destination.Ports = {2000};
        const std::vector<uint8_t> Full = BuildFrame(Case.Frame);
        // A frame that failed to match even at full length would make the check on the cut one
        // meaningless.
        ASSERT_TRUE(Matches(Full, tdBoth));
        // The cut frame gets a buffer of its own, so a read past its length does not land on the
        // remaining bytes of the full frame.
        const std::vector<uint8_t> Cut(Full.begin(), Full.begin() + Case.Length);
        EXPECT_FALSE(Matches(Cut, tdBoth));
    }
}

TEST_F(TrafficFilterTest, ResetKeepsVlanAndEmptiesPortListsInPlace) {
    // The fields are moved away from the values expected after the reset, so a field that the
    // reset forgets shows up below.
    Filter.Scope = fsMatching;
    Filter.Protocol = fpIPv6GRE;
    Filter.VlanId = 42;
    Filter.Source.AddrKind = akGroup;
    Filter.Source.GroupIndex = 3;
    Filter.Source.Addr = V4("1.2.3.4");
    Filter.Destination.MacAddr = StrToHWAddr("0019D2A3B4C5");
    Filter.Destination.PortKind = pkList;
    Filter.Destination.Ports = {1, 2, 3};
    // Clearing a vector keeps its storage, while assigning a new one may not. The address is noted
    // here so that the last check can tell that the list was emptied in place.
    const uint16_t* Storage = Filter.Destination.Ports.data();

    ResetFilter(Filter);

    EXPECT_EQ(Filter.Scope, fsEverything);
    EXPECT_EQ(Filter.Protocol, fpAny);
    EXPECT_EQ(Filter.VlanId, 42);
    EXPECT_EQ(Filter.Source.AddrKind, akAnyIP);
    EXPECT_EQ(Filter.Source.GroupIndex, -1);
    EXPECT_EQ(Filter.Source.Addr, TIPAddr());
    EXPECT_EQ(Filter.Destination.MacAddr, ZeroHWAddr);
    EXPECT_EQ(Filter.Destination.PortKind, pkAny);
    EXPECT_TRUE(Filter.Destination.Ports.empty());
    EXPECT_EQ(Filter.Destination.Ports.data(), Storage);
}

TEST(LocalAddress, BroadcastAndListedAddresses) {
    TLocalAddresses Local;
    // The list is still empty, so this result comes from the final 255 alone.
    EXPECT_TRUE(IsLocalAddress(Local, V4("192.168.1.255")));
    EXPECT_FALSE(IsLocalAddress(Local, V4("192.168.1.1")));
    Local.Assign(TIPAddrList{{V4("192.168.1.1")}});
    EXPECT_TRUE(IsLocalAddress(Local, V4("192.168.1.1")));
    // An IPv4 address written in IPv6 form is a different address here: the lookup does not
    // convert between the families.
    EXPECT_FALSE(IsLocalAddress(Local, V6("::ffff:192.168.1.1")));
}

} // namespace
