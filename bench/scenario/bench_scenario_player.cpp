// How late the scenario player applies each step after its time: a scenario of
// short steps played against a stand-in for the engine that notes when each
// step arrives, the time each was due taken from the start of the play. The
// figures (counters, in ms) include the thread's wake-up, which is what a
// step's change waits for on this machine. A step more than 10 ms late, or
// one merged into the next because its wake-up came too late, fails the run.
#include "scenario/ScenarioPlayer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr uint32_t StepMs = 20;
constexpr double LimitMs = 10;

void BM_ScenarioStepLateness(benchmark::State& State) {
    const int Steps = static_cast<int>(State.range(0));
    TScenario Scenario;
    for (int I = 0; I < Steps; ++I) {
        TScenarioStep Step;
        Step.DurationMs = StepMs;
        Step.Rate = TScenarioRate{I, I};
        Scenario.Steps.push_back(Step);
    }
    std::vector<double> Late;
    for (auto _ : State) {
        std::mutex Lock;
        std::vector<std::pair<int32_t, TClock::time_point>> Applied;
        TScenarioPlayer Player([&](const TScenarioStep& Step) {
            const auto Now = TClock::now();
            std::lock_guard Guard(Lock);
            Applied.emplace_back(Step.Rate->RateIn, Now);
        });
        const auto Start = TClock::now();
        Player.Play(Scenario);
        Player.WaitUntilEnded();
        Late.clear();
        for (const auto& [Index, At] : Applied)
            Late.push_back(std::chrono::duration<double, std::milli>(
                               At - Start - std::chrono::milliseconds(Index * StepMs))
                               .count());
    }
    std::sort(Late.begin(), Late.end());
    const auto At = [&](double Share) {
        return Late.empty() ? 0 : Late[static_cast<size_t>(Share * (Late.size() - 1))];
    };
    State.counters["steps"] = static_cast<double>(Steps);
    State.counters["applied"] = static_cast<double>(Late.size());
    State.counters["late_p50_ms"] = At(0.5);
    State.counters["late_p99_ms"] = At(0.99);
    State.counters["late_max_ms"] = Late.empty() ? 0 : Late.back();
    if (static_cast<int>(Late.size()) != Steps)
        State.SkipWithError("steps were merged: a wake-up came after the next step's time");
    else if (Late.back() > LimitMs)
        State.SkipWithError("a step was applied more than 10 ms after its time");
}

BENCHMARK(BM_ScenarioStepLateness)->Arg(250)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
