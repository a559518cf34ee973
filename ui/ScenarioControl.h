#pragma once
// Plays the scenario editor's steps on the running engine for the main window:
// the sheet's buttons drive the player, each step change is marked on the
// traffic graph, and the status bar shows the step in force and the time it
// has left. While a scenario plays or pauses the window must not apply its
// own values over the step in force; when the play ends, is stopped or
// fails, or the simulation stops, the window's values are applied again.
#include "scenario/ScenarioPlayer.h"

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>

class THistogram;
class TScenarioSheet;
class TStatusBar;

class TScenarioControl final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TScenarioControl)
public:
    // RestoreSettings applies the window's own values to the engine. Player
    // is the one to drive; without one a player of the engine's own.
    TScenarioControl(TScenarioSheet& Sheet, THistogram& Graph, TStatusBar& StatusBar,
                     std::function<void()> RestoreSettings,
                     std::unique_ptr<TScenarioPlayer> Player = {}, QObject* Parent = nullptr);
    ~TScenarioControl() override;

    // Playing or paused: a step is in force.
    bool Active() const;
    // Play is offered only while a simulation runs; stopping one stops the play.
    void SimulationChanged(bool Running);

    void Play();
    void Pause();
    void Stop();

private:
    void StatusChanged(const TScenarioPlayerStatus& Status);
    void ShowTimeLeft();
    // The play ended by itself or by Stop: the sheet and status bar show no
    // step and the window's values return.
    void Ended(const TScenarioPlayerStatus& Status);

    TScenarioSheet& FSheet;
    THistogram& FGraph;
    TStatusBar& FStatusBar;
    std::function<void()> FRestoreSettings;
    std::unique_ptr<TScenarioPlayer> FPlayer;
    QTimer FTimeLeft;
    size_t FStepCount = 0; // of the scenario played
};
