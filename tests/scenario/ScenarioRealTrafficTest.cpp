// A scenario played on real traffic: the engine on one end of a veth, pings
// from the other, and a latency step from 10 to 100 ms each way while the
// simulation runs. The round trip follows the step without a restart. Bounds
// are wide: this checks that the step reaches the packets, not how precisely.
#include "scenario/ScenarioPlayer.h"
#include "tests/engine/RealEngineHarness.h"

#include <chrono>
#include <thread>

namespace {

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

class ScenarioRealTrafficTest : public TRealEngineHarness {
protected:
    ScenarioRealTrafficTest() : TRealEngineHarness("lbsc", "10.214.9.1", "10.214.9.2") {}
};

TEST_F(ScenarioRealTrafficTest, LatencyStepShowsInThePingRoundTrip) {
    Start();

    TScenarioPlayer Player;
    TScenario Scenario;
    Scenario.Steps = {LatencyStep(4000, 10), LatencyStep(60000, 100)};
    Player.Play(Scenario);
    ASSERT_TRUE(WaitForStep(Player, 0));
    const double Before = NetNs::MinimumRtt(Net->Peer, HostV4, 4);
    ASSERT_TRUE(WaitForStep(Player, 1));
    const double After = NetNs::MinimumRtt(Net->Peer, HostV4, 4);
    Player.Stop();

    // 10 ms each way, then 100 ms each way; the bare veth adds well below 1 ms.
    EXPECT_GE(Before, 19.0);
    EXPECT_LT(Before, 150.0);
    EXPECT_GE(After, 199.0);
    EXPECT_LT(After, 2000.0);
}

} // namespace
