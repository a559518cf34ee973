// The window's actions: when each is enabled, the views they show or hide,
// the graph export, and the dialogs they open.
#include "gui/Common.h"
#include "monitor/GraphExport.h"
#include "monitor/Histogram.h"
#include "monitor/StatusBar.h"
#include "ui/MainView.h"
#include "update/OnlineUpdate.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QTreeWidget>

namespace {

const QString HelpUrl = QStringLiteral("https://www.corvane.com/linkbench/manual/");
const QString WebSiteUrl = QStringLiteral("https://www.corvane.com/linkbench/");

// The graph may go back half an hour from the present.
constexpr int MaxGraphStepBack = 1800;

// A desktop without a browser says nothing itself, so the refusal is shown
// here, as the about box does.
void OpenUrl(const QString& Url) {
    // The menu actions call this from slots, and an exception must not travel on through Qt's
    // event loop.
    try {
        OpenDocument(Url);
    } catch (const EOpenDocument& Error) {
        ShowError(QString::fromStdString(Error.what()));
    }
}

} // namespace

// Works out every state afresh from the controls, the graph and the engine. Nothing here watches
// for changes, so code that alters one of these must call it afterwards.
void TSimulatorForm::UpdateActions() {
    const bool AdaptersExist = cmbInterface->count() > 0 && cmbInterface->currentIndex() >= 0;
    acStartStop->setEnabled(AdaptersExist && !FStarting);
    // Needs adapters in the list but, unlike Start, none chosen; the bridge cannot be edited
    // during a run.
    acBridging->setEnabled(cmbInterface->count() > 0 && !Running());
    acEffectView->setEnabled(AdaptersExist);
    // An offset of 0 is the present, where only going back is possible; at 1800 only going forward
    // is.
    acGraphGoBack->setEnabled(FGraph->HistoryOffset() < MaxGraphStepBack);
    acGraphGoForward->setEnabled(FGraph->HistoryOffset() > 0);
    const bool Connections = acShowConnections->isChecked();
    // Rows count only while the list is shown: one needs a selection, the other just a row.
    acTerminateConnection->setEnabled(Connections && !lvConnections->selectedItems().isEmpty());
    acTerminateAll->setEnabled(Connections && lvConnections->topLevelItemCount() > 0);
    acCheckForUpdates->setEnabled(FOnlineUpdate != nullptr);
}

void TSimulatorForm::ConnectDialogActions() {
    connect(acBridging, &QAction::triggered, this, &TSimulatorForm::BridgingExecute);
    connect(acAbout, &QAction::triggered, this, &TSimulatorForm::AboutExecute);
    connect(acLoadProfile, &QAction::triggered, this, &TSimulatorForm::LoadProfileExecute);
    connect(acSaveProfile, &QAction::triggered, this, &TSimulatorForm::SaveProfileExecute);
    connect(acPresetParams, &QAction::triggered, this, &TSimulatorForm::PresetParamsExecute);
    connect(acCheckForUpdates, &QAction::triggered, this, [this] {
        // Checked at the click as well, because the enabled state is only as fresh as the last
        // UpdateActions.
        if (FOnlineUpdate)
            FOnlineUpdate->CheckNow(false);
    });
    connect(acFilter, &QAction::triggered, this, &TSimulatorForm::FilterExecute);
    connect(acGroups, &QAction::triggered, this, &TSimulatorForm::GroupsExecute);
    connect(acOptions, &QAction::triggered, this, &TSimulatorForm::OptionsExecute);
    connect(acHelp, &QAction::triggered, this, [] { OpenUrl(HelpUrl); });
    connect(acWebSite, &QAction::triggered, this, [] { OpenUrl(WebSiteUrl); });
}

// The rows are dropped on showing as well as on hiding, so a reopened list never starts with old
// connections; RefreshConnections fills it again. Clearing comes before UpdateActions, which then
// finds no rows and disables both terminate actions.
void TSimulatorForm::ShowConnectionsExecute() {
    gbConnections->setVisible(acShowConnections->isChecked());
    lvConnections->clear();
    UpdateActions();
}

void TSimulatorForm::EffectViewExecute() {
    pnEffectView->setVisible(acEffectView->isChecked());
}

void TSimulatorForm::GraphSaveExecute() {
    QFileDialog Dialog(this);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The filters are kept as one string joined by ";;", while the dialog takes a list.
    Dialog.setNameFilters(GraphExportFilters.split(QStringLiteral(";;")));
    Dialog.setDefaultSuffix(GraphExportDefaultSuffix);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return;
    // ExportGraph gets the filter's place counted from 1: the first filter gives 1, and one not
    // found gives -1 + 1 = 0.
    const int FilterIndex = Dialog.nameFilters().indexOf(Dialog.selectedNameFilter()) + 1;
    try {
        ExportGraph(Dialog.selectedFiles().constFirst(), FilterIndex, *FGraph, FTimedList);
    } catch (const EGraphExport& Error) {
        ShowError(QString::fromStdString(Error.what()));
    }
}
