// Profiles and presets in the main window: the controls as profile values
// and back, the Load and Save Profile actions and the preset dialog.
#include "gui/Common.h"
#include "persistence/Profile.h"
#include "ui/MainView.h"
#include "ui/Presets.h"
#include "ui/ProfileControls.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>

namespace {

const QString ProfileFilter = QStringLiteral("Profiles (*.xml)");

// Nothing when there was nothing to read or the failure has been shown.
std::optional<TProfileValues> ReadShowingFailure(const QString& FileName) {
    try {
        return ReadProfileValues(FileName);
    } catch (const EProfileFailure& Failure) {
        ShowError(QString::fromUtf8(Failure.what()));
        return std::nullopt;
    }
}

} // namespace

// The rate table and the adapter are not controls a description can name.
TProfileValues TSimulatorForm::ReadControls() const {
    TProfileValues V;
    ForEachProfileSection(
        [&](const auto& Section) { V.*Section.Record = ReadSectionControls(*this, Section); });
    V.General->Rates = FRateTable;
    V.General->CardIndex = QString::number(cmbInterface->currentIndex());
    return V;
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

bool TSimulatorForm::LoadProfile(const QString& FileName) {
    const std::optional<TProfileValues> Values = ReadShowingFailure(FileName);
    if (!Values)
        return false;
    return WriteProfile(*Values);
}

bool TSimulatorForm::WriteProfile(const TProfileValues& Values) {
    InstallProfileRules(Values);
    FWritingProfile = true;
    if (Values.General && Values.General->Rates) {
        FRateTable = *Values.General->Rates;
        RefillRateList();
    }
    ForEachProfileSection([&](const auto& Section) {
        if (const auto& Record = Values.*Section.Record)
            WriteSectionControls(*this, Section, *Record);
    });
    const bool AdapterFound = !Values.General || SelectProfileAdapter(Values.General->CardIndex);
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
    const std::optional<TProfileValues> Values = ReadShowingFailure(FileName);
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
    try {
        SaveProfileValues(FileName, ReadControls());
    } catch (const EProfileFailure& Failure) {
        ShowError(QString::fromUtf8(Failure.what()));
    }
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
    TProfileLatency Latency = ReadSectionControls(*this, LatencySection);
    TProfileLoss Loss = ReadSectionControls(*this, LossSection);
    ApplyPresetImpairments(Preset, Latency, Loss);
    WriteSectionControls(*this, LatencySection, Latency);
    WriteSectionControls(*this, LossSection, Loss);
    ApplySettings(ssAll);
}
