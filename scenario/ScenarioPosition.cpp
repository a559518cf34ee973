/*
 * Converts played time into a step number that keeps rising through loop passes, and folds a range
 * of such numbers into one step. Both functions take the number modulo the step count to find the
 * entry in the list.
 */
#include "scenario/ScenarioPosition.h"

#include "common/Assert.h"

#include <algorithm>

TScenarioPosition LocateInScenario(const TScenario& Scenario, uint64_t ElapsedMs) {
    const uint64_t PassMs = Scenario.DurationMs();
    LB_ASSERT(PassMs > 0);
    TScenarioPosition Position;
    if (!Scenario.Loop && ElapsedMs >= PassMs) {
        Position.Finished = true;
        Position.Step = Scenario.Steps.size();
        Position.EndMs = PassMs;
        return Position;
    }
    const uint64_t Pass = ElapsedMs / PassMs;
    // With looping steps of 100 and 50 ms, 320 ms is pass 2 with 20 ms in it, so Step is 4 and
    // EndMs is 400.
    const uint64_t InPass = ElapsedMs % PassMs;
    uint64_t StepEnd = 0;
    size_t Index = 0;
    for (; Index < Scenario.Steps.size(); ++Index) {
        StepEnd += Scenario.Steps[Index].DurationMs;
        // A time equal to a step's end belongs to the next step.
        if (InPass < StepEnd)
            break;
    }
    Position.Step = Pass * Scenario.Steps.size() + Index;
    Position.EndMs = Pass * PassMs + StepEnd;
    return Position;
}

namespace {

template <typename T> void Overlay(std::optional<T>& Into, const std::optional<T>& Later) {
    if (Later)
        Into = Later;
}

} // namespace

// With three steps, a range of 2 to 10 shrinks to 8 to 10, which visits indexes 2, 0 and 1.
TScenarioStep MergedSteps(const TScenario& Scenario, uint64_t First, uint64_t Last) {
    LB_ASSERT(!Scenario.Steps.empty() && First <= Last);
    const uint64_t Count = Scenario.Steps.size();
    // Every step appears among the last Count, so earlier passes change nothing.
    First = std::max(First, Last + 1 >= Count ? Last + 1 - Count : 0);
    TScenarioStep Merged;
    for (uint64_t Step = First; Step <= Last; ++Step) {
        const TScenarioStep& Later = Scenario.Steps[Step % Count];
        Merged.DurationMs = Later.DurationMs;
        Overlay(Merged.Rate, Later.Rate);
        Overlay(Merged.Latency, Later.Latency);
        Overlay(Merged.Loss, Later.Loss);
        Overlay(Merged.Duplication, Later.Duplication);
        Overlay(Merged.Reordering, Later.Reordering);
        Overlay(Merged.Corruption, Later.Corruption);
        Overlay(Merged.Blocking, Later.Blocking);
    }
    return Merged;
}
