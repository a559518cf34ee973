/*
 * Defines the tuning values and their reset from shared defaults, so a reset restores the starting
 * values.
 */
#include "engine/TuningValues.h"

namespace {
// With 1000 steps, an Impact of 25 means 2.5 %.
constexpr int32_t DefaultResolution = 1000;
constexpr int32_t DefaultMaxQueueSize = 10000;
} // namespace

int32_t LossPercentageResolution = DefaultResolution;
int32_t DuplicationPercentageResolution = DefaultResolution;
int32_t ReorderingPercentageResolution = DefaultResolution;
// Constant, so the reset has nothing to restore here.
const int32_t CorruptionPercentageResolution = DefaultResolution;
int32_t MaxQueueSize = DefaultMaxQueueSize;
std::atomic<bool> PreciseTiming{false};

void ResetTuningValues() {
    LossPercentageResolution = DefaultResolution;
    DuplicationPercentageResolution = DefaultResolution;
    ReorderingPercentageResolution = DefaultResolution;
    MaxQueueSize = DefaultMaxQueueSize;
    PreciseTiming.store(false);
}
