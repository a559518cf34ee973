// The dialogs that edit the window's options and bridge, the engine's filter
// and address groups, and the about box. Each edits a copy; the window takes
// the values back only after OK, except from the groups dialog, which has no
// Cancel.
#include "engine/EngineAccess.h"
#include "engine/TuningValues.h"
#include "monitor/StatusBar.h"
#include "ui/About.h"
#include "ui/Bridging.h"
#include "ui/EditFilter.h"
#include "ui/Groups.h"
#include "ui/MainView.h"
#include "ui/Options.h"

void TSimulatorForm::OptionsExecute() {
    TfmOptions Dialog({FGraphUnit, FGraphType, FGraphAutoScale, FAutoScaleValue, MaxQueueSize,
                       PreciseTiming.load()},
                      this);
    if (Dialog.exec() != QDialog::Accepted)
        return;
    const TOptionsValues Values = Dialog.Values();
    FGraphUnit = Values.GraphUnit;
    FGraphType = Values.GraphType;
    FGraphAutoScale = Values.GraphAutoScale;
    FAutoScaleValue = Values.AutoScaleValue;
    // Read when the next simulation makes its queues.
    MaxQueueSize = Values.MaxQueueSize;
    // Read by a running simulation's threads as they wait.
    PreciseTiming.store(Values.PreciseTiming);
    ApplyGraphOptions();
}

void TSimulatorForm::FilterExecute() {
    TfmEditFilter Dialog(FImages, CopySettings().Filter, CopyGroups(), this);
    if (Dialog.exec() == QDialog::Accepted)
        InstallFilter(Dialog.Filter());
    FStatusBar->update();
}

void TSimulatorForm::GroupsExecute() {
    TfmGroups Dialog(this);
    Dialog.GroupList() = CopyGroups();
    const TTrafficFilter Opened = CopySettings().Filter;
    Dialog.SetFilterGroups(Opened.Source.GroupIndex, Opened.Destination.GroupIndex);
    Dialog.exec();
    // A filter changed meanwhile, by a profile loaded from another start,
    // names groups of that profile and keeps its positions.
    TTrafficFilter Filter = CopySettings().Filter;
    if (Filter.Source.GroupIndex == Opened.Source.GroupIndex)
        Filter.Source.GroupIndex = Dialog.SourceGroup();
    if (Filter.Destination.GroupIndex == Opened.Destination.GroupIndex)
        Filter.Destination.GroupIndex = Dialog.DestinationGroup();
    InstallGroups(Dialog.GroupList(), Filter);
}

void TSimulatorForm::BridgingExecute() {
    if (FAdapters.Count() == 0 || Running())
        return;
    TfmBridging Dialog(FAdapters, FBridge, this);
    if (Dialog.exec() == QDialog::Accepted)
        FBridge = Dialog.Bridge();
}

void TSimulatorForm::AboutExecute() {
    TfmAbout(FImages, this).exec();
}
