// The scenario window of the main window: Tools > Scenario shows it, it stays
// beside the window without blocking it, and closing it leaves a play going.
// The control that plays it needs the graph and the status bar, so all of it
// is made once they exist.
#include "gui/Common.h"
#include "scenario/TraceReader.h"
#include "ui/MainView.h"
#include "ui/MainViewWidgets.h"
#include "ui/ScenarioControl.h"
#include "ui/ScenarioSheet.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QVBoxLayout>

void TSimulatorForm::CreateScenarioControl() {
    fmScenario = Named<QDialog>("fmScenario", this);
    fmScenario->setWindowTitle(tr("Scenario"));
    tsScenario = new TScenarioSheet;
    tsScenario->SetImportTrace(
        [](const QString& Path) { return ReadTraceFile(QFile::encodeName(Path).toStdString()); });
    auto* Layout = new QVBoxLayout(fmScenario);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(tsScenario);
    fmScenario->resize(ScaleForDpi(720), ScaleForDpi(300));
    connect(acScenario, &QAction::triggered, this, [this] {
        fmScenario->show();
        fmScenario->raise();
        fmScenario->activateWindow();
    });
    FScenario = std::make_unique<TScenarioControl>(*tsScenario, *FGraph, *FStatusBar,
                                                   [this] { ApplyAndReport(ssAll); });
}

bool TSimulatorForm::ScenarioActive() const {
    return FScenario && FScenario->Active();
}

void TSimulatorForm::ScenarioSimulationChanged(bool Running) {
    FScenario->SimulationChanged(Running);
}
