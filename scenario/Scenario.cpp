/*
 * Sums step durations in 64 bits; no steps give zero.
 */
#include "scenario/Scenario.h"

uint64_t TScenario::DurationMs() const {
    uint64_t Total = 0;
    for (const TScenarioStep& Step : Steps)
        Total += Step.DurationMs;
    return Total;
}
