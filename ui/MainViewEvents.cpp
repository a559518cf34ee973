// What the controls do when they change: labels and enabled states follow
// the controls at once, and the group of settings a control belongs to is
// applied to the engine.
#include "monitor/EffectChart.h"
#include "monitor/Histogram.h"
#include "monitor/StatusBar.h"
#include "ui/ImpairmentLabels.h"
#include "ui/MainView.h"
#include "ui/Rates.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>
#include <QTreeWidget>

// Wires the window's controls to their effects. A change in an impairment control first brings its
// label or the enabled state of its neighbours up to date, then calls ApplySettings with the one
// section that control belongs to, so the other groups are not named. EnableTabControls switches a
// whole sheet on or off and then lets the loss and corruption rules narrow that down again. The
// widgets, actions and both popup menus have to exist before ConnectControls runs, because connect
// needs the objects and the menu handlers use the stored pointers.
void TSimulatorForm::ConnectControls() {
    connect(acStartStop, &QAction::triggered, this, &TSimulatorForm::StartStopExecute);
    connect(acShowConnections, &QAction::triggered, this, &TSimulatorForm::ShowConnectionsExecute);
    connect(acEffectView, &QAction::triggered, this, &TSimulatorForm::EffectViewExecute);
    connect(acGraphSave, &QAction::triggered, this, &TSimulatorForm::GraphSaveExecute);
    connect(acTerminateConnection, &QAction::triggered, this,
            [this] { TerminateConnections(true); });
    connect(acTerminateAll, &QAction::triggered, this, [this] { TerminateConnections(false); });
    // The 60 is the "1 min" that the hints of the two step actions promise, so the hints and these
    // calls change together.
    connect(acGraphGoBack, &QAction::triggered, this, [this] {
        FGraph->StepBack(60);
        UpdateActions();
    });
    connect(acGraphGoForward, &QAction::triggered, this, [this] {
        FGraph->StepForward(60);
        UpdateActions();
    });
    connect(FGraph, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { GraphPopupMenu->popup(FGraph->mapToGlobal(At)); });
    // A scroll area reports this position in the coordinates of its viewport, not of the whole
    // widget. Mapping through lvConnections itself would place the menu off by the height of the
    // header.
    connect(lvConnections, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        pmConnections->popup(lvConnections->viewport()->mapToGlobal(At));
    });
    connect(lvConnections, &QTreeWidget::itemSelectionChanged, this,
            &TSimulatorForm::UpdateActions);
    // activated fires only on a choice made by the user, so an adapter selected in code, as a
    // profile does, leaves the two charts uncleared.
    connect(cmbInterface, &QComboBox::activated, this, &TSimulatorForm::InterfaceChange);
    // Profiles and start-up choose adapters too, or leave none chosen.
    connect(cmbInterface, &QComboBox::currentIndexChanged, this, &TSimulatorForm::UpdateActions);
    // Setting the rate from code does not emit activated. Code that does so must call
    // ApplySettings itself, as EditRatesClick, WriteProfile and ApplyPreset do.
    connect(cmbRates, &QComboBox::activated, this, [this] { ApplySettings(ssTransferRate); });
    // Moving from one radio button to another toggles both, one off and one on. Reacting only to
    // the checked one applies the settings once per change.
    connect(rgDirection, &QButtonGroup::idToggled, this, [this](int, bool Checked) {
        if (Checked)
            ApplySettings(ssTransferRate);
    });
    connect(cbEnableCapture, &QCheckBox::toggled, this, [this] {
        EnableTabControls(tsCaptureFile, cbEnableCapture);
        FStatusBar->update();
    });
    ConnectImpairmentControls();
    ConnectDialogActions();
}

void TSimulatorForm::ConnectImpairmentControls() {
    // The returned slot outlives this function, so it holds Section by value. It takes no
    // arguments, and Qt then drops the value a signal carries, which lets one helper serve spin
    // boxes, line edits and combo boxes.
    const auto Apply = [this](TSettingsSection Section) {
        return [this, Section] { ApplySettings(Section); };
    };
    // Enabling comes before applying, so the sheet already shows its new state if applying brings
    // up a message.
    const auto Enabler = [this](QWidget* Sheet, QCheckBox* Box, TSettingsSection Section) {
        connect(Box, &QCheckBox::toggled, this, [this, Sheet, Box, Section] {
            EnableTabControls(Sheet, Box);
            ApplySettings(Section);
        });
    };
    const auto Chooser = [this](QButtonGroup* Group, auto Handler) {
        connect(Group, &QButtonGroup::idToggled, this, [Handler](int Id, bool Checked) {
            if (Checked)
                Handler(Id);
        });
    };
    Enabler(tsLatency, cbEnableLatency, ssLatency);
    Chooser(rgDelaySettings, [this](int Id) {
        DelaySettingsClick(Id);
        ApplySettings(ssLatency);
    });
    // valueChanged also fires when code sets a box, not just on typing, so writing a profile or
    // preset runs these slots too.
    for (QSpinBox* Edit : {udDelayFrom, udDelayTo, udLatencyCorrelation})
        connect(Edit, &QSpinBox::valueChanged, this, Apply(ssLatency));
    connect(tbLatency, &QSlider::valueChanged, this, [this](int Position) {
        lbApplyDelayOn->setText(LatencyImpactLabel(Position));
        ApplySettings(ssLatency);
    });

    Enabler(tsPacketLoss, cbEnableLoss, ssLoss);
    Chooser(rgLossType, [this](int) {
        UpdateLossBurstControls();
        UpdateLossLabel();
        ApplySettings(ssLoss);
    });
    connect(tbPacketLoss, &QSlider::valueChanged, this, [this] {
        UpdateLossLabel();
        ApplySettings(ssLoss);
    });
    for (QSpinBox* Edit : {udLossLo, udLossHi})
        connect(Edit, &QSpinBox::valueChanged, this, Apply(ssLoss));
    // Enter or leaving an end of a range says why a backwards range is not
    // taken. Leaving it again, also to the message box, says it only once.
    const auto ExplainRange = [this](QSpinBox* Edge, TSettingsSection Section) {
        connect(Edge, &QSpinBox::editingFinished, this, [this, Section] {
            // The section is checked when the editing ends, not when the slot is connected, so
            // either end of a range can report a conflict with the other, and a valid pair shows
            // nothing.
            const std::optional<TInvalidField> Invalid = InvalidField(Section);
            if (Invalid && Invalid->Message != FShownFailure)
                ShowFailure(Invalid->Message);
        });
    };
    ExplainRange(udDelayFrom, ssLatency);
    ExplainRange(udDelayTo, ssLatency);
    ExplainRange(udLossLo, ssLoss);
    ExplainRange(udLossHi, ssLoss);

    Enabler(tsDuplication, cbEnableDuplication, ssDuplication);
    const auto DuplicationChange = [this] {
        UpdateDuplicationLabel();
        ApplySettings(ssDuplication);
    };
    Chooser(rgDuplicationType, [DuplicationChange](int) { DuplicationChange(); });
    connect(tbDuplication, &QSlider::valueChanged, this, DuplicationChange);

    Enabler(tsReordering, cbEnableReordering, ssReordering);
    connect(tbReordering, &QSlider::valueChanged, this, [this] {
        UpdateReorderingLabel();
        ApplySettings(ssReordering);
    });
    connect(udReorderingGap, &QSpinBox::valueChanged, this, Apply(ssReordering));

    Enabler(tsCorruption, cbCorruption, ssCorruption);
    Chooser(rgCorruption, [this](int) { CorruptionTypeChanged(); });
    connect(tbCorruption, &QSlider::valueChanged, this, [this](int Position) {
        lbCorruption->setText(CorruptionLabel(Position));
        ApplySettings(ssCorruption);
    });
    // Each keystroke applies the section, while the message about a bad value waits for Enter, so
    // a half-typed ratio is not interrupted by a box.
    connect(leCorruptBerValue, &QLineEdit::textChanged, this, Apply(ssCorruption));
    connect(leCorruptBerValue, &QLineEdit::returnPressed, this, [this] {
        if (const std::optional<TInvalidField> Invalid = InvalidField(ssCorruption))
            ShowFailure(Invalid->Message);
    });
    connect(cmbCorruptBerUnit, &QComboBox::activated, this, Apply(ssCorruption));

    // Ticking or clearing this box applies the port list as it stands, including text not yet
    // confirmed with Enter.
    Enabler(tsBlocking, cbBlocking, ssPortBlocking);
    // Typing alone applies nothing: a half-typed list would not parse.
    connect(leBlocking, &QLineEdit::returnPressed, this, Apply(ssPortBlocking));
}

void TSimulatorForm::InterfaceChange() {
    FGraph->Clear();
    FEffectChart->Clear();
    UpdateActions();
}

// Index 1 is the random delay: it shows the upper bound and the correlation and renames the first
// label to "Delay from (ms)". Any other index leaves a single "Delay (ms)" field.
void TSimulatorForm::DelaySettingsClick(int Index) {
    const bool Random = Index == 1;
    leDelayFrom->setText(Random ? tr("Delay from (ms)") : tr("Delay (ms)"));
    for (QWidget* Control : std::initializer_list<QWidget*>{
             leDelayTo, udDelayTo, leLatencyCorrelation, udLatencyCorrelation})
        Control->setVisible(Random);
}

void TSimulatorForm::EnableTabControls(QWidget* Sheet, QCheckBox* Enable) {
    const bool Enabled = Enable->isChecked();
    // The search is recursive, so labels and nested controls follow too. The enabling box is left
    // out, since otherwise clearing it would disable the only way to turn the sheet on again.
    for (QWidget* Control : Sheet->findChildren<QWidget*>())
        if (Control != Enable)
            Control->setEnabled(Enabled);
    // These must follow the loop, which enables everything alike. With loss switched on and loss
    // type 1, for example, the loop enables udLossLo and this call disables it again. For other
    // sheets the two calls just restate the current state.
    UpdateLossBurstControls();
    UpdateCorruptionControls();
}

void TSimulatorForm::UpdateLossBurstControls() {
    // The range fields count only for the button with id 0; with no button checked, checkedId is
    // -1 and they stay disabled.
    const bool Enabled = cbEnableLoss->isChecked() && rgLossType->checkedId() == 0;
    for (QWidget* Control : std::initializer_list<QWidget*>{leLossLo, leLossHi, udLossLo, udLossHi})
        Control->setEnabled(Enabled);
}

void TSimulatorForm::UpdateLossLabel() {
    lbLossPercent->setText(LossLabel(rgLossType->checkedId(), tbPacketLoss->value()));
}

void TSimulatorForm::UpdateDuplicationLabel() {
    lbDuplication->setText(
        DuplicationLabel(rgDuplicationType->checkedId(), tbDuplication->value()));
}

void TSimulatorForm::UpdateReorderingLabel() {
    lbReordering->setText(ReorderingLabel(tbReordering->value()));
}

void TSimulatorForm::UpdateCorruptionControls() {
    const bool Enabled = cbCorruption->isChecked();
    const int Method = rgCorruption->checkedId();
    tbCorruption->setEnabled(Enabled && Method == 0);
    lbCorruption->setEnabled(Enabled && Method == 0);
    leCorruptBerValue->setEnabled(Enabled && Method != 0);
    lbCorruptBerValue->setEnabled(Enabled && Method != 0);
    cmbCorruptBerUnit->setEnabled(Enabled && Method == 1);
    // The method id indexes this table: 1 asks for a number of bit errors, 2 for a ratio, and -1,
    // no button checked, is mapped to entry 0. A further method needs its own caption here, or the
    // index would run past the end.
    static const char* const Captions[] = {"", "Number of bit errors:", "Error ratio, e.g. 10e-7:"};
    lbCorruptBerValue->setText(tr(Captions[Method < 0 ? 0 : Method]));
}

void TSimulatorForm::CorruptionTypeChanged() {
    UpdateCorruptionControls();
    ApplySettings(ssCorruption);
}

void TSimulatorForm::EditRatesClick() {
    TfmRates(FRateTable, this).exec();
    // The selection is remembered by name, because editing the table can shift the rows. If the
    // name is gone, the list keeps whatever RefillRateList left selected. The result of the dialog
    // is not looked at, so this also runs after a cancel.
    const QString Selected = cmbRates->currentText();
    RefillRateList();
    const int Index = cmbRates->findText(Selected);
    if (Index >= 0)
        cmbRates->setCurrentIndex(Index);
    ApplySettings(ssTransferRate);
}

void TSimulatorForm::CaptureBrowseClick(QLineEdit* Edit) {
    QFileDialog Dialog(this);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setNameFilter(QStringLiteral("Libpcap (*.pcap)"));
    // A name typed without an extension gets one: "trace" becomes "trace.pcap". The edit changes
    // only when the dialog is accepted.
    Dialog.setDefaultSuffix(QStringLiteral("pcap"));
    if (Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty())
        Edit->setText(Dialog.selectedFiles().constFirst());
}
