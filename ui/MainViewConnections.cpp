// The connection list: refreshed twice a second while a simulation runs, and
// the user's request to cut connections.
#include "gui/Common.h"
#include "monitor/ConnectionRows.h"
#include "monitor/NetStat.h"
#include "ui/MainView.h"

#include <QAction>
#include <QTreeWidget>
#include <vector>

void TSimulatorForm::RefreshConnections() {
    if (!acShowConnections->isChecked())
        return;
    FNetStat->Reload();
    UpdateConnectionRows(*lvConnections, *FNetStat);
    UpdateActions();
}

void TSimulatorForm::TerminateConnections(bool SelectedOnly) {
    // Copies first: an error box runs the event loop, and a refresh meanwhile
    // may remove rows.
    std::vector<TNetStatEntry> Chosen;
    for (int Row = lvConnections->topLevelItemCount() - 1; Row >= 0; --Row) {
        const auto* Item = static_cast<const TConnectionRow*>(lvConnections->topLevelItem(Row));
        if (!SelectedOnly || Item->isSelected())
            Chosen.push_back(Item->Entry());
    }
    for (const TNetStatEntry& Entry : Chosen) {
        try {
            Entry.Terminate();
        } catch (const ENetStatTerminate& Error) {
            ShowError(QString::fromStdString(Error.what()));
        }
    }
}
