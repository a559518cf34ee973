// The bridge on real traffic: three namespaces, "side A" — "middle" — "side B",
// joined by two veth pairs. The engine runs in the middle and bridges its two
// veth ends, with its A end as the simulation adapter; the middle also has an
// address of its own on each end. Traffic is driven from the sides.
#include "engine/AdapterList.h"
#include "engine/EngineAccess.h"
#include "engine/ErrorReport.h"
#include "engine/Random.h"
#include "engine/Simulation.h"
#include "engine/SimulationSettings.h"
#include "engine/TuningValues.h"
#include "platform/LinuxDriver.h"
#include "tests/support/NetNs.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <regex>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Sends real ping and iperf3 traffic through a bridging TSimulator and judges the result from
// command output, captured ARP frames, interface promiscuity and the engine's own counters. The
// fixture builds the namespaces, links and addresses, then enters the middle namespace before
// making the driver and the simulator. A test changes Values first and then calls Start, which
// hands them to the simulator and waits for both middle ends to turn promiscuous. Errors the
// engine reports gather in Reporter, and TearDown fails the test if it holds one.
const std::string SideAV4 = "10.217.0.1";
const std::string SideBV4 = "10.217.0.2";
const std::string MiddleOnA = "10.217.0.3";
// A second subnet for side B keeps the middle's two addresses in different networks, so its
// replies to B are routed out of the B end and not the A end.
const std::string SideBOwnNet = "10.218.0.2";
const std::string MiddleOnB = "10.218.0.3";

// Returns the first capture group as a number, or -1 when nothing matches. The patterns used here
// capture unsigned figures, so -1 cannot be a real reading and fails the lower-bound checks.
double Number(const std::string& Text, const std::string& Pattern) {
    std::smatch Match;
    if (!std::regex_search(Text, Match, std::regex(Pattern)))
        return -1;
    return std::stod(Match[1]);
}

// Receives the ARP frames that reach one interface of a namespace, from the
// moment it is made.
class TArpWatch {
public:
    TArpWatch(const NetNs::TNamespace& Ns, const std::string& Interface) {
        // A socket stays in the network namespace it was created in, and the interface index is
        // looked up there too, so only the constructor has to enter; later reads work from the
        // middle.
        NetNs::TEnter Inside(Ns);
        FSocket = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ARP));
        sockaddr_ll Address{};
        Address.sll_family = AF_PACKET;
        Address.sll_protocol = htons(ETH_P_ARP);
        Address.sll_ifindex = static_cast<int>(if_nametoindex(Interface.c_str()));
        // Wakes recv every 100 ms on a quiet link, so that the waiting loop can check its
        // deadline.
        timeval Timeout{0, 100000};
        if (FSocket < 0 ||
            bind(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
            setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &Timeout, sizeof Timeout) != 0)
            throw std::runtime_error("cannot watch ARP on " + Interface);
    }
    ~TArpWatch() { close(FSocket); }
    TArpWatch(const TArpWatch&) = delete;
    TArpWatch& operator=(const TArpWatch&) = delete;

    // Waits up to five seconds for a broadcast request asking for Target.
    bool SawBroadcastRequestFor(const std::string& Target) {
        in_addr Wanted{};
        inet_pton(AF_INET, Target.c_str(), &Wanted);
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        uint8_t Frame[1514];
        while (std::chrono::steady_clock::now() < Deadline) {
            const ssize_t Length = recv(FSocket, Frame, sizeof Frame, 0);
            // 42 bytes are the 14 of the Ethernet header plus the 28 of an IPv4 ARP packet. The
            // test also catches the -1 of a timed-out recv.
            if (Length < 42)
                continue;
            const bool ToAll = std::all_of(Frame, Frame + 6, [](uint8_t B) { return B == 0xFF; });
            // ARP begins at byte 14: its operation is at 14 + 6 = 20, where 1 means request, and
            // the target address is at 14 + 24 = 38. That address and Wanted are both in network
            // byte order, so the raw bytes compare directly.
            const bool Request = Frame[20] == 0 && Frame[21] == 1;
            if (ToAll && Request && std::memcmp(Frame + 38, &Wanted, 4) == 0)
                return true;
        }
        return false;
    }

private:
    int FSocket = -1;
};

class BridgeTrafficTest : public ::testing::Test {
protected:
    void SetUp() override {
        LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
        ResetSettings();
        ResetTuningValues();
        SetRandomSeed(11);
        SideA = std::make_unique<NetNs::TNamespace>("lbba");
        Middle = std::make_unique<NetNs::TNamespace>("lbbm");
        SideB = std::make_unique<NetNs::TNamespace>("lbbb");
        LinkA = std::make_unique<NetNs::TVeth>(*SideA, *Middle, "lba");
        LinkB = std::make_unique<NetNs::TVeth>(*Middle, *SideB, "lbb");
        // The middle is the second namespace given to LinkA but the first given to LinkB, hence
        // NameB here and NameA on the next line.
        MiddleA = LinkA->NameB;
        MiddleB = LinkB->NameA;
        SideA->Exec("ip addr add " + SideAV4 + "/24 dev " + LinkA->NameA);
        SideB->Exec("ip addr add " + SideBV4 + "/24 dev " + LinkB->NameB);
        SideB->Exec("ip addr add " + SideBOwnNet + "/24 dev " + LinkB->NameB);
        Middle->Exec("ip addr add " + MiddleOnA + "/24 dev " + MiddleA);
        Middle->Exec("ip addr add " + MiddleOnB + "/24 dev " + MiddleB);
        // Must come before the driver is made and the adapter list filled, because the interfaces
        // to be bridged exist only in the middle namespace.
        Inside = std::make_unique<NetNs::TEnter>(*Middle);
        Driver = std::make_unique<TLinuxDriver>();
        ASSERT_TRUE(Driver->IsDriverLoaded());
        Simulator = std::make_unique<TSimulator>(*Driver);
        Adapters.Fill(*Driver);
        Values.Rate = TShapingRate();
        Values.Rate->Name = SUnlimited;
        SetErrorReporter(&Reporter);
    }

    void TearDown() override {
        // The simulator holds a reference to the driver, so it goes first. The reporter stays
        // installed until both are gone, which lets errors raised during shutdown still fail the
        // test.
        Simulator.reset();
        Driver.reset();
        Inside.reset();
        SetErrorReporter(nullptr);
        EXPECT_TRUE(Reporter.Messages.empty()) << Reporter.Messages.front();
    }

    void Start() {
        // The position found counts from 1, with values below that meaning no match, while Handle
        // takes an index from 0.
        const int Selected = Adapters.FindByInternalName(MiddleA.c_str());
        ASSERT_GT(Selected, 0);
        TSimulationStart Launch{Adapters.Handle(static_cast<size_t>(Selected - 1)), nullptr,
                                nullptr};
        Launch.Bridge.Enabled = true;
        std::strncpy(Launch.Bridge.AdapterA, MiddleA.c_str(), AdapterNameSize - 1);
        std::strncpy(Launch.Bridge.AdapterB, MiddleB.c_str(), AdapterNameSize - 1);
        Launch.Adapters = &Adapters;
        Simulator->StartSimulation(std::move(Launch), Values);
        ASSERT_TRUE(Simulator->Running());
        ASSERT_TRUE(WaitPromiscuous(MiddleA, true) && WaitPromiscuous(MiddleB, true));
    }

    bool IsPromiscuous(const std::string& Interface) const {
        // The detailed link output shows a promiscuity counter; output without a zero count is
        // taken as promiscuous.
        return Middle->Output("ip -d link show dev " + Interface).find("promiscuity 0") ==
               std::string::npos;
    }
    bool WaitPromiscuous(const std::string& Interface, bool Wanted) const {
        // 100 attempts with 50 ms pauses give about five seconds, plus the time the ip commands
        // take.
        for (int Attempt = 0; Attempt < 100; ++Attempt) {
            if (IsPromiscuous(Interface) == Wanted)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    struct TReporter final : TErrorReporter {
        void ShowError(const std::string& Message) override {
            std::lock_guard Lock(Guard);
            Messages.push_back(Message);
        }
        std::mutex Guard;
        std::vector<std::string> Messages;
    } Reporter;
    // Members are destroyed in reverse order, so the links go before their namespaces.
    std::unique_ptr<NetNs::TNamespace> SideA, Middle, SideB;
    std::unique_ptr<NetNs::TVeth> LinkA, LinkB;
    std::string MiddleA, MiddleB;
    std::unique_ptr<NetNs::TEnter> Inside;
    std::unique_ptr<TLinuxDriver> Driver;
    std::unique_ptr<TSimulator> Simulator;
    TAdapterList Adapters;
    TSettingsValues Values;
};

TEST_F(BridgeTrafficTest, PingAndTcpCrossTheBridge) {
    Start();
    EXPECT_EQ(SideA->Try("ping -c 3 -i 0.2 -W 2 " + SideBV4 + " >/dev/null"), 0);
    // The server runs in the background, serves one client because of -1, and is ended by timeout
    // after 20 seconds if none comes.
    SideB->Exec("timeout 20 iperf3 -s -1 -B " + SideBV4 + " >/dev/null 2>&1 &");
    std::string Out;
    // The server may not be listening yet, so the client is retried until its output has a
    // receiver line, at most ten times.
    for (int Attempt = 0; Attempt < 10 && Out.find("receiver") == std::string::npos; ++Attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Out = SideA->Output("iperf3 -f m -c " + SideBV4 + " -n 20M 2>&1 || true");
    }
    const double Mbits = Number(Out, R"(([0-9.]+) Mbits/sec[^\n]*receiver)");
    RecordProperty("ReceivedMbits", std::to_string(Mbits));
    EXPECT_GT(Mbits, 0.0) << Out;
}

// A's request for the middle's own address is a broadcast: the middle answers
// it, so its stack got a copy, and side B sees the same request forwarded.
TEST_F(BridgeTrafficTest, ArpBroadcastsReachBothSidesAndTheBridgeHost) {
    Start();
    // The watch has to exist before the ping, since it sees only frames that arrive after its
    // socket is made.
    TArpWatch OnB(*SideB, LinkB->NameB);
    EXPECT_EQ(SideA->Try("ping -c 1 -W 3 " + MiddleOnA + " >/dev/null"), 0);
    EXPECT_TRUE(OnB.SawBroadcastRequestFor(MiddleOnA));
    TArpWatch OnA(*SideA, LinkA->NameA);
    EXPECT_EQ(SideB->Try("ping -c 1 -W 3 " + SideAV4 + " >/dev/null"), 0);
    EXPECT_TRUE(OnA.SawBroadcastRequestFor(SideAV4));
}

// Frames from B's network to A's cross the simulation adapter outward: with
// loss on outgoing traffic only, they lose a tenth and the other way nothing.
TEST_F(BridgeTrafficTest, TenPercentLossOnTheSimulationAdapterLosesAboutOnePingInTen) {
    // Set before Start, which passes Values to the simulator.
    Values.DirectionIndex = tdOutgoing;
    Values.LossEnabled = true;
    Values.LossImpact = LossPercentageResolution / 10;
    Start();
    // Gets address resolution done before the measured run. Its result is ignored because loss
    // already applies to it.
    SideB->Try("ping -c 3 -i 0.2 -W 1 " + SideAV4 + " >/dev/null");
    const std::string Out = SideB->Output("ping -q -c 1000 -i 0.002 -W 1 " + SideAV4 + " || true");
    const double Loss = Number(Out, R"(([0-9.]+)% packet loss)");
    RecordProperty("LossPercent", std::to_string(Loss));
    // A lost request gets no reply and replies are not subject to loss, so ping's figure is the
    // one-way loss. About 100 of 1000 should go missing; 50 to 150 leaves wide room for chance.
    EXPECT_GE(Loss, 5.0) << Out;
    EXPECT_LE(Loss, 15.0) << Out;
    const TEngineSnapshot Engine = CopyEngineSnapshot();
    EXPECT_GT(Engine.LostOut, 0u);
    EXPECT_EQ(Engine.LostIn, 0u);
}

TEST_F(BridgeTrafficTest, AfterStopBothAdaptersCarryTrafficAndAreNotPromiscuous) {
    Start();
    // Proves the bridge carried traffic, so that the failing ping at the end can be put down to
    // the stop.
    ASSERT_EQ(SideA->Try("ping -c 1 -W 2 " + SideBV4 + " >/dev/null"), 0);
    Simulator->StopSimulation();
    // Checked once without waiting, so StopSimulation must have cleared the mode by the time it
    // returns.
    EXPECT_FALSE(IsPromiscuous(MiddleA));
    EXPECT_FALSE(IsPromiscuous(MiddleB));
    EXPECT_EQ(SideA->Try("ping -c 2 -i 0.2 -W 2 " + MiddleOnA + " >/dev/null"), 0);
    EXPECT_EQ(SideB->Try("ping -c 2 -i 0.2 -W 2 " + MiddleOnB + " >/dev/null"), 0);
    // Nothing bridges any more.
    EXPECT_NE(SideA->Try("ping -c 1 -W 1 " + SideBV4 + " >/dev/null"), 0);
}

} // namespace
