#pragma once
// Copies the main window's values into Settings and the shaper's byte rates.
// The window fills TSettingsValues from its controls (texts already parsed:
// BerCount as a decimal integer and BerRatio in the user's number format, 0
// when unreadable) and calls ApplySettings with the section that changed.
// Everything that can fail is checked before the group it belongs to is
// touched; an error ends the call where it occurred, leaving the groups
// already copied in place, and carries the text to show.
#include "rules/ShapingRate.h"

#include <cstdint>
#include <optional>
#include <string>

enum TSettingsSection : uint8_t {
    ssAll = 0,
    ssTransferRate = 1,
    ssLatency = 2,
    ssLoss = 3,
    ssDuplication = 4,
    ssReordering = 5,
    ssCorruption = 6,
    ssPortBlocking = 7,
};

// The window's controls as plain values, one field per control: the main
// window fills it (tests and benchmarks stand in for the window), and only
// ApplySettings reads it, checking each group and turning it into the
// engine's units in Settings. Neither stored nor seen by the packet path.
struct TSettingsValues {
    int DirectionIndex = 2; // rgDirection: 0 incoming, 1 outgoing, 2 both
    // The selected row of the rate list; empty when no row is selected.
    std::optional<TShapingRate> Rate;

    bool LatencyEnabled = false;
    int32_t LatencyImpact = 100;
    int LatencyKindIndex = 0; // rgDelaySettings
    int32_t DelayFrom = 100;
    int32_t DelayTo = 500;
    int32_t CorrelationPercent = 0; // 0..95

    bool LossEnabled = false;
    int32_t LossA = 1, LossB = 1; // the two burst limits, in either order
    int LossTypeIndex = 0;        // rgLossType
    int32_t LossImpact = 1;

    bool DuplicationEnabled = false;
    int DuplicationTypeIndex = 0; // rgDuplicationType
    int32_t DuplicationImpact = 1;

    bool ReorderingEnabled = false;
    int32_t ReorderingImpact = 1;
    int32_t ReorderingGap = 1;

    bool CorruptionEnabled = false;
    int CorruptionMethodIndex = 0; // 0 percent, 1 bit error rate, 2 bit error ratio
    int32_t CorruptionImpact = 1;
    int32_t BerCount = 0;
    int BerUnitIndex = 0; // cmbCorruptBerUnit
    double BerRatio = 0;

    bool BlockingEnabled = false;
    std::string BlockingText;
};

// Raises EEngineError or EArgumentException (bad port list) with the text to
// show.
void ApplySettings(TSettingsSection Section, const TSettingsValues& Values);
