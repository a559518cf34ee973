// Starting and stopping on the real driver while a flood crosses the
// interface: the runs add no taps, descriptors or threads, the driver takes
// its two taps away when it closes, and the interface carries traffic as
// before. The taps outlive each stop by design, so frames still queued for
// re-injection find their way.
#include "engine/ApplySettings.h"
#include "engine/ErrorReport.h"
#include "engine/Random.h"
#include "engine/Simulation.h"
#include "engine/SimulationSettings.h"
#include "engine/TuningValues.h"
#include "platform/LinuxDriver.h"
#include "tests/support/NetNs.h"
#include "tests/support/ProcessUsage.h"
#include "tests/support/UdpFlood.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

const std::string HostV4 = "10.214.7.1";
const std::string PeerV4 = "10.214.7.2";
constexpr int Runs = 100;

// The driver's taps are named lbw<index> and lbs<index>.
std::string Taps(const NetNs::TNamespace& Ns) {
    return Ns.Output("ip -o link show | grep -o \" lb[ws][0-9]*[:@]\" || true");
}

// A driver of its own, started and stopped Runs times, then closed: the
// taps stay two while it lives and go with it.
void Session(const NetNs::TNamespace& Host, const std::string& Interface, int Runs) {
    NetNs::TEnter Inside(Host);
    TLinuxDriver Driver;
    ASSERT_TRUE(Driver.IsDriverLoaded());
    TTcpAdapterList List;
    ASSERT_TRUE(Driver.GetTcpipBoundAdaptersInfo(List));
    THandle Adapter = 0;
    for (uint32_t I = 0; I < List.Count; ++I)
        if (Interface == List.Names[I])
            Adapter = List.Handles[I];
    ASSERT_NE(Adapter, 0u);
    TSimulator Simulator(Driver);
    TSettingsValues Values;
    Values.Rate = TShapingRate("10 Mbit/s", "10000000");
    Values.LatencyEnabled = true;
    Values.DelayFrom = 5;
    Values.LossEnabled = true;
    Values.ReorderingEnabled = true;
    Values.ReorderingImpact = 50;
    const std::string TwoTaps =
        " lbw" + std::to_string(Adapter) + ":\n lbs" + std::to_string(Adapter) + ":\n";
    for (int Run = 0; Run < Runs; ++Run) {
        Simulator.StartSimulation(TSimulationStart{Adapter, nullptr, nullptr}, Values);
        ASSERT_TRUE(Simulator.Running());
        Simulator.StopSimulation();
        ASSERT_EQ(Taps(Host), TwoTaps) << "run " << Run;
    }
}

TEST(StartStopLinux, HundredRunsUnderAFloodLeaveNothingBehind) {
    LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
    ResetSettings();
    ResetTuningValues();
    SetRandomSeed(11);
    NetNs::TNamespace Host("lbsh");
    NetNs::TNamespace Peer("lbsp");
    NetNs::TVeth Veth(Host, Peer);
    Host.Exec("ip addr add " + HostV4 + "/24 dev " + Veth.NameA);
    Peer.Exec("ip addr add " + PeerV4 + "/24 dev " + Veth.NameB);
    ASSERT_EQ(Peer.Try("ping -c 1 -W 5 " + HostV4 + " >/dev/null"), 0);
    NetNs::TUdpFlood Flood(Peer, HostV4, 200, std::chrono::seconds(120));

    // A first session with one run opens what lives as long as the process
    // (the shaper's token event); the flood's sockets are open by its end.
    Session(Host, Veth.NameA, 1);
    ASSERT_FALSE(HasFailure());
    ASSERT_GT(Flood.Sent(), 0u);
    const size_t Fds = ProcessUsage::OpenFds();
    const size_t Threads = ProcessUsage::Threads();
    Session(Host, Veth.NameA, Runs);
    EXPECT_EQ(Taps(Host), "");
    EXPECT_EQ(ProcessUsage::OpenFds(), Fds);
    EXPECT_EQ(ProcessUsage::Threads(), Threads);
    const uint64_t Sent = Flood.Sent();
    Flood.Stop();
    RecordProperty("DatagramsSent", std::to_string(Sent));
    EXPECT_GT(Sent, 1000u);
    EXPECT_EQ(Peer.Try("ping -c 1 -W 5 " + HostV4 + " >/dev/null"), 0);
}

} // namespace
