// What the main window keeps between runs and what it is told at start-up:
// the stored options, placement and bridge, and the command lines of this
// start and of later ones.
#include "engine/TuningValues.h"
#include "gui/Common.h"
#include "persistence/RegistrySettings.h"
#include "ui/CommandLineWords.h"
#include "ui/MainView.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

// Gathers the primary screen's size and the rectangle enclosing all screens. Two screens of 1920
// by 1080 side by side give a desktop of 3840 by 1080.
TScreenArea CurrentScreens() {
    TScreenArea Area;
    if (const QScreen* Primary = QGuiApplication::primaryScreen())
        Area.PrimaryScreen = Primary->geometry().size();
    for (const QScreen* Screen : QGuiApplication::screens())
        Area.Desktop |= Screen->geometry();
    return Area;
}

} // namespace

void TSimulatorForm::LoadRegistrySettings() {
    const TRegistryValues V = LoadRegistryValues(size(), CurrentScreens());
    MaxQueueSize = V.MaxQueueSize;
    PreciseTiming.store(V.PreciseTiming);
    FGraphUnit = V.GraphUnit;
    FGraphType = V.GraphType;
    FPolylineStep = V.PolylineStep;
    FGraphAutoScale = V.GraphAutoScale;
    FAutoScaleValue = V.AutoScaleValue;
    // Setting the check mark in code does not emit triggered, so the handler is called directly to
    // bring the view in line with it.
    acShowConnections->setChecked(V.DisplayConnections);
    ShowConnectionsExecute();
    acEffectView->setChecked(V.DisplayEffectView);
    EffectViewExecute();
    // These three are optional in the stored values; one that is absent keeps its present value.
    LossPercentageResolution = V.LossPercentageResolution.value_or(LossPercentageResolution);
    DuplicationPercentageResolution =
        V.DuplicationPercentageResolution.value_or(DuplicationPercentageResolution);
    ReorderingPercentageResolution =
        V.ReorderingPercentageResolution.value_or(ReorderingPercentageResolution);
    // Placed before maximizing, so that the window has a normal geometry to return to.
    move(V.Placement.topLeft());
    resize(V.Placement.size());
    if (V.Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    FBridge = V.Bridge;
}

// Takes the same values that LoadRegistrySettings applies, except the three percentage
// resolutions, which are not filled in here.
void TSimulatorForm::SaveRegistrySettings() const {
    TRegistryValues V;
    V.MaxQueueSize = MaxQueueSize;
    V.PreciseTiming = PreciseTiming.load();
    V.GraphUnit = FGraphUnit;
    V.GraphType = FGraphType;
    V.PolylineStep = FPolylineStep;
    V.GraphAutoScale = FGraphAutoScale;
    V.AutoScaleValue = FAutoScaleValue;
    V.DisplayConnections = acShowConnections->isChecked();
    V.DisplayEffectView = acEffectView->isChecked();
    V.Maximized = isMaximized();
    V.Placement = QRect(pos(), size());
    V.Bridge = FBridge;
    SaveRegistryValues(V);
}

// The first profile that loads is started and ends the scan, so a run-time switch must stand
// before it to be read. A profile that fails to load is passed over and the next argument tried.
void TSimulatorForm::ProcessCommandLine() {
    bool ProfileNamed = false;
    for (const QString& Argument : QCoreApplication::arguments().mid(1)) {
        if (const std::optional<uint32_t> Limit = RuntimeSwitchValue(Argument)) {
            FRuntimeLimit = *Limit;
            continue;
        }
        if (IsSwitchArgument(Argument))
            continue;
        ProfileNamed = true;
        if (!LoadProfile(Argument))
            continue;
        // Lets events queued while the profile filled the controls be handled before the start
        // reads those controls.
        QCoreApplication::processEvents();
        StartSimulation();
        if (!Running())
            EndFailedScriptedStart();
        return;
    }
    // Reached only when no argument loaded a profile. Just a command line that named one counts as
    // a failed start.
    LoadProfile({});
    if (ProfileNamed)
        EndFailedScriptedStart();
}

void TSimulatorForm::EndFailedScriptedStart() {
    // With a display the user sees the messages and carries on; a script
    // would otherwise wait for a program that never starts its work.
    if (HasDisplay())
        return;
    // Deferred until the event loop runs, because exit does nothing before that. The exit code of
    // 1 tells the script that the start failed.
    QTimer::singleShot(0, this, [this] {
        close();
        QCoreApplication::exit(1);
    });
}

// Unlike ProcessCommandLine, this goes through all the words: with two profiles both are applied
// in turn, and the second has the last say.
void TSimulatorForm::ProcessRemoteCommandLine(const QString& Text) {
    const QStringList Words = SplitCommandLine(Text);
    for (const QString& Word : Words.mid(1)) {
        if (const std::optional<uint32_t> Limit = RuntimeSwitchValue(Word)) {
            FRuntimeLimit = *Limit;
            continue;
        }
        if (IsSwitchArgument(Word))
            continue;
        LoadProfile(Word);
        QCoreApplication::processEvents();
        ApplySettings(ssAll);
    }
}
