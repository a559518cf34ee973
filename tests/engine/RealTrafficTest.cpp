#include "engine/ApplySettings.h"
#include "engine/EngineErrors.h"
#include "engine/ErrorReport.h"
#include "engine/Random.h"
#include "engine/Simulation.h"
#include "engine/SimulationSettings.h"
#include "engine/TuningValues.h"
#include "platform/LinuxDriver.h"
#include "tests/support/NetNs.h"
#include "tests/support/UdpFlood.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <thread>

namespace {

const std::string HostV4 = "10.214.0.1";
const std::string PeerV4 = "10.214.0.2";

// The engine runs in the "host" namespace on its veth end; ping and iperf3 run
// from the "peer" namespace. Every engine thread is created while the test
// thread is inside the host namespace, so the driver's taps live there too.
class RealTrafficTest : public ::testing::Test {
protected:
    void SetUp() override {
        LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
        ResetSettings();
        ResetTuningValues();
        SetRandomSeed(7);
        Host = std::make_unique<NetNs::TNamespace>("lbeh");
        Peer = std::make_unique<NetNs::TNamespace>("lbep");
        Veth = std::make_unique<NetNs::TVeth>(*Host, *Peer);
        Host->Exec("ip addr add " + HostV4 + "/24 dev " + Veth->NameA);
        Peer->Exec("ip addr add " + PeerV4 + "/24 dev " + Veth->NameB);
        Inside = std::make_unique<NetNs::TEnter>(*Host);
        Driver = std::make_unique<TLinuxDriver>();
        ASSERT_TRUE(Driver->IsDriverLoaded());
        Simulator = std::make_unique<TSimulator>(*Driver);
        Values.Rate = TShapingRate();
        Values.Rate->Name = SUnlimited;
    }

    void TearDown() override {
        Simulator.reset();
        Driver.reset();
        Inside.reset();
    }

    THandle HostAdapter() {
        TTcpAdapterList List;
        EXPECT_TRUE(Driver->GetTcpipBoundAdaptersInfo(List));
        for (uint32_t I = 0; I < List.Count; ++I)
            if (Veth->NameA == List.Names[I])
                return List.Handles[I];
        return 0;
    }

    void Start() {
        const THandle Adapter = HostAdapter();
        ASSERT_NE(Adapter, 0u);
        Simulator->StartSimulation(TSimulationStart{Adapter, nullptr, nullptr}, Values);
        ASSERT_TRUE(Simulator->Running());
        // Neighbour discovery settles before any measurement counts.
        ASSERT_EQ(Peer->Try("ping -c 1 -W 5 " + HostV4 + " >/dev/null"), 0);
    }

    static double Number(const std::string& Text, const std::string& Pattern) {
        std::smatch Match;
        if (!std::regex_search(Text, Match, std::regex(Pattern)))
            return -1;
        return std::stod(Match[1]);
    }

    std::unique_ptr<NetNs::TNamespace> Host, Peer;
    std::unique_ptr<NetNs::TVeth> Veth;
    std::unique_ptr<NetNs::TEnter> Inside;
    std::unique_ptr<TLinuxDriver> Driver;
    std::unique_ptr<TSimulator> Simulator;
    TSettingsValues Values;
};

TEST_F(RealTrafficTest, FixedLatencyOnBothDirectionsAddsUpInThePingTime) {
    Values.DirectionIndex = tdBoth;
    Values.LatencyEnabled = true;
    Values.LatencyImpact = 100;
    Values.DelayFrom = 100;
    Start();
    const std::string Out = Peer->Output("ping -q -c 20 -i 0.2 -W 2 " + HostV4);
    const double Min = Number(Out, R"(= ([0-9.]+)/)");
    const double Avg = Number(Out, R"(= [0-9.]+/([0-9.]+)/)");
    RecordProperty("RttAvgMs", std::to_string(Avg));
    EXPECT_GE(Min, 200.0) << Out;
    EXPECT_LT(Avg, 300.0) << Out;
}

TEST_F(RealTrafficTest, TenPercentIncomingLossLosesAboutATenthOfThePings) {
    Values.DirectionIndex = tdIncoming;
    Values.LossEnabled = true;
    Values.LossImpact = LossPercentageResolution / 10;
    Start();
    const std::string Out = Peer->Output("ping -q -c 1000 -i 0.002 -W 1 " + HostV4 + " || true");
    const double Loss = Number(Out, R"(([0-9.]+)% packet loss)");
    RecordProperty("LossPercent", std::to_string(Loss));
    EXPECT_GE(Loss, 5.0) << Out;
    EXPECT_LE(Loss, 15.0) << Out;
}

TEST_F(RealTrafficTest, OneMegabitLimitHoldsATcpTransferNearOneMegabit) {
    Values.DirectionIndex = tdBoth;
    Values.Rate = TShapingRate("1 Mbit/s", "1000000");
    Start();
    Host->Exec("timeout 20 iperf3 -s -1 -B " + HostV4 + " >/dev/null 2>&1 &");
    std::string Out;
    for (int Attempt = 0; Attempt < 10 && Out.find("receiver") == std::string::npos; ++Attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Out = Peer->Output("iperf3 -f k -c " + HostV4 + " -t 4 -O 1 2>&1 || true");
    }
    const double Kbits = Number(Out, R"(([0-9.]+) Kbits/sec[^\n]*receiver)");
    RecordProperty("ReceivedKbits", std::to_string(Kbits));
    EXPECT_GE(Kbits, 800.0) << Out;
    EXPECT_LE(Kbits, 1150.0) << Out;
}

// The driver names its taps after the interface's index; an interface that
// already has the name of one makes the diversion fail, for a reason that the
// start's message carries.
TEST_F(RealTrafficTest, StartThatCannotDivertRaisesTheReasonAndLeavesTheInterfaceWorking) {
    const THandle Adapter = HostAdapter();
    ASSERT_NE(Adapter, 0u);
    const std::string Tap = "lbw" + std::to_string(Adapter);
    Host->Exec("ip link add " + Tap + " type veth peer name " + Tap + "p");
    try {
        Simulator->StartSimulation(TSimulationStart{Adapter, nullptr, nullptr}, Values);
        ADD_FAILURE() << "the start did not fail";
    } catch (const EEngineError& Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "Failed to set filter: creating tap " + Tap + ": Invalid argument");
    }
    EXPECT_FALSE(Simulator->Running());
    EXPECT_EQ(Peer->Try("ping -c 1 -W 5 " + HostV4 + " >/dev/null"), 0);
}

// Frames longer than a packet buffer pass the engine by; a steady stream of
// them must not keep the read thread from seeing the stop.
TEST_F(RealTrafficTest, StopDuringAJumboFloodReturnsPromptly) {
    Host->Exec("ip link set " + Veth->NameA + " mtu 9000");
    Peer->Exec("ip link set " + Veth->NameB + " mtu 9000");
    Start();
    NetNs::TUdpFlood Flood(*Peer, HostV4, 8000, std::chrono::seconds(20));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto Stopping = std::chrono::steady_clock::now();
    Simulator->StopSimulation();
    const auto StopMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - Stopping)
                            .count();
    Flood.Stop();
    RecordProperty("StopMs", std::to_string(StopMs));
    RecordProperty("DatagramsSent", std::to_string(Flood.Sent()));
    std::printf("stop during jumbo flood: %lld ms, %llu datagrams sent\n",
                static_cast<long long>(StopMs), static_cast<unsigned long long>(Flood.Sent()));
    EXPECT_GT(Flood.Sent(), 1000u);
    EXPECT_LT(StopMs, 3000);
    EXPECT_FALSE(Simulator->Running());
    EXPECT_EQ(Peer->Try("ping -c 1 -W 5 -s 8000 " + HostV4 + " >/dev/null"), 0);
}

} // namespace
