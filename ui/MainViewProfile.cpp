// Profiles and presets in the main window: the controls as profile values
// and back, the Load and Save Profile actions and the preset dialog.
#include "gui/Common.h"
#include "persistence/Presets.h"
#include "persistence/Profile.h"
#include "ui/MainView.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

namespace {

const QString ProfileFilter = QStringLiteral("Profiles (*.xml)");

void Choose(QButtonGroup* Group, int Index) {
    if (QAbstractButton* Button = Group->button(Index))
        Button->setChecked(true);
}

} // namespace

TProfileValues TSimulatorForm::ReadControls() const {
    TProfileValues V;
    V.General = TProfileGeneral{FRateTable, rgDirection->checkedId(), cmbRates->currentIndex(),
                                QString::number(cmbInterface->currentIndex())};
    V.Latency = TProfileLatency{cbEnableLatency->isChecked(), rgDelaySettings->checkedId(),
                                udDelayFrom->value(),         udDelayTo->value(),
                                tbLatency->value(),           udLatencyCorrelation->value()};
    V.Loss = TProfileLoss{cbEnableLoss->isChecked(), tbPacketLoss->value(), rgLossType->checkedId(),
                          udLossLo->value(), udLossHi->value()};
    V.Duplication = TProfileDuplication{cbEnableDuplication->isChecked(), tbDuplication->value(),
                                        rgDuplicationType->checkedId()};
    V.Reordering = TProfileReordering{cbEnableReordering->isChecked(), tbReordering->value(),
                                      udReorderingGap->value()};
    V.Corruption = TProfileCorruption{cbCorruption->isChecked(), tbCorruption->value(),
                                      CorruptionMethodIndex(), leCorruptBerValue->text(),
                                      cmbCorruptBerUnit->currentIndex()};
    V.Capture = TProfileCapture{cbEnableCapture->isChecked(), beCaptureBefore->text(),
                                beCaptureAfter->text(), cmbCaptureMode->currentIndex()};
    V.Blocking = TProfileBlocking{cbBlocking->isChecked(), leBlocking->text()};
    return V;
}

void TSimulatorForm::WriteGeneral(const TProfileGeneral& General) {
    if (General.Rates) {
        FRateTable = *General.Rates;
        RefillRateList();
    }
    Choose(rgDirection, General.Direction);
    cmbRates->setCurrentIndex(General.RateIndex < cmbRates->count() ? General.RateIndex : -1);
    QStringList Adapters;
    for (int I = 0; I < cmbInterface->count(); ++I)
        Adapters << cmbInterface->itemText(I);
    const int DefaultAdapter =
        FAdapters.Count() > 0 ? FAdapters.SelectDefaultAdapter(TAdapterConfigList()) : -1;
    cmbInterface->setCurrentIndex(ResolveCardIndex(General.CardIndex, Adapters, DefaultAdapter));
}

void TSimulatorForm::WriteLatency(const TProfileLatency& Latency) {
    cbEnableLatency->setChecked(Latency.Enabled);
    Choose(rgDelaySettings, Latency.Type);
    udDelayFrom->setValue(Latency.DelayFrom);
    udDelayTo->setValue(Latency.DelayTo);
    tbLatency->setValue(Latency.Impact);
    udLatencyCorrelation->setValue(Latency.Correlation);
}

void TSimulatorForm::WriteLoss(const TProfileLoss& Loss) {
    cbEnableLoss->setChecked(Loss.Enabled);
    tbPacketLoss->setValue(Loss.Impact);
    Choose(rgLossType, Loss.Type);
    udLossLo->setValue(Loss.BurstLo);
    udLossHi->setValue(Loss.BurstHi);
}

void TSimulatorForm::WriteOtherSections(const TProfileValues& V) {
    if (V.Duplication) {
        cbEnableDuplication->setChecked(V.Duplication->Enabled);
        tbDuplication->setValue(V.Duplication->Impact);
        Choose(rgDuplicationType, V.Duplication->Type);
    }
    if (V.Reordering) {
        cbEnableReordering->setChecked(V.Reordering->Enabled);
        tbReordering->setValue(V.Reordering->Impact);
        udReorderingGap->setValue(V.Reordering->Gap);
    }
    if (V.Corruption) {
        cbCorruption->setChecked(V.Corruption->Enabled);
        tbCorruption->setValue(V.Corruption->Impact);
        Choose(rgCorruption, V.Corruption->Type);
        leCorruptBerValue->setText(V.Corruption->BerValue);
        cmbCorruptBerUnit->setCurrentIndex(V.Corruption->Time);
    }
    if (V.Capture) {
        cbEnableCapture->setChecked(V.Capture->Enabled);
        beCaptureBefore->setText(V.Capture->Before);
        beCaptureAfter->setText(V.Capture->After);
        cmbCaptureMode->setCurrentIndex(V.Capture->WriteMode);
    }
    if (V.Blocking) {
        // The text first, so that checking the box applies the new list.
        leBlocking->setText(V.Blocking->PortList);
        cbBlocking->setChecked(V.Blocking->Enabled);
    }
}

bool TSimulatorForm::LoadProfile(const QString& FileName) {
    const std::optional<TProfileValues> Values = LoadProfileValues(FileName);
    if (!Values)
        return false;
    if (Values->General)
        WriteGeneral(*Values->General);
    if (Values->Latency)
        WriteLatency(*Values->Latency);
    if (Values->Loss)
        WriteLoss(*Values->Loss);
    WriteOtherSections(*Values);
    const std::pair<QWidget*, QCheckBox*> Sheets[] = {{tsBlocking, cbBlocking},
                                                      {tsLatency, cbEnableLatency},
                                                      {tsCorruption, cbCorruption},
                                                      {tsCaptureFile, cbEnableCapture},
                                                      {tsPacketLoss, cbEnableLoss},
                                                      {tsReordering, cbEnableReordering},
                                                      {tsDuplication, cbEnableDuplication}};
    for (const auto& [Sheet, Enable] : Sheets)
        EnableTabControls(Sheet, Enable);
    return true;
}

void TSimulatorForm::SaveProfile(const QString& FileName) {
    SaveProfileValues(FileName, ReadControls());
}

void TSimulatorForm::LoadProfileExecute() {
    if (!HasDisplay())
        return;
    const QString FileName =
        QFileDialog::getOpenFileName(this, acLoadProfile->text(), {}, ProfileFilter);
    if (FileName.isEmpty())
        return;
    StopSimulation();
    LoadProfile(FileName);
}

void TSimulatorForm::SaveProfileExecute() {
    if (!HasDisplay())
        return;
    QFileDialog Dialog(this, acSaveProfile->text(), {}, ProfileFilter);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty())
        SaveProfile(Dialog.selectedFiles().constFirst());
}

void TSimulatorForm::PresetParamsExecute() {
    if (!HasDisplay())
        return;
    TfmPresets Dialog({FImages.Image(iiCellular), FImages.Image(iiAntenna), FImages.Image(iiWifi)},
                      this);
    if (Dialog.exec() == QDialog::Accepted)
        ApplyPreset(Dialog.Chosen());
}

void TSimulatorForm::ApplyPreset(const TPresetItem& Preset) {
    const size_t Rates = FRateTable.size();
    PresetRateIndex(FRateTable, Preset);
    if (FRateTable.size() != Rates)
        RefillRateList();
    cmbRates->setCurrentIndex(cmbRates->findText(Preset.Name));
    TProfileValues V = ReadControls();
    ApplyPresetImpairments(Preset, *V.Latency, *V.Loss);
    WriteLatency(*V.Latency);
    WriteLoss(*V.Loss);
    ApplySettings(ssAll);
}
