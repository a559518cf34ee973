/*
 * Builds fixed test data from small parts up: address helpers feed a filter and a group list, and
 * SampleProfile joins both with a rate table and the settings of each section. The comparisons are
 * built the same way, from endpoint to filter and from rates to controls. They report through
 * gtest macros and return nothing, so a caller carries on after a failed one; an ASSERT inside
 * ends just the helper it stands in. The functions are inline so that more than one test file can
 * include them.
 */
#pragma once
// A profile with every value away from its default, and field-by-field
// comparisons that name the field that differs.
#include "persistence/ProfileSections.h"

#include <gtest/gtest.h>
#include <variant>

inline TIPAddr V4(const char* Text) {
    return TIPAddr::FromIPv4(StrToIPv4(Text));
}

inline TIPAddr V6(const char* Text) {
    return TIPAddr::FromIPv6(StrToIn6Addr(Text));
}

inline TIPAddrList Addresses(std::initializer_list<TIPAddr> Items) {
    TIPAddrList List;
    List.insert(List.end(), Items);
    return List;
}

// The two sides differ in address kind, address family and port kind, so a reader or writer that
// mixed them up would be noticed.
inline TTrafficFilter SampleFilter() {
    TTrafficFilter Filter;
    Filter.Scope = fsNotMatching;
    Filter.Protocol = fpIPv4TCPUDP;
    Filter.VlanId = 42;
    Filter.Source.AddrKind = akIPRange;
    Filter.Source.Addr = V4("10.1.0.1");
    Filter.Source.AddrTo = V4("10.1.0.200");
    Filter.Source.MacAddr = StrToHWAddr("0A1B2C3D4E5F");
    // Set although AddrKind is akIPRange, so a round trip carries a group index and an address
    // range side by side.
    Filter.Source.GroupIndex = 1;
    Filter.Source.PortKind = pkRange;
    // First and last port, in rising order; the reader refuses a reversed pair.
    Filter.Source.Ports = {1000, 2000};
    Filter.Destination.AddrKind = akSingleIP;
    Filter.Destination.Addr = V6("fe80::1");
    Filter.Destination.PortKind = pkList;
    Filter.Destination.Ports = {80, 443, 8080};
    return Filter;
}

inline TGroupList SampleGroups() {
    TGroupList Groups;
    Groups.Add("office", Addresses({V4("192.168.7.1"), V6("2001:db8::5")}));
    // A group with neither name nor addresses must survive and keep its place between the other
    // two.
    Groups.Add("", {});
    Groups.Add("lab & <test>", Addresses({V4("10.0.0.1")}));
    return Groups;
}

inline TProfileValues SampleProfile() {
    TProfileValues V;
    TShapingRateTable Rates;
    Rates.emplace_back("Slow link", "30000:60000");
    Rates.emplace_back("Fast", "2000000");
    // The reader always ends a table it reads with an unlimited entry. Without this line the table
    // read back would have three entries against two written, and ExpectSameRates would stop at
    // the sizes.
    Rates.emplace_back(SUnlimited, SUnlimited);
    // Designated initialisers must follow the order in which the fields are declared, here and in
    // the sections below.
    V.General = TProfileGeneral{
        .Rates = Rates, .Direction = 1, .RateIndex = 2, .CardIndex = QStringLiteral("3")};
    V.Latency = TProfileLatency{.Enabled = true,
                                .Type = 1,
                                .DelayFrom = 120,
                                .DelayTo = 480,
                                .Impact = 55,
                                .Correlation = 35};
    V.Loss = TProfileLoss{.Enabled = true, .Impact = 37, .Type = 1, .BurstLo = 2, .BurstHi = 5};
    V.Duplication = TProfileDuplication{.Enabled = true, .Impact = 12, .Type = 1};
    V.Reordering = TProfileReordering{.Enabled = true, .Impact = 44, .Gap = 7};
    V.Corruption = TProfileCorruption{
        .Enabled = true, .Impact = 25, .Type = 2, .BerValue = QStringLiteral("1e-7"), .Time = 1};
    V.Capture = TProfileCapture{.Enabled = true,
                                .Before = QStringLiteral("/tmp/before capture.pcap"),
                                .After = QStringLiteral("/tmp/after.pcap"),
                                .WriteMode = 2};
    V.Blocking =
        TProfileBlocking{.Enabled = true, .PortList = QStringLiteral("135-139, u161, t445")};
    V.Groups = SampleGroups();
    V.Filter = SampleFilter();
    return V;
}

inline void ExpectSameEndpoint(const TFilterEndpoint& A, const TFilterEndpoint& B) {
    EXPECT_EQ(A.AddrKind, B.AddrKind);
    // Addresses are compared as text, so a failure prints them in readable form.
    EXPECT_EQ(A.Addr.ToString(), B.Addr.ToString());
    EXPECT_EQ(A.AddrTo.ToString(), B.AddrTo.ToString());
    EXPECT_EQ(HWAddrToStr(A.MacAddr), HWAddrToStr(B.MacAddr));
    EXPECT_EQ(A.GroupIndex, B.GroupIndex);
    EXPECT_EQ(A.PortKind, B.PortKind);
    EXPECT_EQ(A.Ports, B.Ports);
}

inline void ExpectSameFilter(const TTrafficFilter& A, const TTrafficFilter& B) {
    EXPECT_EQ(A.Scope, B.Scope);
    EXPECT_EQ(A.Protocol, B.Protocol);
    EXPECT_EQ(A.VlanId, B.VlanId);
    ExpectSameEndpoint(A.Source, B.Source);
    ExpectSameEndpoint(A.Destination, B.Destination);
}

inline void ExpectSameGroups(const TGroupList& A, const TGroupList& B) {
    // The counts must agree before the loop indexes both lists. The same holds for the sizes of
    // each pair of groups below, where a mismatch also leaves the groups after it unchecked.
    ASSERT_EQ(A.Count(), B.Count());
    for (int I = 0; I < A.Count(); ++I) {
        EXPECT_EQ(A.Name(I), B.Name(I));
        ASSERT_EQ(A.GroupAddresses(I).size(), B.GroupAddresses(I).size());
        for (size_t J = 0; J < A.GroupAddresses(I).size(); ++J)
            EXPECT_EQ(A.GroupAddresses(I)[J].ToString(), B.GroupAddresses(I)[J].ToString());
    }
}

inline void ExpectSameRates(const TShapingRateTable& A, const TShapingRateTable& B) {
    // Guards the indexing of B, which runs up to the size of A.
    ASSERT_EQ(A.size(), B.size());
    for (size_t I = 0; I < A.size(); ++I) {
        EXPECT_EQ(A[I].Name, B[I].Name);
        EXPECT_EQ(A[I].RateIn, B[I].RateIn);
        EXPECT_EQ(A[I].RateOut, B[I].RateOut);
    }
}

// Every described setting of every section, each named when it differs;
// the rules are compared by the callers that need them.
inline void ExpectSameControls(const TProfileValues& A, const TProfileValues& B) {
    // Both profiles need a general section with a rate table, so this comparison does not suit
    // profiles that hold just some of the sections.
    ASSERT_TRUE(A.General && B.General);
    ASSERT_TRUE(A.General->Rates && B.General->Rates);
    ExpectSameRates(*A.General->Rates, *B.General->Rates);
    ForEachProfileSection([&](const auto& Section) {
        // Ends the lambda for this section alone; the walk goes on with the next one.
        ASSERT_TRUE(A.*Section.Record && B.*Section.Record) << Section.Element;
        // Copies that are not const, although the profiles are, as Field is applied to a
        // modifiable record in the round-trip test as well.
        auto RecordA = *(A.*Section.Record);
        auto RecordB = *(B.*Section.Record);
        for (const auto& Setting : Section.Settings)
            std::visit(
                [&](auto Field) {
                    EXPECT_EQ(Field(RecordA), Field(RecordB))
                        << Section.Element << "/" << Setting.Element;
                },
                Setting.Field);
    });
}
