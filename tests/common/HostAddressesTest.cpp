// The host queries against a test bed of two namespaces: "Near", where the
// queries run, and "Far", its peer on a veth pair. Near has a second link
// whose peer end is down, so it has no carrier.
#include "common/IPUtil.h"
#include "tests/support/NetNs.h"

#include <gtest/gtest.h>
#include <memory>
#include <net/if.h>
#include <ostream>
#include <vector>

namespace {

// Expected values further down spell these two addresses as HWAddrToStr prints them,
// "02000000010A" and "02000000010B", so a change here has to be made there too.
const char* NearMac = "02:00:00:00:01:0a";
const char* FarMac = "02:00:00:00:01:0b";

TIPAddr V4(const char* Text) {
    return TIPAddr::FromIPv4(StrToIPv4(Text));
}
TIPAddr V6(const char* Text) {
    return TIPAddr::FromIPv6(StrToIn6Addr(Text));
}

std::vector<std::string> Texts(const std::vector<TIPAddr>& Addresses) {
    std::vector<std::string> Result;
    for (const TIPAddr& Addr : Addresses)
        Result.push_back(Addr.ToString());
    return Result;
}

// Builds the test bed anew for every test, so routes and neighbour entries that one test adds do
// not reach the next.
class HostAddresses : public ::testing::Test {
protected:
    void SetUp() override {
        LB_REQUIRE(NetNs::Available(), "needs root for network namespaces");
        Near = std::make_unique<NetNs::TNamespace>("lbhn");
        Far = std::make_unique<NetNs::TNamespace>("lbhf");
        // Wire is created before Dark, and the tests rely on that order: they expect Near's end of
        // Wire at List[0] and its end of Dark at List[1].
        Wire = std::make_unique<NetNs::TVeth>(*Near, *Far);
        Dark = std::make_unique<NetNs::TVeth>(*Near, *Far);
        ConfigureNear();
        ConfigureFar();
    }

    void ConfigureNear() {
        // Fixed link-local addresses instead of those derived from the MAC
        // addresses the links had when they came up.
        for (const std::string& Name : {Wire->NameA, Dark->NameA}) {
            Near->Exec("ip link set dev " + Name + " addrgenmode none");
            Near->Exec("ip -6 addr flush dev " + Name + " scope link");
        }
        const std::string Dev = " dev " + Wire->NameA;
        Near->Exec("ip link set" + Dev + " address " + NearMac);
        // nodad skips duplicate address detection, so the address is usable at once instead of
        // staying tentative for a while.
        Near->Exec("ip addr add fe80::a/64 nodad" + Dev);
        Near->Exec("ip addr add 10.77.1.1/24" + Dev);
        Near->Exec("ip addr add 10.77.1.5/24" + Dev);
        Near->Exec("ip addr add fd00:77::1/64 nodad" + Dev);
        // The default routes come after the addresses, because the kernel refuses a gateway that
        // no connected network reaches.
        Near->Exec("ip route add default via 10.77.1.2");
        Near->Exec("ip -6 route add default via fd00:77::2");
        const std::string DarkDev = " dev " + Dark->NameA;
        Near->Exec("ip addr add 192.168.77.1/24" + DarkDev);
        Near->Exec("ip addr add 10.99.0.7/32" + DarkDev);
        Near->Exec("ip addr add fd00:99::1/64 nodad" + DarkDev);
    }

    void ConfigureFar() {
        Far->Exec("ip link set dev " + Wire->NameB + " address " + FarMac);
        Far->Exec("ip link set dev " + Wire->NameB + " addrgenmode none");
        Far->Exec("ip -6 addr flush dev " + Wire->NameB + " scope link");
        Far->Exec("ip addr add fe80::b/64 nodad dev " + Wire->NameB);
        Far->Exec("ip addr add 10.77.1.2/24 dev " + Wire->NameB);
        Far->Exec("ip addr add fd00:77::2/64 nodad dev " + Wire->NameB);
        // Taking down the far end removes the carrier but leaves Near's end administratively up,
        // so Near keeps the addresses it was given on that link.
        Far->Exec("ip link set dev " + Dark->NameB + " down");
        // The kernel reports the loss of carrier a moment later.
        Near->Exec("for I in $(seq 100); do ip -o link show dev " + Dark->NameA +
                   " | grep -q \"state DOWN\" && exit 0; sleep 0.02; done; exit 1");
    }

    // Members are destroyed in reverse order, so the links go before the namespaces they were
    // built from.
    std::unique_ptr<NetNs::TNamespace> Near, Far;
    std::unique_ptr<NetNs::TVeth> Wire, Dark;
};

TEST_F(HostAddresses, GetLocalListsEveryInterfaceFamilyByFamily) {
    const std::vector<std::string> IPv4 = {"127.0.0.1", "10.77.1.1", "10.77.1.5", "192.168.77.1",
                                           "10.99.0.7"};
    // Within one link the global address comes before the link-local one, although ConfigureNear
    // adds fe80::a first. Dark's address follows because the list goes link by link.
    const std::vector<std::string> IPv6 = {"::1", "fd00:77::1", "fe80::a", "fd00:99::1"};
    std::vector<std::string> Both = IPv4;
    Both.insert(Both.end(), IPv6.begin(), IPv6.end());
    const struct {
        bool GetIPv4, GetIPv6;
        std::vector<std::string> Expected;
    } Cases[] = {
        {true, true, Both},
        {true, false, IPv4},
        {false, true, IPv6},
        {false, false, {}},
    };
    const NetNs::TEnter Inside(*Near);
    TIPAddrList List;
    // A leftover entry shows that GetLocal replaces the contents instead of adding to them. The
    // list is reused across the cases for the same reason, and the last case must empty it.
    List.push_back(V4("10.1.1.1"));
    for (const auto& Case : Cases) {
        List.GetLocal(Case.GetIPv4, Case.GetIPv6);
        EXPECT_EQ(Texts(List), Case.Expected) << Case.GetIPv4 << Case.GetIPv6;
    }
}

TEST_F(HostAddresses, RefreshListsAdaptersWithAddressesAndGateways) {
    const NetNs::TEnter Inside(*Near);
    // The names exist inside Near, so the indexes are looked up after entering it.
    const uint32_t WireIndex = if_nametoindex(Wire->NameA.c_str());
    const uint32_t DarkIndex = if_nametoindex(Dark->NameA.c_str());
    const TAdapterConfigList List;
    // Loopback is not counted, although GetLocal does list its addresses.
    ASSERT_EQ(List.Count(), 2u);

    const TAdapterConfigItem& Up = List[0];
    EXPECT_EQ(Up.Name, Wire->NameA);
    EXPECT_EQ(Up.Index, WireIndex);
    EXPECT_EQ(HWAddrToStr(Up.HWAddr), "02000000010A");
    EXPECT_EQ(Up.IPv4AddrList,
              (std::vector<uint32_t>{StrToIPv4("10.77.1.1"), StrToIPv4("10.77.1.5")}));
    // Masks and addresses are parallel lists: entry N of one belongs to entry N of the other.
    EXPECT_EQ(Up.IPv4MaskList, std::vector<uint32_t>(2, StrToIPv4("255.255.255.0")));
    EXPECT_EQ(Up.IPv6AddrList,
              (std::vector<TIn6_addr>{StrToIn6Addr("fd00:77::1"), StrToIn6Addr("fe80::a")}));
    // Also parallel to the addresses: the global address has zone 0, the link-local one carries
    // the index of its link.
    EXPECT_EQ(Up.IPv6ZoneList, (std::vector<uint32_t>{0, WireIndex}));
    EXPECT_EQ(Texts(Up.GatewayList), (std::vector<std::string>{"10.77.1.2", "fd00:77::2"}));

    // Without carrier only the IPv4 pass sees the link; a /32 address has the
    // all-ones mask that stands for "none" and is left out.
    const TAdapterConfigItem& Dark = List[1];
    EXPECT_EQ(Dark.Index, DarkIndex);
    EXPECT_EQ(Dark.IPv4AddrList, std::vector<uint32_t>{StrToIPv4("192.168.77.1")});
    EXPECT_EQ(Dark.IPv4MaskList, std::vector<uint32_t>{StrToIPv4("255.255.255.0")});
    EXPECT_TRUE(Dark.IPv6AddrList.empty());
    EXPECT_TRUE(Dark.IPv6ZoneList.empty());
    EXPECT_TRUE(Dark.GatewayList.empty());
}

// Each next hop of a multipath default route is a gateway of its own link.
TEST_F(HostAddresses, RefreshSplitsMultipathGatewaysByLink) {
    // This replaces the IPv4 default route alone, so the IPv6 gateway from ConfigureNear still
    // shows up on the first link. The second next hop is listed even though its link has no
    // carrier.
    Near->Exec("ip route replace default nexthop via 10.77.1.2 dev " + Wire->NameA +
               " nexthop via 192.168.77.2 dev " + Dark->NameA);
    const NetNs::TEnter Inside(*Near);
    const TAdapterConfigList List;
    ASSERT_EQ(List.Count(), 2u);
    EXPECT_EQ(Texts(List[0].GatewayList), (std::vector<std::string>{"10.77.1.2", "fd00:77::2"}));
    EXPECT_EQ(Texts(List[1].GatewayList), std::vector<std::string>{"192.168.77.2"});
}

TEST_F(HostAddresses, IndexOfFindsTheAdapterHoldingTheAddress) {
    // Expected is a position in the list. The -1 cases are the /32 address, the peer's address,
    // the IPv6 address on the link without carrier, and loopback: addresses that
    // RefreshListsAdaptersWithAddressesAndGateways shows to be absent.
    const struct {
        TIPAddr Addr;
        int Expected;
    } Cases[] = {
        {V4("10.77.1.5"), 0},    {V6("fd00:77::1"), 0}, {V6("fe80::a"), 0},
        {V4("192.168.77.1"), 1}, {V4("10.99.0.7"), -1}, {V4("10.77.1.2"), -1},
        {V6("fd00:99::1"), -1},  {V6("::1"), -1},
    };
    const NetNs::TEnter Inside(*Near);
    const TAdapterConfigList List;
    for (const auto& Case : Cases) {
        EXPECT_EQ(List.IndexOf(Case.Addr), Case.Expected) << Case.Addr.ToString();
        EXPECT_EQ(List.Contains(Case.Addr), Case.Expected >= 0) << Case.Addr.ToString();
    }
}

TEST(AdapterConfigList, FindOrAddJoinsByIndex) {
    TAdapterConfigList List;
    // A new list already holds the adapters of the machine running the test, so the count is
    // compared with its starting value.
    const size_t Before = List.Count();
    TAdapterConfigItem& Added = List.FindOrAdd(4000);
    EXPECT_EQ(Added.Index, 4000u);
    EXPECT_EQ(&List.FindOrAdd(4000), &Added);
    EXPECT_EQ(List.Count(), Before + 1);
}

// Setup leaves out the device, whose name is known only once the fixture has made the link; the
// test appends it.
struct TResolveCase {
    const char* What;
    const char* Setup; // run in Near before the lookup, may be empty
    const char* Addr;
    bool Expected;
    // Also checked when the lookup fails, where it has to be all zeros.
    const char* Mac;
};

// Found by GoogleTest through the argument type, so a failing case is shown by its name instead of
// as raw bytes.
void PrintTo(const TResolveCase& Case, std::ostream* Out) {
    *Out << Case.What;
}

class ResolveHWAddrTest : public HostAddresses,
                          public ::testing::WithParamInterface<TResolveCase> {};

TEST_P(ResolveHWAddrTest, Resolves) {
    const TResolveCase& Case = GetParam();
    if (*Case.Setup)
        Near->Exec(std::string(Case.Setup) + " dev " + Wire->NameA);
    const NetNs::TEnter Inside(*Near);
    // Starts as a value that no case expects, so a failed lookup passes only if it really clears
    // the result.
    THWAddr Mac = StrToHWAddr("EEEEEEEEEEEE");
    const TIPAddr Addr = IsIn6AddrText(Case.Addr) ? V6(Case.Addr) : V4(Case.Addr);
    EXPECT_EQ(ResolveHWAddr(Addr, Mac), Case.Expected);
    EXPECT_EQ(HWAddrToStr(Mac), Case.Mac);
}

// No host answers at the permanent addresses, so their result must come from the neighbour table.
// The stale entries hold a wrong address ending in ee, and the peer's real one is expected in its
// place. An address behind the gateway fails instead of yielding the gateway's hardware address.
const TResolveCase ResolveCases[] = {
    {"PermanentV4", "ip neigh add 10.77.1.50 lladdr 02:00:00:00:00:50 nud permanent", "10.77.1.50",
     true, "020000000050"},
    {"PermanentV6", "ip -6 neigh add fd00:77::50 lladdr 02:00:00:00:00:51 nud permanent",
     "fd00:77::50", true, "020000000051"},
    {"PeerV4", "", "10.77.1.2", true, "02000000010B"},
    {"PeerV6", "", "fd00:77::2", true, "02000000010B"},
    {"LinkLocalPeerV6", "", "fe80::b", true, "02000000010B"},
    {"StaleV4IsResolvedAgain", "ip neigh add 10.77.1.2 lladdr 02:00:00:00:00:ee nud stale",
     "10.77.1.2", true, "02000000010B"},
    {"StaleV6IsResolvedAgain", "ip -6 neigh add fd00:77::2 lladdr 02:00:00:00:00:ee nud stale",
     "fd00:77::2", true, "02000000010B"},
    {"NobodyV4", "", "10.77.1.99", false, "000000000000"},
    {"NobodyV6", "", "fd00:77::99", false, "000000000000"},
    {"BehindGateway", "", "198.51.100.1", false, "000000000000"},
    {"OwnAddress", "", "10.77.1.1", false, "000000000000"},
};

// What becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Neighbours, ResolveHWAddrTest, ::testing::ValuesIn(ResolveCases),
                         [](const auto& Info) { return std::string(Info.param.What); });

} // namespace
