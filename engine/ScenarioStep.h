#pragma once
// Writes a scenario step into the running engine: what the step names is
// replaced, the rest stays in force. Frames already queued keep their release
// times and order; the shaper keeps its queue and sends it at the new rate.
// Takes the engine's locks inside, one at a time, as the window's own changes
// do.
#include "scenario/Scenario.h"

// Raises the error ApplyScenarioStep would raise for Step, touching nothing.
void CheckScenarioStep(const TScenarioStep& Step);
// Checks Step, then applies it. Raises EEngineError or EArgumentException.
void ApplyScenarioStep(const TScenarioStep& Step);
