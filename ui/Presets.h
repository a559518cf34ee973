#pragma once
// The built-in preset combinations of speed limit, latency and loss that
// imitate mobile and wireless links, the dialog that offers them, and what
// choosing one changes. Presets are compiled in; they are never stored.
#include "persistence/ProfileValues.h"
#include "rules/ShapingRate.h"

#include <QDialog>
#include <QIcon>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class QTreeView;

struct TPresetItem {
    uint8_t Kind = 0; // 0 3G, 1 Edge, 2 WiFi
    QString Name;     // also the name of the preset's transfer rate
    uint32_t SpeedIn = 0;
    uint32_t SpeedOut = 0;
    int32_t LatencyMs = 0;   // 0: no latency
    int32_t LossPercent = 0; // 0: no loss
};

const std::vector<TPresetItem>& BuiltInPresets();

// The position of the rate named exactly as the preset. A table without one
// gets a new rate "SpeedIn:SpeedOut" appended first; an existing rate of
// that name is used as it is, whatever its numbers.
int PresetRateIndex(TShapingRateTable& Table, const TPresetItem& Preset);

// Latency fixed at LatencyMs for every packet, loss at LossPercent in tenths
// of a percent, each enabled exactly when its number is not 0.
void ApplyPresetImpairments(const TPresetItem& Preset, TProfileLatency& Latency,
                            TProfileLoss& Loss);

class TfmPresets final : public QDialog {
    Q_OBJECT
public:
    // KindIcons: the row icons of 3G, Edge and WiFi.
    TfmPresets(const std::array<QIcon, 3>& KindIcons, QWidget* Parent = nullptr);

    const TPresetItem& Chosen() const { return FChosen; }
    QTreeView* PresetList() const { return lvPreset; }

private:
    void FillPresets(const std::array<QIcon, 3>& KindIcons);
    void ApplyClick();

    std::vector<TPresetItem> FPresets;
    TPresetItem FChosen;
    QTreeView* lvPreset;
};
