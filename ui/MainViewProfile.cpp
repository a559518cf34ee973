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
    ReadScenario(V);
    return V;
}

bool TSimulatorForm::WriteGeneral(const TProfileGeneral& General) {
    if (General.Rates) {
        FRateTable = *General.Rates;
        RefillRateList();
    }
    Choose(rgDirection, General.Direction);
    cmbRates->setCurrentIndex(General.RateIndex < cmbRates->count() ? General.RateIndex : -1);
    return SelectProfileAdapter(General.CardIndex);
}

// The adapter a profile's "cardindex" chooses, -1 for none; nothing when it
// names one that is not there (unplugged, or another machine's), which is
// said by name. With no adapters at all the driver has said why already.
std::optional<int> TSimulatorForm::ProfileAdapter(const QString& CardIndex) const {
    QStringList Adapters;
    for (int I = 0; I < cmbInterface->count(); ++I)
        Adapters << cmbInterface->itemText(I);
    const int DefaultAdapter =
        FAdapters.Count() > 0 ? FAdapters.SelectDefaultAdapter(TAdapterConfigList()) : -1;
    const int Chosen = ResolveCardIndex(CardIndex, Adapters, DefaultAdapter);
    bool IsNumber = false;
    const int Number = CardIndex.trimmed().toInt(&IsNumber);
    if (Chosen >= 0 || Adapters.isEmpty() || (IsNumber && Number < 0))
        return Chosen;
    return std::nullopt;
}

bool TSimulatorForm::SelectProfileAdapter(const QString& CardIndex) {
    const std::optional<int> Chosen = ProfileAdapter(CardIndex);
    if (!Chosen) {
        bool IsNumber = false;
        const int Number = CardIndex.trimmed().toInt(&IsNumber);
        const QString Kept = cmbInterface->currentIndex() < 0
                                 ? tr("No adapter is chosen.")
                                 : tr("The adapter stays \"%1\".").arg(cmbInterface->currentText());
        ShowError(
            (IsNumber ? tr("The profile names adapter number %1, which does not exist.").arg(Number)
                      : tr("The profile names the adapter \"%1\", which does not exist.")
                            .arg(CardIndex.trimmed())) +
            QStringLiteral(" ") + Kept);
        return false;
    }
    // The list is locked while running: the engine's adapter cannot change
    // under it. A profile that names no adapter leaves it be.
    if (Running() && CardIndex.trimmed().isEmpty())
        return true;
    if (Running() && *Chosen != cmbInterface->currentIndex()) {
        if (*Chosen >= 0)
            ShowInfo(tr("The profile chooses the adapter \"%1\"; the simulation keeps running "
                        "on \"%2\". Stop it and load the profile again to use \"%1\".")
                         .arg(cmbInterface->itemText(*Chosen), cmbInterface->currentText()));
        return true;
    }
    cmbInterface->setCurrentIndex(*Chosen);
    return true;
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
    const std::optional<TProfileValues> Values = ReadProfileValues(FileName);
    if (!Values)
        return false;
    return WriteProfile(*Values);
}

bool TSimulatorForm::WriteProfile(const TProfileValues& Values) {
    InstallProfileRules(Values);
    FWritingProfile = true;
    const bool AdapterFound = !Values.General || WriteGeneral(*Values.General);
    if (Values.Latency)
        WriteLatency(*Values.Latency);
    if (Values.Loss)
        WriteLoss(*Values.Loss);
    WriteOtherSections(Values);
    WriteScenario(Values);
    const std::pair<QWidget*, QCheckBox*> Sheets[] = {{tsBlocking, cbBlocking},
                                                      {tsLatency, cbEnableLatency},
                                                      {tsCorruption, cbCorruption},
                                                      {tsCaptureFile, cbEnableCapture},
                                                      {tsPacketLoss, cbEnableLoss},
                                                      {tsReordering, cbEnableReordering},
                                                      {tsDuplication, cbEnableDuplication}};
    for (const auto& [Sheet, Enable] : Sheets)
        EnableTabControls(Sheet, Enable);
    FWritingProfile = false;
    ApplySettings(ssAll);
    return AdapterFound;
}

// A profile that cannot be read changes nothing, so a running simulation
// keeps running. One that can is applied at once, as every control is while
// running; only a profile that chooses another adapter stops the simulation,
// and says so.
void TSimulatorForm::OpenProfile(const QString& FileName) {
    const std::optional<TProfileValues> Values = ReadProfileValues(FileName);
    if (!Values)
        return;
    const QString WasAdapter = cmbInterface->currentText();
    const std::optional<int> Chosen =
        Values->General && !Values->General->CardIndex.trimmed().isEmpty()
            ? ProfileAdapter(Values->General->CardIndex)
            : std::nullopt;
    const bool Moves =
        Running() && Chosen && *Chosen >= 0 && *Chosen != cmbInterface->currentIndex();
    if (Moves)
        StopSimulation();
    WriteProfile(*Values);
    if (Moves)
        ShowInfo(tr("The simulation on \"%1\" was stopped: the profile chooses the adapter "
                    "\"%2\". Press Start to run it there.")
                     .arg(WasAdapter, cmbInterface->currentText()));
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
    OpenProfile(FileName);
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
