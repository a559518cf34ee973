#pragma once
// Where a scenario stands after some played time: the step in force, the
// pass of a loop, and when the step ends. Steps are counted over all passes
// (pass * steps + index), so a player can tell how many went by between two
// looks and apply them merged.
#include "scenario/Scenario.h"

#include <cstdint>

struct TScenarioPosition {
    bool Finished = false; // played once and past its end
    uint64_t Step = 0;     // over all passes; the index is Step % steps
    uint64_t EndMs = 0;    // played time at which that step ends
};

// Scenario has steps, each of at least 1 ms.
TScenarioPosition LocateInScenario(const TScenario& Scenario, uint64_t ElapsedMs);

// Steps First..Last (counted over all passes) as one: each setting as the
// latest of them that names it.
TScenarioStep MergedSteps(const TScenario& Scenario, uint64_t First, uint64_t Last);
