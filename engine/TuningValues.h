#pragma once
// Process-wide tuning values, read from the user's settings when the main
// window is created. The resolutions are the slider ranges of the percentage
// impairments; MaxQueueSize is the capacity of each engine queue, taken when a
// simulation starts. PreciseTiming makes the reading threads poll for frames
// and release times instead of sleeping; they read it on every round, so a
// change applies to a running simulation at once.
#include <atomic>
#include <cstdint>

extern int32_t LossPercentageResolution;
extern int32_t DuplicationPercentageResolution;
extern int32_t ReorderingPercentageResolution;
extern const int32_t CorruptionPercentageResolution;
extern int32_t MaxQueueSize;
extern std::atomic<bool> PreciseTiming;

// Back to the built-in defaults.
void ResetTuningValues();
