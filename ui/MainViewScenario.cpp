// The Scenario tab in the main window: the sheet among the tabs, the control
// that plays it once the graph and status bar exist, and the window's values
// applied again whenever a play ends.
#include "ui/MainView.h"
#include "ui/ScenarioControl.h"
#include "ui/ScenarioSheet.h"

QWidget* TSimulatorForm::CreateScenarioSheet() {
    tsScenario = new TScenarioSheet;
    return tsScenario;
}

void TSimulatorForm::CreateScenarioControl() {
    FScenario = std::make_unique<TScenarioControl>(*tsScenario, *FGraph, *FStatusBar,
                                                   [this] { ApplyAndReport(ssAll); });
}

bool TSimulatorForm::ScenarioActive() const {
    return FScenario && FScenario->Active();
}

void TSimulatorForm::ScenarioSimulationChanged(bool Running) {
    FScenario->SimulationChanged(Running);
}
