#include "ui/ScenarioControl.h"

#include "gui/Common.h"
#include "monitor/Histogram.h"
#include "monitor/StatusBar.h"
#include "ui/ScenarioSheet.h"

#include <QLocale>

namespace {

// Often enough for the tenths of a second the status bar shows.
constexpr int TimeLeftMs = 100;

// Short enough for the status bar of the window at its first size.
QString StepText(const TScenarioPlayerStatus& Status, size_t StepCount) {
    const QString Left = QLocale().toString(Status.StepTimeLeftMs / 1000.0, 'f', 1);
    return (Status.State == psPaused ? QObject::tr("Step %1 of %2 paused, %3 s left")
                                     : QObject::tr("Step %1 of %2, %3 s left"))
        .arg(Status.StepIndex + 1)
        .arg(StepCount)
        .arg(Left);
}

} // namespace

TScenarioControl::TScenarioControl(TScenarioSheet& Sheet, THistogram& Graph, TStatusBar& StatusBar,
                                   std::function<void()> RestoreSettings,
                                   std::unique_ptr<TScenarioPlayer> Player, QObject* Parent)
    : QObject(Parent), FSheet(Sheet), FGraph(Graph), FStatusBar(StatusBar),
      FRestoreSettings(std::move(RestoreSettings)),
      FPlayer(Player ? std::move(Player) : std::make_unique<TScenarioPlayer>()) {
    // The player reports on its own thread; the sheet, graph and status bar
    // are this thread's.
    FPlayer->SetOnStatusChanged([this](const TScenarioPlayerStatus& Status) {
        QMetaObject::invokeMethod(
            this, [this, Status] { StatusChanged(Status); }, Qt::QueuedConnection);
    });
    FTimeLeft.setInterval(TimeLeftMs);
    connect(&FTimeLeft, &QTimer::timeout, this, &TScenarioControl::ShowTimeLeft);
    connect(&FSheet, &TScenarioSheet::PlayClicked, this, &TScenarioControl::Play);
    connect(&FSheet, &TScenarioSheet::PauseClicked, this, &TScenarioControl::Pause);
    connect(&FSheet, &TScenarioSheet::StopClicked, this, &TScenarioControl::Stop);
}

// The player's thread ends before the object its reports are posted to.
TScenarioControl::~TScenarioControl() {
    FPlayer.reset();
}

bool TScenarioControl::Active() const {
    const TScenarioPlayerState State = FPlayer->Status().State;
    return State == psPlaying || State == psPaused;
}

void TScenarioControl::SimulationChanged(bool Running) {
    if (!Running)
        Stop();
    FSheet.SetCanPlay(Running);
}

void TScenarioControl::Play() {
    if (FPlayer->Status().State == psPaused) {
        FPlayer->Resume();
    } else {
        try {
            const TScenario Scenario = FSheet.Scenario();
            FPlayer->Play(Scenario);
            FStepCount = Scenario.Steps.size();
        } catch (const std::exception& Error) {
            ShowError(QString::fromStdString(Error.what()));
            return;
        }
    }
    FTimeLeft.start();
    ShowTimeLeft();
}

void TScenarioControl::Pause() {
    FPlayer->Pause();
    ShowTimeLeft();
}

void TScenarioControl::Stop() {
    if (!Active())
        return;
    FPlayer->Stop();
    Ended(FPlayer->Status());
}

// Each report follows a step applied, so each marks a change on the graph. A
// report may arrive after Stop, or after the end of a play that Play has
// since started again: the player's state now decides.
void TScenarioControl::StatusChanged(const TScenarioPlayerStatus& Status) {
    const TScenarioPlayerState Now = FPlayer->Status().State;
    if (Status.State == psPlaying && (Now == psPlaying || Now == psPaused)) {
        FGraph.AddMark();
        ShowTimeLeft();
        return;
    }
    if ((Status.State != psFinished && Status.State != psFailed) || Now != Status.State)
        return;
    Ended(Status);
    if (Status.State == psFailed)
        ShowError(QString::fromStdString(Status.Error));
}

void TScenarioControl::ShowTimeLeft() {
    const TScenarioPlayerStatus Status = FPlayer->Status();
    FSheet.ShowStatus(Status);
    // The first step is applied on the player's thread, a moment after Play.
    if ((Status.State == psPlaying || Status.State == psPaused) && Status.StepIndex >= 0)
        FStatusBar.SetScenarioText(StepText(Status, FStepCount));
}

void TScenarioControl::Ended(const TScenarioPlayerStatus& Status) {
    FTimeLeft.stop();
    FSheet.ShowStatus(Status);
    FStatusBar.SetScenarioText({});
    FRestoreSettings();
}
