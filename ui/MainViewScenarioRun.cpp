// Scenarios that come with profiles: a profile's scenario fills the Scenario
// tab and the tab's scenario is saved with the profile; a profile named on the
// command line, or handed over by a later start while simulating, plays its
// scenario as soon as the simulation runs. A hidden run without a run-time
// limit ends when a scenario that does not loop has ended, as a script that
// plays a scenario expects; with a window it keeps running.
#include "persistence/Profile.h"
#include "ui/MainView.h"
#include "ui/ScenarioControl.h"
#include "ui/ScenarioSheet.h"

#include <QCoreApplication>

void TSimulatorForm::ReadScenario(TProfileValues& Values) const {
    if (!tsScenario->Scenario().Empty())
        Values.Scenario = tsScenario->Scenario();
}

void TSimulatorForm::WriteScenario(const TProfileValues& Values) {
    if (Values.Scenario)
        tsScenario->SetScenario(*Values.Scenario);
}

void TSimulatorForm::PlayProfileScenario() {
    if (!Running() || tsScenario->Scenario().Empty())
        return;
    FScenario->Play();
    FEndWithScenario =
        isHidden() && FRuntimeLimit == 0 && !tsScenario->Scenario().Loop && ScenarioActive();
}

bool TSimulatorForm::ScenarioEndedRun() const {
    return FEndWithScenario && !ScenarioActive();
}

// As every later start's profile is: read, put into the controls, pending
// window messages processed and everything applied; its scenario, if it has
// one, then plays.
void TSimulatorForm::LoadRemoteProfile(const QString& FileName) {
    const std::optional<TProfileValues> Values = ReadProfileValues(FileName);
    if (Values)
        WriteProfile(*Values);
    QCoreApplication::processEvents();
    ApplySettings(ssAll);
    if (Values && Values->Scenario)
        PlayProfileScenario();
}
