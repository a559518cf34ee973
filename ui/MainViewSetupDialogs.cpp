// The dialogs that edit the window's options and bridge, and the about box.
// Each edits a copy; the window takes the values back only after OK.
#include "engine/TuningValues.h"
#include "ui/About.h"
#include "ui/Bridging.h"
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
