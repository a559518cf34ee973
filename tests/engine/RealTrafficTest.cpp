/*
 * Measures what the engine does to real ping, TCP and UDP traffic between two network namespaces.
 * The impairment tests set Values before Start, run a tool from the peer and parse its printed
 * summary, with bounds wide enough for timing and chance. The other two cover a start that fails
 * and a stop under load, and both end with a ping to show that the interface still carries
 * traffic.
 */
#include "engine/ApplySettings.h"
#include "engine/EngineErrors.h"
#include "engine/ErrorReport.h"
#include "tests/engine/RealEngineHarness.h"
#include "tests/support/UdpFlood.h"

#include <cstdio>

namespace {

class RealTrafficTest : public TRealEngineHarness {
protected:
    RealTrafficTest() : TRealEngineHarness("lbe", "10.214.0.1", "10.214.0.2") {}
};

TEST_F(RealTrafficTest, FixedLatencyOnBothDirectionsAddsUpInThePingTime) {
    Values.DirectionIndex = tdBoth;
    Values.LatencyEnabled = true;
    Values.LatencyImpact = 100;
    Values.DelayFrom = 100;
    Start();
    const std::string Out = Net->Peer.Output("ping -q -c 20 -i 0.2 -W 2 " + HostV4);
    // The summary reads "= min/avg/max/...", so this takes the first figure and the next pattern
    // the second. If the summary is missing, both are -1 and the check on Min fails.
    const double Min = Number(Out, R"(= ([0-9.]+)/)");
    const double Avg = Number(Out, R"(= [0-9.]+/([0-9.]+)/)");
    RecordProperty("RttAvgMs", std::to_string(Avg));
    // The request is delayed coming in and the reply going out, so 100 + 100 ms is a hard floor;
    // the average gets another 100 ms for scheduling.
    EXPECT_GE(Min, 200.0) << Out;
    EXPECT_LT(Avg, 300.0) << Out;
}

TEST_F(RealTrafficTest, TenPercentIncomingLossLosesAboutATenthOfThePings) {
    Values.DirectionIndex = tdIncoming;
    Values.LossEnabled = true;
    Values.LossImpact = LossPercentageResolution / 10;
    Start();
    const std::string Out =
        Net->Peer.Output("ping -q -c 1000 -i 0.002 -W 1 " + HostV4 + " || true");
    const double Loss = Number(Out, R"(([0-9.]+)% packet loss)");
    RecordProperty("LossPercent", std::to_string(Loss));
    // About 100 of 1000 pings should be lost, with a standard deviation near 9.5, so 5 to 15
    // percent leaves some five deviations on each side.
    EXPECT_GE(Loss, 5.0) << Out;
    EXPECT_LE(Loss, 15.0) << Out;
}

TEST_F(RealTrafficTest, OneMegabitLimitHoldsATcpTransferNearOneMegabit) {
    Values.DirectionIndex = tdBoth;
    Values.Rate = TShapingRate("1 Mbit/s", "1000000");
    Start();
    // The omitted first second keeps TCP's slow start and any burst from saved-up tokens out of
    // the result.
    const std::string Out = Iperf("-t 4 -O 1");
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
    // The tap's name is taken by a device that is not a tap, so the kernel refuses to create the
    // tap with "Invalid argument".
    Net->Host.Exec("ip link add " + Tap + " type veth peer name " + Tap + "p");
    try {
        Simulator->StartSimulation(TSimulationStart{Adapter, nullptr, nullptr}, Values);
        ADD_FAILURE() << "the start did not fail";
    } catch (const EEngineError& Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "Failed to set filter: creating tap " + Tap + ": Invalid argument");
    }
    EXPECT_FALSE(Simulator->Running());
    EXPECT_EQ(Net->Peer.Try("ping -c 1 -W 5 " + HostV4 + " >/dev/null"), 0);
}

// Frames longer than a packet buffer pass the engine by; a steady stream of
// them must not keep the read thread from seeing the stop.
TEST_F(RealTrafficTest, StopDuringAJumboFloodReturnsPromptly) {
    // Both ends need the larger MTU; otherwise the 8000-byte datagrams would be split into
    // fragments that fit a packet buffer.
    Net->Host.Exec("ip link set " + Net->Veth.NameA + " mtu 9000");
    Net->Peer.Exec("ip link set " + Net->Veth.NameB + " mtu 9000");
    Start();
    NetNs::TUdpFlood Flood(Net->Peer, HostV4, 8000, std::chrono::seconds(20));
    // The flood is to last 20 seconds, so it is still running when the stop begins, and a read
    // thread held up by it would overrun the 3-second limit.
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
    EXPECT_EQ(Net->Peer.Try("ping -c 1 -W 5 -s 8000 " + HostV4 + " >/dev/null"), 0);
}

} // namespace
