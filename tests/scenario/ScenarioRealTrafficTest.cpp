// A scenario played on real traffic: the engine on one end of a veth, pings
// from the other, and a latency step from 10 to 100 ms each way while the
// simulation runs. The round trip follows the step without a restart. Bounds
// are wide: this checks that the step reaches the packets, not how precisely.
#include "engine/Random.h"
#include "engine/Simulation.h"
#include "engine/SimulationSettings.h"
#include "engine/TuningValues.h"
#include "platform/LinuxDriver.h"
#include "scenario/ScenarioPlayer.h"
#include "tests/support/NetNs.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace {

const std::string HostV4 = "10.214.9.1";
const std::string PeerV4 = "10.214.9.2";

TScenarioStep LatencyStep(uint32_t DurationMs, int32_t DelayMs) {
    TScenarioStep Step;
    Step.DurationMs = DurationMs;
    Step.Latency = TLatencySettings{true, 100, lkFixed, DelayMs, DelayMs, 0};
    return Step;
}

bool WaitForStep(const TScenarioPlayer& Player, int Index) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Player.Status().StepIndex != Index) {
        if (std::chrono::steady_clock::now() > Deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(ScenarioRealTrafficTest, LatencyStepShowsInThePingRoundTrip) {
    LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
    ResetSettings();
    ResetTuningValues();
    SetRandomSeed(11);
    NetNs::TTwoHosts Net("lbsc", HostV4, PeerV4);
    // The driver's taps and the engine's threads belong to the host side.
    const NetNs::TEnter Inside(Net.Host);
    std::unique_ptr<TLinuxDriver> Driver;
    std::unique_ptr<TSimulator> Simulator;
    {
        Driver = std::make_unique<TLinuxDriver>();
        ASSERT_TRUE(Driver->IsDriverLoaded());
        TTcpAdapterList List;
        ASSERT_TRUE(Driver->GetTcpipBoundAdaptersInfo(List));
        THandle Adapter = 0;
        for (uint32_t I = 0; I < List.Count; ++I)
            if (Net.Veth.NameA == List.Names[I])
                Adapter = List.Handles[I];
        ASSERT_NE(Adapter, 0u);
        Simulator = std::make_unique<TSimulator>(*Driver);
        TSettingsValues Values;
        Values.Rate = TShapingRate();
        Values.Rate->Name = SUnlimited;
        Simulator->StartSimulation(TSimulationStart{Adapter, nullptr, nullptr}, Values);
        ASSERT_TRUE(Simulator->Running());
    }
    ASSERT_EQ(Net.Peer.Try("ping -c 1 -W 5 " + HostV4 + " >/dev/null"), 0);

    TScenarioPlayer Player;
    TScenario Scenario;
    Scenario.Steps = {LatencyStep(4000, 10), LatencyStep(60000, 100)};
    Player.Play(Scenario);
    ASSERT_TRUE(WaitForStep(Player, 0));
    const double Before = NetNs::MinimumRtt(Net.Peer, HostV4, 4);
    ASSERT_TRUE(WaitForStep(Player, 1));
    const double After = NetNs::MinimumRtt(Net.Peer, HostV4, 4);
    Player.Stop();
    Simulator.reset();
    Driver.reset();

    // 10 ms each way, then 100 ms each way; the bare veth adds well below 1 ms.
    EXPECT_GE(Before, 19.0);
    EXPECT_LT(Before, 150.0);
    EXPECT_GE(After, 199.0);
    EXPECT_LT(After, 2000.0);
}

} // namespace
