/*
 * Tests how TAdapterList takes adapters from a packet driver, names and finds them, and picks a
 * default. Memory drivers supply the bound adapters, while adapter configurations are built inside
 * an empty network namespace or read from one with real links. The two sides are joined by
 * hardware address, so the helpers build both from a single last byte. Tests that need a namespace
 * first check that one can be made.
 */
#include "engine/AdapterList.h"

#include "common/IPUtil.h"
#include "platform/MemoryDriver.h"
#include "tests/support/NetNs.h"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace {

// The MAC is 02:00:00:00:00 plus the given byte. An empty alias makes the list show the kernel
// name.
TMemoryAdapterConfig Adapter(const std::string& Name, uint8_t LastMacByte,
                             const std::string& Alias = "") {
    TMemoryAdapterConfig Config;
    Config.Name = Name;
    Config.Mac = {0x02, 0, 0, 0, 0, LastMacByte};
    Config.Alias = Alias;
    return Config;
}

// Must build the same bytes as Adapter does, or no configuration would match a bound adapter.
THWAddr Mac(uint8_t LastMacByte) {
    const uint8_t Bytes[6] = {0x02, 0, 0, 0, 0, LastMacByte};
    return THWAddr(Bytes);
}

// The driver is gone when this returns, so the tests see what Fill has kept in the list itself.
TAdapterList Filled(const std::vector<TMemoryAdapterConfig>& Adapters) {
    TMemoryDriver Driver(Adapters, 16);
    TAdapterList List;
    List.Fill(Driver);
    return List;
}

// A 256-byte name field as the bridge settings keep it.
std::array<char, AdapterNameSize> NameField(const std::string& Name) {
    // Zero-filled first, so a shorter name is followed by zeros up to the end of the field.
    std::array<char, AdapterNameSize> Field{};
    std::memcpy(Field.data(), Name.data(), std::min(Name.size(), Field.size()));
    return Field;
}

// A driver whose adapter query fails.
class TFailingDriver final : public TPacketDriver {
public:
    // Reports itself as loaded, so the failed query is what Fill has to deal with.
    bool IsDriverLoaded() const override { return true; }
    bool GetTcpipBoundAdaptersInfo(TTcpAdapterList&) override { return false; }
    bool ConvertWindows2000AdapterName(const char*, char*, uint32_t) const override {
        return false;
    }
    bool SetPacketEvent(THandle, TEvent*) override { return false; }
    bool GetHwPacketFilter(THandle, uint32_t&) override { return false; }
    bool SetHwPacketFilter(THandle, uint32_t) override { return false; }
    bool SetAdapterMode(const TAdapterMode&) override { return false; }
    bool ReadPackets(TEtherMultiRequest&) override { return false; }
    bool SendPacketsToAdapter(TEtherMultiRequest&) override { return false; }
    bool SendPacketsToMstcp(TEtherMultiRequest&) override { return false; }
    bool FlushAdapterPacketQueue(THandle) override { return false; }
};

struct TConfig {
    uint8_t LastMacByte; // 0: no hardware address
    bool Gateway;
};

// Adapter configurations in the given order and nothing else: read inside an
// empty namespace, whose only interface (loopback) has no hardware address.
std::optional<TAdapterConfigList> Configs(const std::vector<TConfig>& Items) {
    // No value means that namespaces cannot be made here, which callers tell apart from an empty
    // list.
    if (!NetNs::Available())
        return std::nullopt;
    const NetNs::TNamespace Ns("lbal");
    const NetNs::TEnter Inside(Ns);
    // Built in place after entering the namespace, because the constructor reads the adapters of
    // the namespace it runs in.
    std::optional<TAdapterConfigList> List(std::in_place);
    if (List->Count() != 0)
        throw std::runtime_error("an empty namespace lists adapter configurations");
    // Rising indexes make FindOrAdd append a new item for each entry instead of returning an
    // earlier one.
    uint32_t Index = 100;
    for (const TConfig& Item : Items) {
        TAdapterConfigItem& Config = List->FindOrAdd(Index++);
        Config.HWAddr = Item.LastMacByte ? Mac(Item.LastMacByte) : ZeroHWAddr;
        if (Item.Gateway)
            Config.GatewayList.push_back(TIPAddr::FromIPv4(StrToIPv4("192.0.2.1")));
    }
    return List;
}

} // namespace

TEST(AdapterList, ShowsAliasWhenSetElseKernelName) {
    const TAdapterList List =
        Filled({Adapter("eth0", 1, "Office LAN"), Adapter("eth1", 2), Adapter("enp3s0", 3, "Lab")});
    ASSERT_EQ(List.Count(), 3u);
    const char* Expected[] = {"Office LAN", "eth1", "Lab"};
    const char* Internal[] = {"eth0", "eth1", "enp3s0"};
    for (size_t I = 0; I < List.Count(); ++I) {
        EXPECT_EQ(List.DisplayName(I), Expected[I]) << I;
        EXPECT_STREQ(List.InternalName(I), Internal[I]) << I;
        // The handle must not be 0 for a bound adapter.
        EXPECT_NE(List.Handle(I), 0u) << I;
    }
}

TEST(AdapterList, SameDisplayNameStaysTwoEntries) {
    const TAdapterList List = Filled({Adapter("eth0", 1, "LAN"), Adapter("eth1", 2, "LAN")});
    ASSERT_EQ(List.Count(), 2u);
    EXPECT_EQ(List.DisplayName(0), List.DisplayName(1));
    EXPECT_NE(List.Handle(0), List.Handle(1));
    // FindByInternalName counts from 1 and gives -1 for no match, while DisplayName and Handle
    // count from 0: "eth0" is entry 0 but position 1.
    EXPECT_EQ(List.FindByInternalName(NameField("eth0").data()), 1);
    EXPECT_EQ(List.FindByInternalName(NameField("eth1").data()), 2);
}

TEST(AdapterList, FindByInternalName) {
    const TAdapterList List =
        Filled({Adapter("eth0", 1, "LAN"), Adapter("eth1", 2), Adapter("wlan0", 3)});
    // The whole name has to match: "eth" is a mere beginning of a bound name and "eth00" is longer
    // than one.
    const struct {
        std::string Name;
        int Position;
    } Cases[] = {
        {"eth0", 1}, {"eth1", 2},   {"wlan0", 3},  {"ETH0", -1}, // case counts
        {"LAN", -1},                                             // a display name is no identity
        {"eth", -1}, {"eth00", -1}, {"veth9", -1},               // no longer bound
        {"", -1},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(List.FindByInternalName(NameField(Case.Name).data()), Case.Position) << Case.Name;
}

TEST(AdapterList, NoAdaptersGivesTheMessageAndAnEmptyList) {
    TMemoryDriver Some({Adapter("eth0", 1)}, 16);
    TMemoryDriver None({}, 16);
    TFailingDriver Failing;
    for (TPacketDriver* Driver :
         {static_cast<TPacketDriver*>(&None), static_cast<TPacketDriver*>(&Failing)}) {
        TAdapterList List;
        // Filled once with success, so the checks below prove that a failed Fill drops the old
        // entries.
        List.Fill(Some);
        try {
            List.Fill(*Driver);
            ADD_FAILURE() << "no exception";
        } catch (const EAdapterList& Error) {
            EXPECT_STREQ(Error.what(), "Unable to find any network interfaces");
        }
        EXPECT_EQ(List.Count(), 0u);
        EXPECT_EQ(List.FindByInternalName(NameField("eth0").data()), -1);
    }
}

TEST(AdapterList, SelectDefaultAdapterFromInjectedConfigurations) {
    // Expected counts from 0 in the order of the bound adapters. The first configuration with a
    // gateway and a hardware address decides: 1 has no gateway, so 3 wins, and it is bound at
    // position 2. If that one is not bound the result is 0; the search does not go on to 2. A
    // result of 0 thus means either the first adapter or no match.
    const struct {
        const char* What;
        std::vector<TConfig> Configs;
        std::vector<uint8_t> Adapters; // last MAC byte of each bound adapter
        int Expected;
    } Cases[] = {
        {"first with a gateway", {{1, false}, {3, true}, {2, true}}, {1, 2, 3}, 2},
        {"zero address skipped", {{0, true}, {2, true}}, {1, 2}, 1},
        {"not bound gives 0", {{9, true}, {2, true}}, {1, 2}, 0},
        {"no gateway anywhere", {{1, false}, {2, false}}, {1, 2}, 0},
        {"no configurations", {}, {1, 2}, 0},
        {"first of two with one address", {{2, true}}, {1, 2, 2}, 1},
    };
    for (const auto& Case : Cases) {
        std::optional<TAdapterConfigList> List = Configs(Case.Configs);
        LB_REQUIRE(List.has_value(), "needs root for an empty network namespace");
        std::vector<TMemoryAdapterConfig> Adapters;
        for (uint8_t Byte : Case.Adapters)
            Adapters.push_back(Adapter("eth" + std::to_string(Adapters.size()), Byte));
        EXPECT_EQ(Filled(Adapters).SelectDefaultAdapter(*List), Case.Expected) << Case.What;
    }
}

TEST(AdapterList, SelectDefaultAdapterEmptyListGivesZero) {
    // The configuration would qualify, so the 0 comes from the empty adapter list alone.
    std::optional<TAdapterConfigList> List = Configs({{1, true}});
    LB_REQUIRE(List.has_value(), "needs root for an empty network namespace");
    EXPECT_EQ(TAdapterList().SelectDefaultAdapter(*List), 0);
}

// The host's own view: the interface with the default route is preselected.
TEST(AdapterList, SelectDefaultAdapterFindsTheInterfaceWithTheDefaultRoute) {
    LB_REQUIRE(NetNs::Available(), "needs root for network namespaces");
    const NetNs::TNamespace Host("lbah"), Peer("lbap");
    // Quiet gets no address or route. It takes position 0 in the list below, so the expected 1
    // cannot be the fallback value.
    const NetNs::TVeth Quiet(Host, Peer), Routed(Host, Peer);
    // The last bytes, 0a and 0b, must equal those passed to Adapter below, since the match goes by
    // hardware address.
    Host.Exec("ip link set " + Quiet.NameA + " address 02:00:00:00:00:0a");
    Host.Exec("ip link set " + Routed.NameA + " address 02:00:00:00:00:0b");
    Host.Exec("ip addr add 192.0.2.2/24 dev " + Routed.NameA);
    Host.Exec("ip route add default via 192.0.2.1 dev " + Routed.NameA);
    // Entered before Configs is built, so that it reads Host's links and routes and not those of
    // the machine.
    const NetNs::TEnter Inside(Host);
    const TAdapterConfigList Configs;
    const TAdapterList List = Filled({Adapter(Quiet.NameA, 0x0a), Adapter(Routed.NameA, 0x0b)});
    EXPECT_EQ(List.SelectDefaultAdapter(Configs), 1);
}
