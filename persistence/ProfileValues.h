#pragma once
// Everything a profile holds, as plain values: the main window's control
// states section by section, the rate table, the address groups and the
// filter. A section that a document lacks is absent here, so loading it
// leaves the window's controls of that section as they are; the groups are
// always present because a load always replaces them. A field's default is
// also what a document that lacks its element means (ProfileSections.h).
#include "rules/GroupList.h"
#include "rules/ShapingRate.h"
#include "rules/TrafficFilter.h"

#include <QString>
#include <cstdint>
#include <optional>

struct TProfileGeneral {
    // Ends with the "Unlimited" row after a load; absent when the document
    // has no rate list, which leaves the window's table as it is.
    std::optional<TShapingRateTable> Rates;
    int32_t Direction = 2; // rgDirection
    int32_t RateIndex = 0; // cmbRates
    // An item index in decimal, or an adapter's shown name; empty when the
    // document names no adapter, which selects the default one.
    QString CardIndex;
};

struct TProfileLatency {
    bool Enabled = false;
    int32_t Type = 0; // rgDelaySettings
    int32_t DelayFrom = 0;
    int32_t DelayTo = 0;
    int32_t Impact = 1;
    int32_t Correlation = 0;
};

struct TProfileLoss {
    bool Enabled = false;
    int32_t Impact = 10;
    int32_t Type = 0; // rgLossType
    int32_t BurstLo = 1;
    int32_t BurstHi = 1;
};

struct TProfileDuplication {
    bool Enabled = false;
    int32_t Impact = 10;
    int32_t Type = 0; // rgDuplicationType
};

struct TProfileReordering {
    bool Enabled = false;
    int32_t Impact = 10;
    int32_t Gap = 1;
};

struct TProfileCorruption {
    bool Enabled = false;
    int32_t Impact = 10;
    int32_t Type = 0; // 0 percentage, 1 bit error rate, 2 bit error ratio
    QString BerValue;
    int32_t Time = 0; // cmbCorruptBerUnit
};

struct TProfileCapture {
    bool Enabled = false;
    QString Before;
    QString After;
    int32_t WriteMode = 0; // cmbCaptureMode
};

struct TProfileBlocking {
    bool Enabled = false;
    QString PortList;
};

// A profile as persistence/ reads and writes it; the window fills and applies it to its controls.
struct TProfileValues {
    std::optional<TProfileGeneral> General;
    std::optional<TProfileLatency> Latency;
    std::optional<TProfileLoss> Loss;
    std::optional<TProfileDuplication> Duplication;
    std::optional<TProfileReordering> Reordering;
    std::optional<TProfileCorruption> Corruption;
    std::optional<TProfileCapture> Capture;
    std::optional<TProfileBlocking> Blocking;
    TGroupList Groups;
    // Absent when the document has no filter, which keeps the engine's.
    std::optional<TTrafficFilter> Filter;
};
