/*
 * Checks how IPv4, IPv6 and hardware addresses are read and written as text, how addresses
 * compare, and how a VLAN tag is found in an Ethernet frame. Most tests walk a table of inputs and
 * expected results and keep no state between them. Where a parser must clear its result on
 * failure, the result is first filled with other bytes. The small builders at the top turn
 * literals into addresses for the tables.
 */
#include "common/IPUtil.h"

#include "common/Assert.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

// Goes through the system's inet_addr, so the expected values do not depend on the project's own
// IPv4 parser.
TIPAddr V4(const char* Text) {
    return TIPAddr::FromIPv4(inet_addr(Text));
}
TIPAddr V6(const char* Text) {
    return TIPAddr::FromIPv6(StrToIn6Addr(Text));
}

// Writes each group high byte first and leaves the missing ones zero: {0xfe80} gives the bytes fe
// 80 and fourteen zeros. More than eight values would run past the address.
TIn6_addr Groups(std::initializer_list<uint16_t> Values) {
    TIn6_addr Addr{};
    int I = 0;
    for (const uint16_t Value : Values) {
        Addr.Byte[2 * I] = static_cast<uint8_t>(Value >> 8);
        Addr.Byte[2 * I + 1] = static_cast<uint8_t>(Value);
        ++I;
    }
    return Addr;
}

TEST(IPv4Text, ReadsByInetAddrRules) {
    const struct {
        const char* Text;
        const char* Expected; // nullptr: refused by TryStrToIPv4
    } Cases[] = {
        {"192.168.1.10", "192.168.1.10"},
        {"10.1", "10.0.0.1"},
        {"10.1.2", "10.1.0.2"},
        {"167772161", "10.0.0.1"},
        {"0x0A.010.0.1", "10.8.0.1"},
        {"012.0.0.1", "10.0.0.1"},
        {"0.0.0.0", nullptr},
        {"255.255.255.255", nullptr},
        {"256.1.1.1", nullptr},
        {"1.2.3.4.5", nullptr},
        {"abc", nullptr},
        {"", nullptr},
        {"08.1.1.1", nullptr},
        {"1.2.3.\xC3\xA4", nullptr},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        uint32_t Addr;
        const bool Ok = TryStrToIPv4(Case.Text, Addr);
        ASSERT_EQ(Ok, Case.Expected != nullptr);
        if (Ok) {
            EXPECT_EQ(IPv4ToStr(Addr), Case.Expected);
        }
    }
    EXPECT_EQ(StrToIPv4("nonsense"), 0xFFFFFFFFu);
    EXPECT_EQ(StrToIPv4(std::string_view("1.2.3.4\0junk", 12)), 0xFFFFFFFFu);
}

TEST(IPv6Text, WritesCompressedLowerCase) {
    // The longest run of zeros is shortened, the leftmost if two are equal: 1,0,0,2,0,0,3,4
    // becomes "1::2:0:0:3:4". A single zero group is shortened as well. Every text must also read
    // back to the same address.
    const struct {
        TIn6_addr Addr;
        const char* Text;
    } Cases[] = {
        {Groups({}), "::"},
        {Groups({0, 0, 0, 0, 0, 0, 0, 1}), "::1"},
        {Groups({0xfe80}), "fe80::"},
        {Groups({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}), "2001:db8::1:0:0:1"},
        {Groups({1, 0, 2, 3, 4, 5, 6, 7}), "1::2:3:4:5:6:7"},
        {Groups({0, 0, 1, 0, 0, 0, 1, 0}), "0:0:1::1:0"},
        {Groups({1, 0, 0, 2, 0, 0, 3, 4}), "1::2:0:0:3:4"},
        {Groups({0xABCD, 1, 2, 3, 4, 5, 6, 7}), "abcd:1:2:3:4:5:6:7"},
        {Groups({1, 2, 3, 4, 5, 6, 7, 0}), "1:2:3:4:5:6:7::"},
        {Groups({0, 1, 2, 3, 4, 5, 6, 7}), "::1:2:3:4:5:6:7"},
    };
    for (const auto& Case : Cases) {
        EXPECT_EQ(In6AddrToStr(Case.Addr), Case.Text);
        TIn6_addr Back;
        ASSERT_TRUE(TryStrToIn6Addr(Case.Text, Back)) << Case.Text;
        EXPECT_EQ(Back, Case.Addr) << Case.Text;
    }
}

TEST(IPv6Text, Reads) {
    const struct {
        const char* Text;
        bool Ok;
        TIn6_addr Addr;
    } Cases[] = {
        {"", false, {}},
        {"::", true, {}},
        {"1:2:3:4:5:6:7:8:9", false, {}},
        {"12g4::1", false, {}},
        // Fewer than eight groups need "::" to say where the zeros go.
        {"fe80", false, {}},
        {"1:2", false, {}},
        {"1:2:3", false, {}},
        {"1:2:3:4:5:6:7", false, {}},
        {":1:2:3:4:5:6:7", false, {}},
        {"1:2:3:4:5:6:7:", false, {}},
        {"1:2:3::", true, Groups({1, 2, 3})},
        {"::1:2:3", true, Groups({0, 0, 0, 0, 0, 1, 2, 3})},
        {"1::", true, Groups({1})},
        {"FE80::1", true, Groups({0xfe80, 0, 0, 0, 0, 0, 0, 1})},
        {"1:2:3:4:5:6:7:8", true, Groups({1, 2, 3, 4, 5, 6, 7, 8})},
        {"1::2::3", false, {}},
        {"1:::2", false, {}},
        {"12345::", false, {}},
        {" ::1", false, {}},
        {"1:2:3:4::5:6:7:8", false, {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        TIn6_addr Addr;
        // A non-zero byte shows that the address is overwritten both by "::" and by refused text,
        // whose table entries expect zeros.
        Addr.Byte[0] = 0x55;
        EXPECT_EQ(TryStrToIn6Addr(Case.Text, Addr), Case.Ok);
        EXPECT_EQ(Addr, Case.Addr);
        EXPECT_EQ(IsIn6AddrText(Case.Text), Case.Ok);
    }
}

TEST(IPv6HostForm, SwapGivesBigNumberHalvesAndIsItsOwnInverse) {
    const TIn6_addr Net = StrToIn6Addr("2001:db8::ff");
    const TIn6_addr Host = SwapIn6Addr(Net);
    // After the swap each half reads as a plain 64-bit number, with the first byte of the text
    // form as the highest.
    EXPECT_EQ(Host.Hi(), 0x20010db800000000ULL);
    EXPECT_EQ(Host.Lo(), 0xffULL);
    EXPECT_EQ(SwapIn6Addr(Host), Net);
}

TEST(HWAddrText, BothWays) {
    const struct {
        const char* Text;
        bool Ok;
    } Cases[] = {
        {"00-19-d2-a3-b4-c5", true},
        {"00:19:D2:A3:B4:C5", true},
        {"0019d2a3b4c5", true},
        {"0019D2A3B4C", false},
        {"0019D2A3B4C5F", false},
        {"0019D2A3B4CG", false},
        {"", false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        THWAddr Mac = StrToHWAddr("FFFFFFFFFFFF");
        EXPECT_EQ(TryStrToHWAddr(Case.Text, Mac), Case.Ok);
        EXPECT_EQ(HWAddrToStr(Mac), Case.Ok ? "0019D2A3B4C5" : "000000000000");
    }
    EXPECT_EQ(HWAddrToUInt64(StrToHWAddr("0019D2A3B4C5")), 0x0019D2A3B4C5ULL);
    EXPECT_EQ(HWAddrToUInt64(ZeroHWAddr), 0u);
    // Valid positions are 0 to 5, so 6 is the first one the check has to catch.
    EXPECT_THROW(ZeroHWAddr[6], EAssertionFailed);
}

TEST(IPAddr, EqualityBroadcastAndRange) {
    EXPECT_EQ(TIPAddr(), V4("0.0.0.0"));
    // The family is part of equality, so two all-zero addresses of different families differ. A
    // default address counts as IPv4.
    EXPECT_FALSE(V4("0.0.0.0") == V6("::"));
    // No mask is involved: a last byte of 255 is enough for IPv4, and an IPv6 address ending in ff
    // does not count.
    EXPECT_TRUE(V4("192.168.1.255").IsBroadcast());
    EXPECT_TRUE(V4("10.0.0.255").IsBroadcast());
    EXPECT_FALSE(V4("10.255.255.254").IsBroadcast());
    EXPECT_FALSE(V6("ff02::ff").IsBroadcast());
    EXPECT_EQ(V6("fe80::1").ToString(), "fe80::1");
    EXPECT_EQ(V4("10.0.0.1").ToString(), "10.0.0.1");

    const struct {
        TIPAddr Addr, Low, High;
        bool In;
    } Cases[] = {
        {V4("10.0.0.1"), V4("10.0.0.1"), V4("10.0.0.10"), true},
        {V4("10.0.0.10"), V4("10.0.0.1"), V4("10.0.0.10"), true},
        {V4("10.0.0.11"), V4("10.0.0.1"), V4("10.0.0.10"), false},
        {V4("9.255.255.255"), V4("10.0.0.1"), V4("10.0.0.10"), false},
        {V4("10.0.1.0"), V4("10.0.0.255"), V4("10.0.2.0"), true},
        {V6("::1"), V4("0.0.0.1"), V4("255.255.255.254"), false},
        {V4("10.0.0.5"), V6("::"), V6("ffff::"), false},
        {V6("2001:db8::1:0"), V6("2001:db8::ffff"), V6("2001:db8::1:ffff"), true},
        {V6("2001:db9::"), V6("2001:db8::"), V6("2001:db8:ffff::"), false},
        {V6("8000::"), V6("7fff::"), V6("8000::1"), true},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Case.Addr.InRange(Case.Low, Case.High), Case.In)
            << Case.Addr.ToString() << " in " << Case.Low.ToString() << " .. "
            << Case.High.ToString();
}

TEST(EthernetHeader, VlanTagAndId) {
    uint8_t Frame[18] = {};
    EXPECT_FALSE(IsVlanTagged(Frame, sizeof Frame));
    Frame[12] = 0x81;
    // The tag value is F00A, and its low 12 bits are the id, 00A. The top four bits are set to
    // show that they are masked off.
    Frame[14] = 0xF0;
    Frame[15] = 0x0A;
    EXPECT_TRUE(IsVlanTagged(Frame, sizeof Frame));
    EXPECT_EQ(VlanId(Frame, sizeof Frame), 0x00A);
    // The type field takes bytes 12 and 13, so 13 bytes cut it in half. The tag value ends with
    // byte 15, so a length of 15 gives the id 0.
    EXPECT_FALSE(IsVlanTagged(Frame, 13));
    EXPECT_EQ(VlanId(Frame, 15), 0);
    Frame[12] = 0x88;
    Frame[13] = 0xA8;
    EXPECT_FALSE(IsVlanTagged(Frame, sizeof Frame));
}

} // namespace
