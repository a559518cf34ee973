#pragma once
// The options, the main window's placement and the bridge as kept in the
// user's settings ("Global" and "Bridge"): read once when the main window is
// created, written once when it closes. The window hands over and takes back
// plain values; placement is in the window's frame position and size.
#include "engine/BridgeSettings.h"

#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>

struct TRegistryValues {
    int32_t MaxQueueSize = 10000;
    int32_t GraphUnit = 0;
    int32_t GraphType = 0;
    int32_t PolylineStep = 3;
    bool GraphAutoScale = true;
    int32_t AutoScaleValue = 0;
    bool DisplayConnections = false;
    bool DisplayEffectView = true;
    bool PreciseTiming = false;
    // Present only when someone stored them; never written.
    std::optional<int32_t> LossPercentageResolution;
    std::optional<int32_t> DuplicationPercentageResolution;
    std::optional<int32_t> ReorderingPercentageResolution;
    bool Maximized = false;
    QRect Placement; // the normal placement; not read while maximised
    TBridgeSettings Bridge;
};

// What the placement defaults and limits are computed from.
struct TScreenArea {
    QSize PrimaryScreen; // the window is centred on it by default
    QRect Desktop;       // all monitors together
};

// Reads every value with its default; the placement defaults to DesignedSize
// centred on the primary screen, and is then kept on the desktop.
TRegistryValues LoadRegistryValues(const QSize& DesignedSize, const TScreenArea& Screens);

// Writes the options, the placement (only "Maximized" while maximised, so
// the last normal placement survives) and the bridge.
void SaveRegistryValues(const TRegistryValues& Values);

// A negative left or top edge becomes 0; a width or height beyond the
// desktop's becomes the desktop's.
QRect ClampPlacement(const QRect& Placement, const QRect& Desktop);
