// The kernel keeps what the engine would leave alone, on real traffic: a veth
// between two namespaces, the engine on the host's end with the linux driver.
// How many frames crossed into user space is read from the driver's taps: a
// frame diverted to a tap counts as one it sent.
#include "engine/ApplySettings.h"
#include "engine/EngineAccess.h"
#include "engine/Random.h"
#include "engine/Simulation.h"
#include "engine/SimulationSettings.h"
#include "engine/TuningValues.h"
#include "platform/DriverTaps.h"
#include "platform/LinuxDriver.h"
#include "tests/support/NetNs.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <thread>

namespace {

const std::string HostV4 = "10.215.0.1";
const std::string PeerV4 = "10.215.0.2";

struct TCounted {
    uint64_t ProcessedIn, ProcessedOut, SentPacketsIn, SentPacketsOut, SentBytesIn;
};

class KernelRulesTrafficTest : public ::testing::Test {
protected:
    void SetUp() override {
        LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
        ResetSettings();
        ResetTuningValues();
        SetRandomSeed(7);
        Net = std::make_unique<NetNs::TTwoHosts>("lbk", HostV4, PeerV4);
        Inside = std::make_unique<NetNs::TEnter>(Net->Host);
        Driver = std::make_unique<TLinuxDriver>();
        ASSERT_TRUE(Driver->IsDriverLoaded());
        Simulator = std::make_unique<TSimulator>(*Driver);
        Values.Rate = TShapingRate();
        Values.Rate->Name = SUnlimited;
        Values.DirectionIndex = tdBoth;
    }

    void TearDown() override {
        Simulator.reset();
        Driver.reset();
        Inside.reset();
    }

    void Start() {
        TTcpAdapterList List;
        ASSERT_TRUE(Driver->GetTcpipBoundAdaptersInfo(List));
        for (uint32_t I = 0; I < List.Count; ++I)
            if (Net->Veth.NameA == List.Names[I])
                Adapter = List.Handles[I];
        ASSERT_NE(Adapter, 0u);
        Simulator->StartSimulation(TSimulationStart{Adapter, nullptr, nullptr}, Values);
        ASSERT_TRUE(Simulator->Running());
        ASSERT_EQ(Net->Peer.Try("ping -c 1 -W 5 " + HostV4 + " >/dev/null"), 0);
    }

    // Frames the diversion sent to user space so far, both taps together.
    uint64_t Diverted() const {
        uint64_t Sum = 0;
        for (const char* Prefix : {DriverTaps::PrefixFromWire, DriverTaps::PrefixFromStack})
            Sum +=
                std::stoull(Net->Host.Output("cat /sys/class/net/" + std::string(Prefix) +
                                             std::to_string(Adapter) + "/statistics/tx_packets"));
        return Sum;
    }

    // The counters as the window reads them, the kernel's counts included.
    static TCounted Counted() {
        const TEngineSnapshot S = CopyEngineSnapshot();
        return {S.ProcessedIn, S.ProcessedOut, S.SentPacketsIn, S.SentPacketsOut, S.SentBytesIn};
    }

    // A two-second TCP transfer from the peer to the host; answers the bytes
    // received.
    double TcpTransfer() {
        Net->Host.Exec("timeout 20 iperf3 -s -1 -B " + HostV4 + " >/dev/null 2>&1 &");
        std::string Out;
        for (int Attempt = 0; Attempt < 10 && Out.find("receiver") == std::string::npos;
             ++Attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Out = Net->Peer.Output("iperf3 -f k -c " + HostV4 + " -t 2 2>&1 || true");
        }
        std::smatch Match;
        if (!std::regex_search(Out, Match, std::regex(R"(([0-9.]+) Kbits/sec[^\n]*receiver)")))
            ADD_FAILURE() << Out;
        return Match.empty() ? 0 : std::stod(Match[1]) * 1000 / 8 * 2;
    }

    static double MinimumRtt(const std::string& Ping) {
        std::smatch Match;
        return std::regex_search(Ping, Match, std::regex(R"(= ([0-9.]+)/)")) ? std::stod(Match[1])
                                                                             : -1;
    }

    std::unique_ptr<NetNs::TTwoHosts> Net;
    std::unique_ptr<NetNs::TEnter> Inside;
    std::unique_ptr<TLinuxDriver> Driver;
    std::unique_ptr<TSimulator> Simulator;
    TSettingsValues Values;
    THandle Adapter = 0;
};

// Only ICMP is simulated, with 50 ms each way: the pings get their latency,
// while a TCP transfer on the same interface never leaves the kernel and
// never reaches the engine's counters.
TEST_F(KernelRulesTrafficTest, FilteredOutTcpStaysInTheKernelWhileMatchedPingsGetTheirLatency) {
    TTrafficFilter IcmpOnly;
    IcmpOnly.Scope = fsMatching;
    IcmpOnly.Protocol = fpIPv4ICMP;
    InstallFilter(IcmpOnly);
    Values.LatencyEnabled = true;
    Values.LatencyImpact = 100;
    Values.DelayFrom = 50;
    Start();
    const std::string Ping = Net->Peer.Output("ping -q -c 10 -i 0.2 -W 2 " + HostV4);
    EXPECT_GE(MinimumRtt(Ping), 100.0) << Ping;

    const uint64_t DivertedBefore = Diverted();
    const TCounted Before = Counted();
    const double Bytes = TcpTransfer();
    const uint64_t DivertedDuring = Diverted() - DivertedBefore;
    const TCounted After = Counted();
    RecordProperty("TcpBytes", std::to_string(Bytes));
    EXPECT_GT(Bytes, 1e6) << "the transfer carried too little to tell";
    EXPECT_LT(DivertedDuring, 20u) << "TCP frames crossed into user space";
    EXPECT_EQ(After.SentPacketsIn, Before.SentPacketsIn);
    EXPECT_EQ(After.SentPacketsOut, Before.SentPacketsOut);
    EXPECT_EQ(After.ProcessedIn, Before.ProcessedIn);

    const std::string Again = Net->Peer.Output("ping -q -c 5 -i 0.2 -W 2 " + HostV4);
    EXPECT_GE(MinimumRtt(Again), 100.0) << Again;
}

// With nothing switched on, every frame is selected but nothing acts on it:
// the kernel passes and counts them, and the engine's counters show them as
// if they had crossed.
TEST_F(KernelRulesTrafficTest, DirectionsWithNothingInForceAreCountedInTheKernel) {
    Start();
    const uint64_t DivertedBefore = Diverted();
    const TCounted Before = Counted();
    const std::string Ping = Net->Peer.Output("ping -q -c 20 -i 0.05 -s 100 -W 2 " + HostV4);
    const uint64_t DivertedDuring = Diverted() - DivertedBefore;
    const TCounted After = Counted();
    EXPECT_LT(DivertedDuring, 5u) << Ping;
    EXPECT_GE(After.SentPacketsIn - Before.SentPacketsIn, 20u);
    EXPECT_GE(After.SentPacketsOut - Before.SentPacketsOut, 20u);
    EXPECT_EQ(After.ProcessedIn - Before.ProcessedIn, After.SentPacketsIn - Before.SentPacketsIn);
    // An echo request of 100 bytes of data is a frame of 14 + 20 + 8 + 100.
    EXPECT_GE(After.SentBytesIn - Before.SentBytesIn, 20u * 142);

    // Switching latency on brings the frames back to the engine at once.
    Values.LatencyEnabled = true;
    Values.LatencyImpact = 100;
    Values.DelayFrom = 20;
    ApplySettings(ssLatency, Values);
    const std::string Delayed = Net->Peer.Output("ping -q -c 5 -i 0.2 -W 2 " + HostV4);
    EXPECT_GE(MinimumRtt(Delayed), 40.0) << Delayed;
    EXPECT_GE(Diverted() - DivertedBefore, 10u);
}

} // namespace
