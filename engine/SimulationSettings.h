#pragma once
// The simulation settings the main window writes and the engine reads for
// every frame, all under SettingsLock: which direction is simulated, the
// filter, and each impairment's parameters. Beside them live the address
// groups the filter refers to and the host's own addresses it tests against.
#include "rules/GroupList.h"
#include "rules/LocalAddresses.h"
#include "rules/PortBlocking.h"
#include "rules/TrafficDirection.h"
#include "rules/TrafficFilter.h"

#include <cstdint>

enum TImpairmentMode : uint8_t { imPercentage = 0, imFixedNumber = 1 };
enum TLatencyKind : uint8_t { lkFixed = 0, lkRandom = 1 };
enum TCorruptionMethod : uint8_t { cmPercentage = 0, cmBitErrorRate = 1, cmBitErrorRatio = 2 };
enum TBerUnit : uint8_t { buSecond = 0, buMinute = 1, buHour = 2 };

struct TLatencySettings {
    bool Enabled = false;
    int32_t Impact = 0; // percentage of frames delayed
    TLatencyKind Kind = lkFixed;
    int32_t DelayFrom = 0;  // ms: the fixed delay, or the low end of the random range
    int32_t DelayTo = 0;    // ms: the high end of the random range
    double Correlation = 0; // 0 .. 0.95
};

struct TLossSettings {
    bool Enabled = false;
    int32_t BurstLo = 0;
    int32_t BurstHi = 0;
    int32_t BurstLeft = 0; // frames still to lose in the current burst
    TImpairmentMode Mode = imPercentage;
    int32_t Impact = 0; // share in 1/LossPercentageResolution, or N
};

struct TDuplicationSettings {
    bool Enabled = false;
    TImpairmentMode Mode = imPercentage;
    int32_t Impact = 0; // share in 1/DuplicationPercentageResolution, or N
};

struct TReorderingSettings {
    bool Enabled = false;
    int32_t Impact = 0; // share in 1/ReorderingPercentageResolution
    int32_t Gap = 0;    // later frames after which a held frame leaves
};

// Only the fields of the method in force are meaningful.
struct TCorruptionSettings {
    bool Enabled = false;
    TCorruptionMethod Method = cmPercentage;
    int32_t Impact = 0;   // cmPercentage: share in 1/CorruptionPercentageResolution
    int32_t BerCount = 0; // cmBitErrorRate: bit errors per BerUnit
    TBerUnit BerUnit = buSecond;
    double BerRatio = 0; // cmBitErrorRatio: probability of a bit error

    // Bit errors per second of the rate method; asserts that it is in force.
    double ErrorsPerSecond() const;
};

// The engine's live settings, in its own units (one instance, Settings):
// ApplySettings writes the impairments, InstallFilter and InstallGroups the
// filter, the loss stage BurstLeft; the packet path reads it under
// SettingsLock, everything else through CopySettings.
struct TSimulationSettings {
    TTrafficDirection Direction = tdIncoming;
    TTrafficFilter Filter;
    TLatencySettings Latency;
    TLossSettings Loss;
    TDuplicationSettings Duplication;
    TReorderingSettings Reordering;
    TCorruptionSettings Corruption;
    TPortBlocking PortBlocking;
};

extern TSimulationSettings Settings;

// The impairment settings one frame's stages read, copied once as the frame
// enters the engine instead of taking SettingsLock in every stage; a change
// made meanwhile takes effect with the next frame. Made by the packet path
// from Settings and read only by it; the loss stage still keeps BurstLeft in
// Settings, under SettingsLock.
struct TFrameSettings {
    TLatencySettings Latency;
    TLossSettings Loss;
    TDuplicationSettings Duplication;
    TReorderingSettings Reordering;
    TCorruptionSettings Corruption;
};

// With SettingsLock held.
TFrameSettings FrameSettings();
// Takes SettingsLock for the copy.
TFrameSettings CopyFrameSettings();
// The address groups the filter names by position; guarded by SettingsLock.
extern TGroupList Groups;
// The host's own addresses; guarded by their own lock.
extern TLocalAddresses LocalAddresses;

// Everything to zero: direction incoming, filter everything, impairments off
// with zero parameters, port blocking off with an empty list.
void ResetSettings();
