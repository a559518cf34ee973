// Settings between the controls and the engine: the first-start state of the
// controls, the values the engine copies, and the graph options.
#include "common/IPUtil.h"
#include "engine/EngineAccess.h"
#include "engine/TuningValues.h"
#include "gui/Common.h"
#include "monitor/Histogram.h"
#include "monitor/Statistics.h"
#include "monitor/StatusBar.h"
#include "ui/ImpairmentLabels.h"
#include "ui/MainView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTreeWidget>

// For changes of the controls. Forgetting the last failure first lets the same message appear
// again if the new state still fails.
void TSimulatorForm::ApplySettings(TSettingsSection Section) {
    FShownFailure.clear();
    ApplyAndReport(Section);
}

// A scenario's step in force stays until the play ends.
void TSimulatorForm::ApplyOnActivation() {
    if (ScenarioActive())
        return;
    // FShownFailure is left alone here, so a failure already shown stays quiet on reactivation.
    ApplyAndReport(ssAll);
}

// A group with a wrong field keeps what the engine has; with every group
// asked for, the others are still applied.
void TSimulatorForm::ApplyAndReport(TSettingsSection Section) {
    // The marks follow the controls even while the window is being built or a profile is written;
    // only the copy to the engine waits.
    MarkInvalidFields();
    if (!FWindowReady || FWritingProfile)
        return;
    try {
        // Read once, so all groups applied below come from the same state of the controls.
        const TSettingsValues Values = CollectSettings();
        // A single group with a wrong field copies nothing. For ssAll the groups are then tested
        // one by one: if only latency is wrong, the other six are still applied. The leading ::
        // reaches the engine's function, which the member of the same name would otherwise hide.
        if (!InvalidField(Section))
            ::ApplySettings(Section, Values);
        else if (Section == ssAll)
            for (const TSettingsSection Group : {ssTransferRate, ssLatency, ssLoss, ssDuplication,
                                                 ssReordering, ssCorruption, ssPortBlocking})
                if (!InvalidField(Group))
                    ::ApplySettings(Group, Values);
        // Reached only when nothing was thrown, so the same failure counts as new if it comes back
        // later.
        FShownFailure.clear();
    } catch (const std::exception& Error) {
        const QString Message = QString::fromStdString(Error.what());
        if (Message != FShownFailure)
            ShowFailure(Message);
    }
    // Groups copied before a failure stay copied, so the panels may have changed either way.
    FStatusBar->update();
}

// Remembered before the box opens: closing it activates the window, which
// applies again inside this very call.
void TSimulatorForm::ShowFailure(const QString& Message) {
    FShownFailure = Message;
    ShowError(Message);
}

// The id of the checked button, or -1 when none is checked.
int TSimulatorForm::CorruptionMethodIndex() const {
    return rgCorruption->checkedId();
}

TSettingsValues TSimulatorForm::CollectSettings() const {
    TSettingsValues V;
    V.DirectionIndex = rgDirection->checkedId();
    const int Rate = cmbRates->currentIndex();
    // The row number indexes the table directly, so the combo box and FRateTable must keep the
    // same order, as RefillRateList sets them up. With no row chosen V.Rate keeps its initial
    // value.
    if (Rate >= 0 && Rate < static_cast<int>(FRateTable.size()))
        V.Rate = FRateTable[Rate];
    V.LatencyEnabled = cbEnableLatency->isChecked();
    V.LatencyImpact = tbLatency->value();
    V.LatencyKindIndex = rgDelaySettings->checkedId();
    V.DelayFrom = udDelayFrom->value();
    V.DelayTo = udDelayTo->value();
    V.CorrelationPercent = udLatencyCorrelation->value();
    V.LossEnabled = cbEnableLoss->isChecked();
    V.LossA = udLossLo->value();
    V.LossB = udLossHi->value();
    V.LossTypeIndex = rgLossType->checkedId();
    V.LossImpact = tbPacketLoss->value();
    V.DuplicationEnabled = cbEnableDuplication->isChecked();
    V.DuplicationTypeIndex = rgDuplicationType->checkedId();
    V.DuplicationImpact = tbDuplication->value();
    V.ReorderingEnabled = cbEnableReordering->isChecked();
    V.ReorderingImpact = tbReordering->value();
    V.ReorderingGap = udReorderingGap->value();
    V.CorruptionEnabled = cbCorruption->isChecked();
    V.CorruptionMethodIndex = CorruptionMethodIndex();
    V.CorruptionImpact = tbCorruption->value();
    // Unreadable texts count as 0, which turns the bit-error methods off.
    V.BerCount = leCorruptBerValue->text().toInt();
    V.BerUnitIndex = cmbCorruptBerUnit->currentIndex();
    // The same text feeds both numbers. Where the locale's decimal separator is a comma, "2,5"
    // gives a BerRatio of 2.5 but a BerCount of 0, since toInt accepts whole numbers only.
    V.BerRatio = QLocale().toDouble(leCorruptBerValue->text());
    V.BlockingEnabled = cbBlocking->isChecked();
    V.BlockingText = leBlocking->text().toStdString();
    return V;
}

// The answer depends on the chosen method as well as the text, so it must be asked again when
// either changes.
bool TSimulatorForm::BerValueValid() const {
    return !BerValueProblem(CorruptionMethodIndex(), leCorruptBerValue->text());
}

// Sorting comes before filling, because CollectSettings uses a row number as an index into the
// table. The earlier choice is not kept: the selection goes to the unlimited rate, or to the first
// row if that is not listed.
void TSimulatorForm::RefillRateList() {
    cmbRates->clear();
    FRateTable.Sort();
    for (const TShapingRate& Rate : FRateTable)
        cmbRates->addItem(QString::fromStdString(Rate.Name));
    const int Unlimited = cmbRates->findText(QString::fromStdString(SUnlimited));
    cmbRates->setCurrentIndex(Unlimited >= 0 ? Unlimited : 0);
}

// Meant to run once, since each call appends the statistics rows again. The constructor calls it
// before FWindowReady is set, so the changes made here do not reach the engine.
void TSimulatorForm::InitialiseControls() {
    for (const QString& Caption : StatisticsCaptions())
        new QTreeWidgetItem(ListViewStats, {Caption, QStringLiteral("0")});
    cmbRates->setCurrentIndex(cmbRates->findText(QString::fromStdString(SUnlimited)));
    if (FAdapters.Count() > 0)
        cmbInterface->setCurrentIndex(FAdapters.SelectDefaultAdapter(TAdapterConfigList()));
    // Ids in these button groups must match the ones used here, as button() returns null for an
    // unknown id.
    rgDirection->button(2)->setChecked(true);
    const std::pair<QWidget*, QCheckBox*> Sheets[] = {
        {tsLatency, cbEnableLatency},         {tsPacketLoss, cbEnableLoss},
        {tsDuplication, cbEnableDuplication}, {tsReordering, cbEnableReordering},
        {tsCorruption, cbCorruption},         {tsCaptureFile, cbEnableCapture}};
    for (const auto& [Sheet, Enable] : Sheets) {
        Enable->setChecked(false);
        // Called directly because unchecking a box that is already unchecked sends no signal,
        // which would leave the sheet's controls enabled.
        EnableTabControls(Sheet, Enable);
    }
    EnableTabControls(tsBlocking, cbBlocking);
    rgDelaySettings->button(0)->setChecked(true);
    udDelayFrom->setValue(100);
    udDelayTo->setValue(500);
    tbLatency->setValue(100);
    rgLossType->button(0)->setChecked(true);
    rgDuplicationType->button(0)->setChecked(true);
    udReorderingGap->setValue(1);
}

// Besides the graph, this sets the ranges of four impairment track bars and puts each back to
// position 1, then applies their groups.
void TSimulatorForm::ApplyGraphOptions() {
    FGraph->SetMeasurementUnit(FGraphUnit == 0 ? muBits : muBytes);
    NameRateUnits(*FGraph);
    static const TLineType LineTypes[] = {ltBars, ltPolyLine, ltColumns};
    // FGraphType must be 0, 1 or 2, as it indexes this array unchecked. Bars take no step, so the
    // graph keeps the one it had.
    FGraph->SetLineType(LineTypes[FGraphType]);
    if (FGraphType == 1)
        FGraph->SetLineStep(FPolylineStep);
    else if (FGraphType == 2)
        FGraph->SetLineStep(5);
    // 0 asks the graph to scale itself.
    FGraph->SetMaxValue(FGraphAutoScale ? 0 : static_cast<uint64_t>(FAutoScaleValue));

    const std::pair<QSlider*, int32_t> TrackBars[] = {
        {tbPacketLoss, LossPercentageResolution},
        {tbDuplication, DuplicationPercentageResolution},
        {tbReordering, ReorderingPercentageResolution},
        {tbCorruption, CorruptionPercentageResolution}};
    for (const auto& [TrackBar, Resolution] : TrackBars) {
        // Without the blocker, a new maximum that cuts off the old position, and then the new
        // value, would each run the change handlers halfway through.
        const QSignalBlocker Blocker(TrackBar);
        TrackBar->setMaximum(Resolution);
        // A tenth of the range is 10 %: at a resolution of 1000 the ticks are 100 apart and
        // position 1 stands for 0.1 %.
        TrackBar->setTickInterval(Resolution / 10);
        TrackBar->setPageStep(Resolution / 10);
        TrackBar->setValue(1);
    }
    // The change handlers run even where the position was 1 already.
    UpdateLossLabel();
    UpdateDuplicationLabel();
    UpdateReorderingLabel();
    lbCorruption->setText(CorruptionLabel(tbCorruption->value()));
    // The blocked signals applied nothing, so the groups are copied here. During construction this
    // only refreshes the marks, as FWindowReady is still false.
    for (TSettingsSection Section : {ssLoss, ssDuplication, ssReordering, ssCorruption})
        ApplySettings(Section);
}

// Values are matched to captions by row alone, so StatisticsValues must keep the order of
// StatisticsCaptions. The rows from InitialiseControls are reused and only their second column
// changes; whichever list is shorter ends the loop.
void TSimulatorForm::RefreshStatistics() {
    const QStringList Values = StatisticsValues(CopyEngineSnapshot());
    for (int Row = 0; Row < Values.size() && Row < ListViewStats->topLevelItemCount(); ++Row)
        ListViewStats->topLevelItem(Row)->setText(1, Values[Row]);
}
