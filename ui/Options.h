#pragma once
// The graph's unit, type and scale, the capacity of the engine's packet
// queues and whether the engine keeps time by polling. The dialog edits a
// copy; the caller takes the values back after OK and applies them. Every
// value it hands back lies in the range the stored settings accept.
#include <QDialog>
#include <cstdint>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class TModalCtrlFrame;

struct TOptionsValues {
    int GraphUnit = 0; // 0 bit/s, 1 byte/s
    int GraphType = 0; // 0 histogram, 1 polyline, 2 columns
    bool GraphAutoScale = true;
    int32_t AutoScaleValue = 0; // the fixed maximum, in the graph's unit
    int32_t MaxQueueSize = 10000;
    bool PreciseTiming = false; // poll for frames and release times
};

inline constexpr int32_t MinQueueSize = 10;
inline constexpr int32_t MaxQueueSizeLimit = 10000;

class TfmOptions final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfmOptions)
public:
    // A unit or type outside its range opens with the first item chosen.
    explicit TfmOptions(const TOptionsValues& Values, QWidget* Parent = nullptr);

    TOptionsValues Values() const;

private:
    QWidget* CreateScaleGroup(const TOptionsValues& Values);
    QWidget* CreateQueueGroup(const TOptionsValues& Values);
    QWidget* CreateTimingGroup(const TOptionsValues& Values);
    void UpdateWidgets();

    QButtonGroup* rgGraphUnit;
    QButtonGroup* rgGraphType;
    QRadioButton* rbScaleAuto;
    QRadioButton* rbScaleFixed;
    QLabel* lbScale;
    QLineEdit* leScale;
    QLabel* leMaxQueueSize;
    QSpinBox* udMaxQueueSize;
    QCheckBox* cbPreciseTiming;
    QLabel* lbPreciseTimingCost;
    TModalCtrlFrame* mcOKCancel;
};
