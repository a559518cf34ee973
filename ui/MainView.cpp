// Creation, start-up services and the window's own events. The controls are
// built in MainViewLayout.cpp and MainViewTabs.cpp, their events handled in
// MainViewEvents.cpp, settings applied in MainViewApply.cpp and the engine
// run in MainViewRun.cpp.
#include "ui/MainView.h"

#include "engine/Simulation.h"
#include "engine/SimulationSettings.h"
#include "gui/Common.h"
#include "monitor/Histogram.h"
#include "monitor/NetStat.h"
#include "monitor/StatusBar.h"
#include "platform/LinkWatch.h"
#include "ui/EngineBridge.h"
#include "update/OnlineUpdate.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Long enough to be seen once, short enough not to nag.
constexpr int AlertMs = 1000;

} // namespace

TSimulatorForm::TSimulatorForm(TPacketDriver* Driver, QWidget* Parent)
    : QMainWindow(Parent), FDriver(Driver), FEngineBridge(new TEngineBridge(this)),
      FNetStat(std::make_unique<TNetStat>()) {
    if (FDriver)
        FSimulator = std::make_unique<TSimulator>(*FDriver);
    FOnlineUpdate = std::make_unique<TOnlineUpdate>(UpdateVersionUrl(), UpdateDownloadUrl(), this);
    setWindowTitle(ApplicationTitle);
    setWindowIcon(FImages.Image(iiApplication));
    setMinimumSize(ScaleForDpi(760), ScaleForDpi(680));
    resize(ScaleForDpi(762), ScaleForDpi(685));
    Timer.setInterval(1000);
    connect(&Timer, &QTimer::timeout, this, &TSimulatorForm::PerSecondTick);
    TimerConnections.setInterval(500);
    connect(&TimerConnections, &QTimer::timeout, this, &TSimulatorForm::RefreshConnections);
    // While nothing runs the graph keeps moving with the clock, showing that
    // no traffic passes, so its time labels stay true.
    TimerIdle.setInterval(1000);
    connect(&TimerIdle, &QTimer::timeout, this, [this] { FGraph->AddSample(0, 0); });
    connect(FEngineBridge, &TEngineBridge::ErrorReported, this, &TSimulatorForm::ShowFailure);

    CreateActions();
    CreateMenus();
    CreateToolBar();
    auto* Central = new QWidget(this);
    auto* Layout = new QVBoxLayout(Central);
    Layout->setContentsMargins(ScaleForDpi(4), 0, ScaleForDpi(4), 0);
    Layout->addWidget(CreateAdapterPanel());
    Layout->addWidget(CreatePageControl());
    Layout->addWidget(CreateMonitorSplitter(), 1);
    setCentralWidget(Central);
    FStatusBar = new TStatusBar([this] { return cbEnableCapture->isChecked(); }, this);
    setStatusBar(FStatusBar);
    ConnectControls();
    FEngineBridge->SetEffectChart(FEffectChart);

    ResetSettings();
    FillAdapterList();
    WatchAdapters();
    FillDefaultRates(FRateTable);
    RefillRateList();
    InitialiseControls();
    RefreshStatistics();
    LoadRegistrySettings();
    ApplyGraphOptions();
    FWindowReady = true;
    UpdateActions();
    TimerIdle.start();
}

TSimulatorForm::~TSimulatorForm() {
    StopSimulation();
}

void TSimulatorForm::FillAdapterList() {
    if (!FDriver) {
        ShowError(QString::fromLatin1(NoAdaptersMessage));
        return;
    }
    try {
        FAdapters.Fill(*FDriver);
    } catch (const EAdapterList& Error) {
        ShowError(QString::fromStdString(Error.what()));
        return;
    }
    for (size_t I = 0; I < FAdapters.Count(); ++I)
        cmbInterface->addItem(QString::fromStdString(FAdapters.DisplayName(I)));
}

void TSimulatorForm::BringToFront() {
    raise();
    activateWindow();
    QApplication::alert(this, AlertMs);
}

void TSimulatorForm::changeEvent(QEvent* Event) {
    QMainWindow::changeEvent(Event);
    // Each time the window becomes active the whole configuration is applied
    // again.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow()) {
        ApplyOnActivation();
        FStatusBar->update();
    }
}

void TSimulatorForm::closeEvent(QCloseEvent* Event) {
    StopSimulation();
    SaveRegistrySettings();
    SaveProfile({});
    QMainWindow::closeEvent(Event);
    // A hidden window closes too (asked by a later start), and dialogs left
    // open must not keep the program alive.
    if (Event->isAccepted())
        QCoreApplication::quit();
}
