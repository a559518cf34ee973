#pragma once
// The main window. It holds every impairment setting as the state of its
// controls and copies a group of them into the engine's shared settings
// whenever a control of that group changes; it starts and stops the engine
// and shows the traffic it counts. It also serves start-up: a later start's
// command line, being brought to the front, and ending the program when it
// closes, also while hidden. Without a driver the adapter list stays empty
// and Start does nothing.
#include "engine/AdapterList.h"
#include "engine/ApplySettings.h"
#include "engine/BridgeSettings.h"
#include "monitor/TimedData.h"
#include "persistence/ProfileValues.h"
#include "rules/ShapingRate.h"
#include "ui/DataModule.h"
#include "ui/FieldChecks.h"

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QSlider;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class TCaptureSink;
class TEffectChart;
class TLinkWatch;
class TNetStat;
class TOnlineUpdate;
struct TPresetItem;
class TEngineBridge;
class THistogram;
class TPacketDriver;
class TSimulator;
class TScenarioControl;
class TScenarioSheet;
class TStatusBar;

class TSimulatorForm final : public QMainWindow {
    Q_OBJECT
public:
    explicit TSimulatorForm(TPacketDriver* Driver = nullptr, QWidget* Parent = nullptr);
    ~TSimulatorForm() override;

    // The process's own arguments, once, right after creation: the run-time
    // limit, and the first profile that loads starts the simulation; without
    // one the configuration of the last close is restored.
    void ProcessCommandLine();
    // The whole command line of a later start, program path first: every
    // profile named is loaded and applied, a stopped simulation stays stopped.
    void ProcessRemoteCommandLine(const QString& Text);

    // An empty file name is the configuration kept between runs. Loading
    // reports its own errors and is true when a profile was applied; it is
    // false also when the profile named an adapter that is not there, though
    // its other settings were applied.
    bool LoadProfile(const QString& FileName);
    // File > Load Profile with the file chosen: read and checked first, so a
    // failure changes nothing; a running simulation stops only when the
    // profile chooses another adapter, and the user is told so.
    void OpenProfile(const QString& FileName);
    void SaveProfile(const QString& FileName);
    // Options, placement and bridge; read once at creation, written at close.
    void LoadRegistrySettings();
    void SaveRegistrySettings() const;
    void ApplyPreset(const TPresetItem& Preset);

    void BringToFront();

    // Copies one group of settings (and always the direction) into the
    // engine; a failure is shown and the controls keep their state.
    void ApplySettings(TSettingsSection Section);
    // Applies everything again when the window becomes active. A failure the
    // user has already seen is not shown again until a setting changes or
    // the user acts, or closing its box would bring it straight back.
    void ApplyOnActivation();
    void StartSimulation();
    void StopSimulation();
    bool Running() const;

    // Enables every control of a tab sheet but its Enable check box exactly
    // when that box is checked.
    void EnableTabControls(QWidget* Sheet, QCheckBox* Enable);
    void RefillRateList();
    void ApplyGraphOptions();
    void RefreshStatistics();
    void PerSecondTick();
    // The connection list, refreshed by TimerConnections while a simulation
    // runs and "Display Connections" is checked.
    void RefreshConnections();
    // Every row, or only the selected ones. A refusal is shown and the other
    // rows are still tried.
    void TerminateConnections(bool SelectedOnly);

    // Seconds after which a running simulation stops and the window closes;
    // 0 for no limit.
    void SetRuntimeLimit(uint32_t Seconds) { FRuntimeLimit = Seconds; }
    uint32_t RuntimeLimit() const { return FRuntimeLimit; }
    const TBridgeSettings& Bridge() const { return FBridge; }
    const TTimedDataList& TimedList() const { return FTimedList; }
    THistogram& Graph() const { return *FGraph; }
    TEffectChart& EffectChart() const { return *FEffectChart; }

protected:
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    // Construction, one step each (MainViewLayout.cpp, MainViewTabs.cpp).
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    QWidget* CreateAdapterPanel();
    QTabWidget* CreatePageControl();
    QWidget* CreateTransferSheet();
    QWidget* CreateLatencySheet();
    QWidget* CreateLossSheet();
    QWidget* CreateDuplicationSheet();
    QWidget* CreateReorderingSheet();
    QWidget* CreateCorruptionSheet();
    QWidget* CreateBlockingSheet();
    QWidget* CreateCaptureSheet();
    // The scenario window and what plays it (MainViewScenario.cpp).
    void CreateScenarioControl();
    bool ScenarioActive() const;
    void ScenarioSimulationChanged(bool Running);
    // A profile's scenario in and out of the scenario editor, and played when
    // a profile comes from a command line (MainViewScenarioRun.cpp).
    // Nothing when there was nothing to read or the failure has been shown.
    static std::optional<TProfileValues> ReadShowingFailure(const QString& FileName);
    void ReadScenario(TProfileValues& Values) const;
    void WriteScenario(const TProfileValues& Values);
    void PlayProfileScenario();
    // A hidden run's scenario has ended, and with it the run.
    bool ScenarioEndedRun() const;
    // A later start's profile: loaded, applied, its scenario played while
    // simulating.
    void LoadRemoteProfile(const QString& FileName);
    QSplitter* CreateMonitorSplitter();
    void CreateGraph();
    void ConnectControls();
    void ConnectImpairmentControls();
    void FillAdapterList();
    // Follows the interfaces the kernel announces (MainViewAdapters.cpp).
    void WatchAdapters();
    void RefreshAdapterList();
    void InitialiseControls();

    // Events of the controls (MainViewEvents.cpp).
    void DelaySettingsClick(int Index);
    void UpdateLossBurstControls();
    void UpdateLossLabel();
    void UpdateDuplicationLabel();
    void UpdateReorderingLabel();
    void UpdateCorruptionControls();
    bool BerValueValid() const;
    void CorruptionTypeChanged();
    void EditRatesClick();
    void InterfaceChange();
    void CaptureBrowseClick(QLineEdit* Edit);

    // Fields that can be wrong (MainViewValidation.cpp).
    bool DelayRangeValid() const;
    bool LossRangeValid() const;
    void MarkInvalidFields();
    // The first wrong field of an enabled impairment in Section (every
    // section for ssAll), whose group must not be applied.
    std::optional<TInvalidField> InvalidField(TSettingsSection Section) const;
    // What keeps Start from running: a wrong field, or a port list that does
    // not parse while port blocking is on.
    std::optional<TInvalidField> StartRefusal() const;
    // Brings the field's tab to the front, focuses the field and says why.
    void ShowInvalidField(const TInvalidField& Invalid);

    // Settings from the controls (MainViewApply.cpp).
    void ApplyAndReport(TSettingsSection Section);
    void ShowFailure(const QString& Message);
    TSettingsValues CollectSettings() const;
    int CorruptionMethodIndex() const;

    // Running (MainViewRun.cpp).
    void StartStopExecute();
    void SetStartStopLook(bool Running);
    void ShowBridging(bool Bridging);
    void LaunchSimulation();
    // Null for an empty file name.
    std::unique_ptr<TCaptureSink> CreateCaptureWriter(const QString& FileName) const;

    // The options, filter, groups, bridge and about dialogs
    // (MainViewSetupDialogs.cpp). The filter and the groups go in and out
    // through the engine's functions.
    void OptionsExecute();
    void FilterExecute();
    void GroupsExecute();
    void BridgingExecute();
    void AboutExecute();

    // Profiles, presets and start-up (MainViewProfile.cpp, MainViewStartUp.cpp).
    TProfileValues ReadControls() const;
    // False when the profile names an adapter that is not there: that was
    // shown, the rest is written and the adapter chosen stays, but a start
    // from the command line must not run on an adapter nobody asked for.
    bool WriteProfile(const TProfileValues& Values);
    std::optional<int> ProfileAdapter(const QString& CardIndex) const;
    bool SelectProfileAdapter(const QString& CardIndex);
    void LoadProfileExecute();
    void SaveProfileExecute();
    void PresetParamsExecute();
    void EndFailedScriptedStart();

    // Actions' enabled states, the views they show and the dialogs they open
    // (MainViewActions.cpp).
    void UpdateActions();
    void ConnectDialogActions();
    void ShowConnectionsExecute();
    void EffectViewExecute();
    void GraphSaveExecute();

    TPacketDriver* FDriver;
    TdmDefault FImages;
    // A child of the window, so Qt deletes it after every member, the
    // simulator included; the destructor's StopSimulation has ended the
    // engine's threads before either goes.
    TEngineBridge* FEngineBridge;
    std::unique_ptr<TSimulator> FSimulator;
    TAdapterList FAdapters;
    TShapingRateTable FRateTable;
    TTimedDataList FTimedList;
    TBridgeSettings FBridge;
    std::unique_ptr<TOnlineUpdate> FOnlineUpdate;
    uint32_t FRuntimeLimit = 0;
    // Set when a hidden run without a limit plays a scenario that ends.
    bool FEndWithScenario = false;
    bool FWindowReady = false;
    bool FStarting = false;
    // While a profile's values go into the controls one by one, none of the
    // mixtures on the way reaches the engine; the whole is applied after.
    bool FWritingProfile = false;
    // The last failure shown; empty once a setting changed or the user acted.
    QString FShownFailure;

    // Graph options, as the options dialog edits them.
    int FGraphUnit = 0;
    int FGraphType = 0;
    int FPolylineStep = 3;
    bool FGraphAutoScale = true;
    int FAutoScaleValue = 0;

    std::unique_ptr<TNetStat> FNetStat;
    std::unique_ptr<TLinkWatch> FLinkWatch;
    // Its player ends before the engine's objects go.
    std::unique_ptr<TScenarioControl> FScenario;

    QTimer Timer;
    QTimer TimerConnections;
    QTimer TimerIdle;

    QAction* acStartStop;
    QAction* acLoadProfile;
    QAction* acSaveProfile;
    QAction* acFilter;
    QAction* acOptions;
    QAction* acPresetParams;
    QAction* acBridging;
    QAction* acGroups;
    QAction* acScenario;
    QAction* acShowConnections;
    QAction* acEffectView;
    QAction* acGraphGoBack;
    QAction* acGraphGoForward;
    QAction* acGraphSave;
    QAction* acTerminateConnection;
    QAction* acTerminateAll;
    QAction* acCheckForUpdates;
    QAction* acHelp;
    QAction* acWebSite;
    QAction* acAbout;
    QMenu* GraphPopupMenu;
    QMenu* pmConnections;

    // Controls carry the names the rest of the program knows them by, also as
    // object names. A labelled edit is its caption (le...) beside the spin box
    // (ud...) that holds its number.
    QToolBar* ToolBar;
    QComboBox* cmbInterface;
    QToolButton* btStart;
    QLabel* lbBridging;
    QTabWidget* PageControl;
    QWidget* tsTransferRate;
    QComboBox* cmbRates;
    QButtonGroup* rgDirection;
    QTreeWidget* ListViewStats;
    QWidget* tsLatency;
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
    QWidget* tsPacketLoss;
    QCheckBox* cbEnableLoss;
    QButtonGroup* rgLossType;
    QLabel* lbLossPercent;
    QSlider* tbPacketLoss;
    QLabel* leLossLo;
    QSpinBox* udLossLo;
    QLabel* leLossHi;
    QSpinBox* udLossHi;
    QWidget* tsDuplication;
    QCheckBox* cbEnableDuplication;
    QButtonGroup* rgDuplicationType;
    QLabel* lbDuplication;
    QSlider* tbDuplication;
    QWidget* tsReordering;
    QCheckBox* cbEnableReordering;
    QLabel* lbReordering;
    QSlider* tbReordering;
    QLabel* leReorderingGap;
    QSpinBox* udReorderingGap;
    QWidget* tsCorruption;
    QCheckBox* cbCorruption;
    QButtonGroup* rgCorruption;
    QLabel* lbCorruption;
    QSlider* tbCorruption;
    QLabel* lbCorruptBerValue;
    QLineEdit* leCorruptBerValue;
    QComboBox* cmbCorruptBerUnit;
    QWidget* tsBlocking;
    QCheckBox* cbBlocking;
    QLineEdit* leBlocking;
    QWidget* tsCaptureFile;
    QCheckBox* cbEnableCapture;
    QLineEdit* beCaptureBefore;
    QLineEdit* beCaptureAfter;
    QComboBox* cmbCaptureMode;
    QDialog* fmScenario;
    TScenarioSheet* tsScenario;
    QWidget* pnEffectView;
    TEffectChart* FEffectChart;
    QGroupBox* gbChart;
    THistogram* FGraph;
    QGroupBox* gbConnections;
    QTreeWidget* lvConnections;
    TStatusBar* FStatusBar;
};
