#pragma once
// Edits one step of a scenario: its duration and, page by page as on the main
// window's tabs, what it sets. A page whose "Keep what is in force" box is
// checked leaves that setting out of the step. The controls, ranges and
// checks are the tabs' own; OK closes only when every page that sets
// something holds values the engine takes, and otherwise names the first
// wrong field, brings its page to the front and focuses it.
#include "scenario/Scenario.h"
#include "ui/FieldChecks.h"

#include <QDialog>
#include <QString>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class QTabWidget;
class TModalCtrlFrame;

class TfmScenarioStep final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfmScenarioStep)
public:
    // The percentage track bars take the resolutions in force.
    explicit TfmScenarioStep(const TScenarioStep& Step, QWidget* Parent = nullptr);

    // The step as the controls hold it; valid once Check found nothing.
    TScenarioStep Step() const;
    // The first wrong field and the sentence that names it.
    std::optional<TInvalidField> Check() const;

private:
    // Construction, one page each (ScenarioStepDialog.cpp).
    QWidget* CreateRatePage();
    QWidget* CreateLatencyPage();
    QWidget* CreateLossPage();
    QWidget* CreateDuplicationPage();
    QWidget* CreateReorderingPage();
    QWidget* CreateCorruptionPage();
    QWidget* CreateBlockingPage();
    void ConnectControls();

    // Values in and out and their checks (ScenarioStepFields.cpp).
    void LoadStep(const TScenarioStep& Step);
    void LoadLatency(const TLatencySettings& Latency);
    void LoadLoss(const TLossSettings& Loss);
    void LoadCorruption(const TCorruptionSettings& Corruption);
    TLatencySettings CollectLatency() const;
    TLossSettings CollectLoss() const;
    TCorruptionSettings CollectCorruption() const;
    std::optional<TInvalidField> CheckRate() const;
    std::optional<TInvalidField> CheckLatency() const;
    std::optional<TInvalidField> CheckLoss() const;
    std::optional<TInvalidField> CheckCorruption() const;
    std::optional<TInvalidField> CheckBlocking() const;
    // Enabled states and label texts from the controls' values.
    void UpdateControls();
    void OKClick();

    QLineEdit* leStepDuration;
    QTabWidget* pcStep;
    QCheckBox* cbKeepRate;
    QLineEdit* leRate;
    QCheckBox* cbKeepLatency;
    QCheckBox* cbEnableLatency;
    QButtonGroup* rgDelaySettings;
    QLabel* lbApplyDelayOn;
    QSlider* tbLatency;
    QLabel* leDelayFrom;
    QSpinBox* udDelayFrom;
    QLabel* leDelayTo;
    QSpinBox* udDelayTo;
    QLabel* leLatencyCorrelation;
    QSpinBox* udLatencyCorrelation;
    QCheckBox* cbKeepLoss;
    QCheckBox* cbEnableLoss;
    QButtonGroup* rgLossType;
    QLabel* lbLossPercent;
    QSlider* tbPacketLoss;
    QLabel* leLossLo;
    QSpinBox* udLossLo;
    QLabel* leLossHi;
    QSpinBox* udLossHi;
    QCheckBox* cbKeepDuplication;
    QCheckBox* cbEnableDuplication;
    QButtonGroup* rgDuplicationType;
    QLabel* lbDuplication;
    QSlider* tbDuplication;
    QCheckBox* cbKeepReordering;
    QCheckBox* cbEnableReordering;
    QLabel* lbReordering;
    QSlider* tbReordering;
    QSpinBox* udReorderingGap;
    QCheckBox* cbKeepCorruption;
    QCheckBox* cbCorruption;
    QButtonGroup* rgCorruption;
    QLabel* lbCorruption;
    QSlider* tbCorruption;
    QLabel* lbCorruptBerValue;
    QLineEdit* leCorruptBerValue;
    QComboBox* cmbCorruptBerUnit;
    QCheckBox* cbKeepBlocking;
    QCheckBox* cbBlocking;
    QLineEdit* leBlocking;
    TModalCtrlFrame* mcOKCancel;
};
