// Starting and stopping the engine, and the once-a-second look at what it
// counted.
#include "capture/LibpcapSink.h"
#include "engine/EngineAccess.h"
#include "engine/ErrorReport.h"
#include "engine/Simulation.h"
#include "gui/Common.h"
#include "monitor/EffectChart.h"
#include "monitor/Histogram.h"
#include "monitor/NetStat.h"
#include "monitor/Statistics.h"
#include "ui/EngineBridge.h"
#include "ui/MainView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

// Also false while FSimulator is null, so callers can ask before an engine exists.
bool TSimulatorForm::Running() const {
    return FSimulator && FSimulator->Running();
}

void TSimulatorForm::StartStopExecute() {
    if (Running())
        StopSimulation();
    else
        StartSimulation();
}

// Does nothing without a simulator, an adapter, a selected interface, or while a run is already
// going. FStarting is true only around the launch, and UpdateActions is called after each change
// of it.
void TSimulatorForm::StartSimulation() {
    if (!FSimulator || FAdapters.Count() == 0 || cmbInterface->currentIndex() < 0 || Running())
        return;
    FShownFailure.clear();
    // Checked before anything else is touched, so a refused start leaves the timers and the graph
    // as they were.
    if (const std::optional<TInvalidField> Refusal = StartRefusal()) {
        ShowInvalidField(*Refusal);
        return;
    }
    FStarting = true;
    UpdateActions();
    // The timers change over before the launch. If it throws, the catch block changes them back,
    // leaving only the idle timer going.
    Timer.start();
    TimerConnections.start();
    TimerIdle.stop();
    try {
        LaunchSimulation();
    } catch (const std::exception& Error) {
        Timer.stop();
        TimerConnections.stop();
        TimerIdle.start();
        ShowFailure(QString::fromStdString(Error.what()));
    }
    FStarting = false;
    UpdateActions();
}

void TSimulatorForm::LaunchSimulation() {
    TSimulationStart Start;
    // The index cannot be negative here: StartSimulation returns first when no interface is
    // selected.
    Start.Adapter = FAdapters.Handle(static_cast<size_t>(cmbInterface->currentIndex()));
    Start.Adapters = &FAdapters;
    Start.Bridge = FBridge;
    if (cbEnableCapture->isChecked()) {
        Start.BeforeWriter = CreateCaptureWriter(beCaptureBefore->text());
        Start.AfterWriter = CreateCaptureWriter(beCaptureAfter->text());
    }
    FGraph->Clear();
    FEffectChart->Clear();
    // A throw from here goes to StartSimulation's catch and skips the lines below, so the
    // interface box stays enabled and the action keeps its Start look.
    FSimulator->StartSimulation(std::move(Start), CollectSettings());
    // PerSecondTick takes the size of this list as the run's age, so each run must begin with it
    // empty.
    FTimedList.clear();
    cmbInterface->setEnabled(false);
    SetStartStopLook(true);
    ShowBridging(FBridge.Enabled);
}

// An empty name gives no writer, so the traffic before and after processing can be captured
// independently of each other.
std::unique_ptr<TCaptureSink> TSimulatorForm::CreateCaptureWriter(const QString& FileName) const {
    if (FileName.isEmpty())
        return nullptr;
    // The writer's thread reports a refused write like any engine thread.
    return std::make_unique<TLibpcapSink>(
        FileName.toStdString(), static_cast<TCaptureWriteMode>(cmbCaptureMode->currentIndex()),
        [](const std::string& Message) { ShowEngineError(Message); });
}

void TSimulatorForm::StopSimulation() {
    if (!Running())
        return;
    // Held until the function returns, so it spans both the engine's stop and the clearing of the
    // views.
    const TEngineBridge::THold Reports(*FEngineBridge);
    FStarting = true;
    UpdateActions();
    Timer.stop();
    TimerConnections.stop();
    TimerIdle.start();
    // Engine threads report through queued calls, so none of them waits for
    // this thread while their simulation is freed.
    FSimulator->StopSimulation();
    cmbInterface->setEnabled(true);
    SetStartStopLook(false);
    ShowBridging(false);
    lvConnections->clear();
    FNetStat->Clear();
    FGraph->ClearAverages();
    FStarting = false;
    UpdateActions();
}

void TSimulatorForm::SetStartStopLook(bool Running) {
    acStartStop->setText(Running ? tr("&Stop") : tr("&Start"));
    acStartStop->setToolTip(Running ? tr("Stop Operation") : tr("Start Operation"));
    acStartStop->setStatusTip(acStartStop->toolTip());
    acStartStop->setIcon(FImages.Image(Running ? iiStop : iiStart));
}

void TSimulatorForm::ShowBridging(bool Bridging) {
    const auto Shown = [this](const char* InternalName) {
        // Positions count from 1: a result of 3 means DisplayName(2). An adapter that is not found
        // is shown by its internal name.
        const int Position = FAdapters.FindByInternalName(InternalName);
        return Position > 0 ? QString::fromStdString(
                                  FAdapters.DisplayName(static_cast<size_t>(Position - 1)))
                            : QString::fromLocal8Bit(InternalName);
    };
    // The two-argument arg fills both markers in one pass, so a %2 inside the first adapter's name
    // is left alone.
    lbBridging->setText(
        Bridging ? tr("Bridging %1 and %2").arg(Shown(FBridge.AdapterA), Shown(FBridge.AdapterB))
                 : QString());
    lbBridging->setVisible(Bridging);
}

void TSimulatorForm::PerSecondTick() {
    const TEngineBridge::THold Reports(*FEngineBridge);
    const TTickBytes Bytes = TakeTickBytes();
    FGraph->AddSample(Bytes.In, Bytes.Out);
    FEffectChart->update();
    FTimedList.push_back({DateTimeToDays(QDateTime::currentDateTime()),
                          static_cast<int32_t>(Bytes.In), static_cast<int32_t>(Bytes.Out)});
    RefreshStatistics();
    // One entry is added per tick, so a limit of 60 stops the run and closes the window on the
    // 60th tick. Zero means no limit.
    if (FRuntimeLimit != 0 && FTimedList.size() == FRuntimeLimit) {
        StopSimulation();
        close();
    }
}
