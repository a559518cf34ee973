#pragma once
// A scenario: conditions that change while a simulation runs, as an ordered
// list of steps played once or in a loop. Each step lasts DurationMs and sets
// only what it names; everything it leaves out stays as the step before (or
// the window) left it. The values are the engine's own, so that a step change
// is applied to the running engine as one settings write.
//
// In a profile it is the optional element
//   <scenario loop="false">
//     <step duration="5000">
//       <rate>10000000:10000000</rate>   (in:out in bit/s, 0 = no limit)
//       <latency>...</latency> <loss>...</loss> <duplication>...</duplication>
//       <reordering>...</reordering> <corruption>...</corruption>
//       <blocking>...</blocking>          (each as the profile's own section)
//     </step>
//   </scenario>
// which a profile without it lacks and an older reader ignores.
#include "engine/SimulationSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TScenarioRate {
    int32_t RateIn = 0;  // bit/s from the network, 0 = no limit
    int32_t RateOut = 0; // bit/s from the host, 0 = no limit
};

struct TScenarioBlocking {
    bool Enabled = false;
    std::string PortList; // as typed on the Port Blocking tab
};

struct TScenarioStep {
    uint32_t DurationMs = 0; // at least 1
    std::optional<TScenarioRate> Rate;
    std::optional<TLatencySettings> Latency;
    std::optional<TLossSettings> Loss;
    std::optional<TDuplicationSettings> Duplication;
    std::optional<TReorderingSettings> Reordering;
    std::optional<TCorruptionSettings> Corruption;
    std::optional<TScenarioBlocking> Blocking;
};

struct TScenario {
    std::vector<TScenarioStep> Steps;
    bool Loop = false;

    bool Empty() const { return Steps.empty(); }
    // The sum of the steps' durations: one pass.
    uint64_t DurationMs() const;
};
