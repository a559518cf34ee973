// The diversion programs decide frames as the engine does: run in the kernel
// with BPF_PROG_TEST_RUN over generated filters and frames, each answer must
// equal the direction test and MatchesFilter in user space. Loading the
// programs needs root (CAP_BPF and CAP_NET_ADMIN).
#include "rules/KernelFilter.h"

#include "platform/KernelProgram.h"
#include "platform/KernelRules.h"
#include "rules/GroupList.h"
#include "rules/LocalAddresses.h"
#include "rules/TrafficFilter.h"
#include "support/NetNs.h"

#include <algorithm>
#include <arpa/inet.h>
#include <bpf/bpf.h>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/pkt_cls.h>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace {

// Where the test run's frames appear to arrive.
constexpr int LoopbackIndex = 1;

const char* const V4Pool[] = {"10.0.0.1",   "10.0.0.2",      "10.0.0.10",
                              "10.0.0.255", "192.168.1.255", "10.0.1.5"};
const char* const V6Pool[] = {"2001:db8::1", "2001:db8::2", "2001:db8::ff", "fe80::1"};
const uint16_t PortPool[] = {80, 443, 1000, 2000, 5000, 53};
const uint8_t MacPool[][6] = {
    {0x02, 0, 0, 0, 0, 0x01}, {0x02, 0, 0, 0, 0, 0x02}, {0x0a, 0xbb, 0xcc, 0xdd, 0xee, 0xff}};

class KernelFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            FProgram = std::make_unique<TKernelProgram>();
        } catch (const std::system_error&) {
        }
        LB_REQUIRE(FProgram != nullptr, "loading eBPF programs needs root");
        ASSERT_TRUE(FProgram->SetTaps(LoopbackIndex, 100, 101));
        std::array<TUniqueFd, TKernelProgram::RuleMapCount> Maps;
        for (int Map = 0; Map < TKernelProgram::RuleMapCount; ++Map)
            Maps[Map].Reset(fcntl(FProgram->RuleMapFd(static_cast<TKernelProgram::TRuleMap>(Map)),
                                  F_DUPFD_CLOEXEC, 0));
        FRules = std::make_unique<TKernelRules>(std::move(Maps));
    }

    // The program's answer: true when it sends the frame to user space. The
    // kernel refuses to test-run an untagged IPv4 or IPv6 frame too short for
    // its network header: no answer then.
    std::optional<bool> Diverted(const std::vector<uint8_t>& Frame, bool Outgoing,
                                 __sk_buff* Context = nullptr) {
        LIBBPF_OPTS(bpf_test_run_opts, Run);
        Run.data_in = Frame.data();
        Run.data_size_in = static_cast<uint32_t>(Frame.size());
        if (Context) {
            Run.ctx_in = Context;
            Run.ctx_size_in = sizeof *Context;
        }
        const int Error = bpf_prog_test_run_opts(FProgram->DiversionFd(!Outgoing), &Run);
        if (Error == -EINVAL && Frame.size() < 14 + 40)
            return std::nullopt;
        EXPECT_EQ(Error, 0) << "test run of a frame of " << Frame.size() << " bytes";
        EXPECT_TRUE(Run.retval == TC_ACT_OK || Run.retval == TC_ACT_REDIRECT) << Run.retval;
        return Run.retval == TC_ACT_REDIRECT;
    }

    std::unique_ptr<TKernelProgram> FProgram;
    std::unique_ptr<TKernelRules> FRules;
};

TIPAddr V4(const char* Text) {
    return TIPAddr::FromIPv4(StrToIPv4(Text));
}

TIPAddr V6(const char* Text) {
    return TIPAddr::FromIPv6(StrToIn6Addr(Text));
}

class TGenerator {
public:
    explicit TGenerator(uint32_t Seed) : FRandom(Seed) {}

    int Pick(int Count) { return std::uniform_int_distribution<int>(0, Count - 1)(FRandom); }
    bool Chance(int Percent) { return Pick(100) < Percent; }

    TIPAddr Address() {
        return Chance(50) ? V4(V4Pool[Pick(std::size(V4Pool))])
                          : V6(V6Pool[Pick(std::size(V6Pool))]);
    }

    TFilterEndpoint Endpoint(int Groups) {
        TFilterEndpoint E;
        E.AddrKind = static_cast<TAddrKind>(Pick(6));
        E.Addr = Address();
        E.AddrTo = Chance(80) && E.Addr.Ver == atIPv4   ? V4(V4Pool[Pick(std::size(V4Pool))])
                   : Chance(80) && E.Addr.Ver == atIPv6 ? V6(V6Pool[Pick(std::size(V6Pool))])
                                                        : Address();
        E.MacAddr = THWAddr(MacPool[Pick(3)]);
        E.GroupIndex = Pick(Groups + 2) - 1;
        E.PortKind = static_cast<TPortKind>(Pick(4));
        const int Wanted = E.PortKind == pkSingle  ? 1
                           : E.PortKind == pkRange ? 2
                           : E.PortKind == pkList  ? 1 + Pick(3)
                                                   : 0;
        // Now and then a list that does not fit its kind, as a hand-edited
        // profile may hold.
        const int Count = Chance(10) ? Pick(4) : Wanted;
        for (int I = 0; I < Count; ++I)
            E.Ports.push_back(Chance(20) ? static_cast<uint16_t>(Pick(65536))
                                         : PortPool[Pick(std::size(PortPool))]);
        if (E.PortKind == pkRange && E.Ports.size() == 2 && Chance(70) && E.Ports[0] > E.Ports[1])
            std::swap(E.Ports[0], E.Ports[1]);
        return E;
    }

    void Filter(TTrafficFilter& F, int Groups) {
        F.Scope = Chance(50) ? fsMatching : fsNotMatching;
        F.Protocol = static_cast<TFilterProtocol>(Chance(3) ? 17 : Pick(17));
        F.VlanId = Chance(70) ? 0 : static_cast<uint16_t>(Chance(50) ? 10 : 20);
        F.Source = Endpoint(Groups);
        F.Destination = Endpoint(Groups);
    }

    TIPAddrList Addresses(int Most) {
        TIPAddrList List;
        for (int I = Pick(Most + 1); I > 0; --I)
            List.push_back(Address());
        return List;
    }

    std::vector<uint8_t> Frame() {
        std::vector<uint8_t> F(14);
        std::memcpy(F.data(), MacPool[Pick(3)], 6);
        std::memcpy(F.data() + 6, MacPool[Pick(3)], 6);
        size_t TypeAt = 12;
        if (Chance(25)) {
            const int Vlan = Chance(80) ? (Chance(50) ? 10 : 20) : Pick(4096);
            F[12] = 0x81;
            F[13] = 0x00;
            F.push_back(static_cast<uint8_t>(Pick(8) << 5 | Vlan >> 8));
            F.push_back(static_cast<uint8_t>(Vlan));
            F.resize(18);
            TypeAt = 16;
        }
        static const uint16_t Types[] = {0x0800, 0x0800, 0x0800, 0x86DD, 0x86DD, 0x86DD,
                                         0x0806, 0x8863, 0x8864, 0x88cc, 0x8100};
        const uint16_t Type = Types[Pick(std::size(Types))];
        F[TypeAt] = static_cast<uint8_t>(Type >> 8);
        F[TypeAt + 1] = static_cast<uint8_t>(Type);
        const size_t Net = F.size();
        static const uint8_t Protocols[] = {1, 6, 6, 17, 17, 47, 50, 51, 58, 0, 132};
        const uint8_t Protocol =
            Chance(90) ? Protocols[Pick(std::size(Protocols))] : static_cast<uint8_t>(Pick(256));
        size_t Transport;
        if (Type == 0x0800) {
            // Mostly a plain header; sometimes options, a nonsense length,
            // or a fragment, whose ports are read all the same.
            const int Words = Chance(80) ? 5 : Pick(16);
            F.resize(Net + std::max(20, Words * 4));
            F[Net] = static_cast<uint8_t>(0x40 | Words);
            if (Chance(15)) {
                F[Net + 6] = static_cast<uint8_t>(0x20 | Pick(32));
                F[Net + 7] = static_cast<uint8_t>(Pick(256));
            }
            F[Net + 9] = Protocol;
            inet_pton(AF_INET, V4Pool[Pick(std::size(V4Pool))], F.data() + Net + 12);
            inet_pton(AF_INET, V4Pool[Pick(std::size(V4Pool))], F.data() + Net + 16);
            Transport = Net + static_cast<size_t>(Words) * 4;
        } else if (Type == 0x86DD) {
            F.resize(Net + 40);
            F[Net] = 0x60;
            F[Net + 6] = Protocol;
            inet_pton(AF_INET6, V6Pool[Pick(std::size(V6Pool))], F.data() + Net + 8);
            inet_pton(AF_INET6, V6Pool[Pick(std::size(V6Pool))], F.data() + Net + 24);
            Transport = Net + 40;
        } else {
            Transport = Net;
        }
        F.resize(std::max(F.size(), Transport + 20));
        for (size_t At : {Transport, Transport + 2}) {
            const uint16_t Port = Chance(85) ? PortPool[Pick(std::size(PortPool))]
                                             : static_cast<uint16_t>(Pick(65536));
            F[At] = static_cast<uint8_t>(Port >> 8);
            F[At + 1] = static_cast<uint8_t>(Port);
        }
        // Runts: cut anywhere from the end of the Ethernet header on.
        if (Chance(20))
            F.resize(14 + static_cast<size_t>(Pick(static_cast<int>(F.size()) - 13)));
        return F;
    }

private:
    std::mt19937 FRandom;
};

bool EngineSimulates(const TTrafficFilter& Filter, TTrafficDirection Direction,
                     const TGroupList& Groups, const TLocalAddresses& Local,
                     const std::vector<uint8_t>& Frame, bool Outgoing) {
    if ((Outgoing && Direction == tdIncoming) || (!Outgoing && Direction == tdOutgoing))
        return false;
    if (Filter.Scope == fsEverything)
        return true;
    const bool Matches =
        MatchesFilter(Filter, TFilterContext{Groups, Local}, Frame.data(), Frame.size(), Direction);
    return Filter.Scope == fsMatching ? Matches : !Matches;
}

std::string Hex(const std::vector<uint8_t>& Frame) {
    std::ostringstream Out;
    Out << std::hex;
    for (const uint8_t Byte : Frame)
        Out << (Byte < 16 ? "0" : "") << int(Byte);
    return Out.str();
}

} // namespace

TEST_F(KernelFilterTest, KernelDecidesEveryGeneratedFrameAsTheEngineDoes) {
    TGenerator Generate(20261215);
    int Compared = 0, Simulated = 0, Mismatches = 0, Refused = 0;
    for (int Round = 0; Round < 600 && Mismatches < 10; ++Round) {
        TGroupList Groups;
        for (int G = Generate.Pick(4); G > 0; --G)
            Groups.Add("group", Generate.Addresses(4));
        TLocalAddresses Local;
        Local.Assign(Generate.Addresses(3));
        TTrafficFilter Filter;
        Generate.Filter(Filter, Groups.Count());
        const auto Direction = static_cast<TTrafficDirection>(Generate.Pick(3));
        ASSERT_TRUE(FRules->Install(KernelFilter(Filter, Direction, Groups, Local.Snapshot())));
        for (int I = 0; I < 40 && Mismatches < 10; ++I) {
            const std::vector<uint8_t> Frame = Generate.Frame();
            const bool Outgoing = Generate.Chance(50);
            const bool Expected =
                EngineSimulates(Filter, Direction, Groups, Local, Frame, Outgoing);
            const std::optional<bool> Answer = Diverted(Frame, Outgoing);
            if (!Answer) {
                ++Refused;
                continue;
            }
            const bool Actual = *Answer;
            ++Compared;
            Simulated += Expected;
            if (Expected != Actual) {
                ++Mismatches;
                ADD_FAILURE() << "round " << Round << ", protocol " << int(Filter.Protocol)
                              << ", scope " << int(Filter.Scope) << ", direction " << int(Direction)
                              << ", source kind " << int(Filter.Source.AddrKind) << "/"
                              << int(Filter.Source.PortKind) << ", destination kind "
                              << int(Filter.Destination.AddrKind) << "/"
                              << int(Filter.Destination.PortKind) << ", "
                              << (Outgoing ? "outgoing" : "incoming") << ": engine " << Expected
                              << ", kernel " << Actual << ", frame " << Hex(Frame);
            }
        }
    }
    // Both answers must have come up often, or the cases test little.
    EXPECT_GT(Compared, 20000) << Refused << " refused";
    EXPECT_LT(Refused, Compared / 10);
    EXPECT_GT(Simulated, Compared / 10);
    EXPECT_LT(Simulated, Compared - Compared / 10);
}

namespace {

// An IPv4 TCP frame from 10.0.0.1:1000 to 10.0.0.2:80 with a 20-byte TCP
// header and Payload bytes after it.
std::vector<uint8_t> TcpFrame(size_t Payload) {
    std::vector<uint8_t> F(14 + 20 + 20 + Payload);
    F[12] = 0x08;
    F[14] = 0x45;
    F[14 + 9] = 6;
    inet_pton(AF_INET, "10.0.0.1", F.data() + 14 + 12);
    inet_pton(AF_INET, "10.0.0.2", F.data() + 14 + 16);
    F[34] = 1000 >> 8;
    F[35] = 1000 & 0xff;
    F[37] = 80;
    F[34 + 12] = 0x50;
    return F;
}

TTrafficFilter TcpToPort80() {
    TTrafficFilter Filter;
    Filter.Scope = fsMatching;
    Filter.Protocol = fpIPv4TCP;
    Filter.Destination.PortKind = pkSingle;
    Filter.Destination.Ports = {80};
    return Filter;
}

} // namespace

// A direction on which nothing acts keeps its selected frames in the kernel
// and counts them as user space would have read them: a large frame as the
// segments a tap hands out, each with its own headers. Frames the filter
// leaves alone are not counted; the other direction still diverts.
TEST_F(KernelFilterTest, CountedDirectionPassesSelectedFramesAndCountsThemAsSegments) {
    TKernelRuleSet Rules = KernelFilter(TcpToPort80(), tdBoth, TGroupList(), TIPAddrList());
    Rules.Filter.verdict_simulated[LB_INCOMING] = LB_COUNT;
    ASSERT_TRUE(FRules->Install(Rules));
    TKernelCounts Counts;
    ASSERT_TRUE(FRules->TakeCounts(Counts));

    const std::vector<uint8_t> Frame = TcpFrame(100);
    EXPECT_EQ(Diverted(Frame, false), false);
    __sk_buff Large{};
    Large.gso_segs = 3;
    Large.gso_size = 100;
    EXPECT_EQ(Diverted(TcpFrame(250), false, &Large), false);
    std::vector<uint8_t> Other = Frame;
    Other[37] = 81;
    EXPECT_EQ(Diverted(Other, false), false);
    EXPECT_EQ(Diverted(Frame, true), true);

    ASSERT_TRUE(FRules->TakeCounts(Counts));
    EXPECT_EQ(Counts.Packets[LB_INCOMING], 1u + 3u);
    EXPECT_EQ(Counts.Bytes[LB_INCOMING], Frame.size() + (54u + 250u) + 2u * 54u);
    EXPECT_EQ(Counts.Packets[LB_OUTGOING], 0u);
    ASSERT_TRUE(FRules->TakeCounts(Counts));
    EXPECT_EQ(Counts.Packets[LB_INCOMING], 0u) << "counts are taken once";
}

// Each install fills the generation not in force and erases what that
// generation held before, so installing again and again never fills the
// maps; a rule set larger than the maps leaves every frame to user space.
TEST_F(KernelFilterTest, GenerationsAreReusedAndOversizedRulesDivertEverything) {
    TTrafficFilter Filter = TcpToPort80();
    Filter.Source.AddrKind = akGroup;
    Filter.Source.GroupIndex = 0;
    const auto Group = [](int Count, int Base) {
        TIPAddrList List;
        for (int I = 0; I < Count; ++I)
            List.push_back(TIPAddr::FromIPv4(htonl(static_cast<uint32_t>(0x0b000000 + Base + I))));
        List.push_back(V4("10.0.0.1"));
        return List;
    };
    const std::vector<uint8_t> Frame = TcpFrame(10);
    for (int Round = 0; Round < 8; ++Round) {
        TGroupList Groups;
        Groups.Add("many", Group(6000, Round * 6000));
        ASSERT_TRUE(FRules->Install(KernelFilter(Filter, tdBoth, Groups, TIPAddrList())))
            << "round " << Round << ": " << std::strerror(errno);
        std::vector<uint8_t> Elsewhere = Frame;
        Elsewhere[14 + 15] = 99;
        EXPECT_EQ(Diverted(Frame, true), true);
        EXPECT_EQ(Diverted(Elsewhere, true), false);
    }
    TGroupList Huge;
    Huge.Add("too many", Group(LB_MAX_ADDRESSES, 0));
    EXPECT_FALSE(FRules->Install(KernelFilter(Filter, tdBoth, Huge, TIPAddrList())));
    std::vector<uint8_t> Elsewhere = Frame;
    Elsewhere[37] = 81;
    EXPECT_EQ(Diverted(Elsewhere, true), true) << "without rules every frame is diverted";
}

// A frame the driver hands back carries the mark and passes once, whatever
// the rules say.
TEST_F(KernelFilterTest, MarkedFramesPassWithTheirMarkCleared) {
    __sk_buff Marked{};
    Marked.mark = LB_DIVERSION_MARK;
    EXPECT_EQ(Diverted(TcpFrame(10), true, &Marked), false);
    EXPECT_EQ(Diverted(TcpFrame(10), true), true) << "no rules installed: diverted";
}

// The program that installs the rules holds no capability: the maps' own
// descriptors are all it needs. A child that has become nobody, and can no
// longer create a map of its own, installs rules that the kernel then
// decides by.
TEST_F(KernelFilterTest, AProcessWithoutPrivilegesInstallsRulesThroughTheDescriptors) {
    TTrafficFilter IcmpOnly;
    IcmpOnly.Scope = fsMatching;
    IcmpOnly.Protocol = fpIPv4ICMP;
    const TKernelRuleSet Rules = KernelFilter(IcmpOnly, tdBoth, TGroupList(), TIPAddrList());
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        const uid_t Nobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)
            _exit(2);
        if (bpf_map_create(BPF_MAP_TYPE_ARRAY, nullptr, 4, 4, 1, nullptr) >= 0)
            _exit(3);
        _exit(FRules->Install(Rules) ? 0 : 1);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    ASSERT_NE(WEXITSTATUS(Status), 2) << "could not become nobody";
    ASSERT_NE(WEXITSTATUS(Status), 3) << "nobody could create a map: not unprivileged";
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "nobody could not install the rules";
    std::vector<uint8_t> Icmp = TcpFrame(10);
    Icmp[14 + 9] = 1;
    EXPECT_EQ(Diverted(Icmp, false), true);
    EXPECT_EQ(Diverted(TcpFrame(10), false), false);
}
