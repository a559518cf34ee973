// The step editor's values: a step into the controls and back, the checks
// the main window's tabs make on the same fields, and the enabled states and
// labels the tabs show. Pages kept out of the step start from the tabs'
// first-start values.
#include "gui/Common.h"
#include "rules/ShapingRate.h"
#include "ui/ImpairmentLabels.h"
#include "ui/ScenarioStepDialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Everything beside Box in its parent follows it: a Keep box switches its
// page's body off, an Enable box the controls it governs.
void SwitchSiblings(QCheckBox* Box, bool On) {
    // Only direct children are switched; anything nested deeper follows because Qt disables the
    // children of a disabled widget. Box itself is skipped, otherwise unchecking an Enable box
    // would disable that very box and it could not be checked again.
    for (QWidget* Sibling : Box->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (Sibling != Box)
            Sibling->setEnabled(On);
}

// The button ids are the enum values, which is what lets the collecting methods cast checkedId()
// straight back. An id with no button in the group leaves the selection as it was.
void SelectButton(QButtonGroup* Group, int Id) {
    if (QAbstractButton* Button = Group->button(Id))
        Button->setChecked(true);
}

// Stands in when the step carries no latency setting, so the page has usable values once its Keep
// box is unchecked. Enabled is set for the same reason: the page then opens switched on. 100 to
// 500 also passes the from/to test in CheckLatency.
TLatencySettings FirstLatency() {
    TLatencySettings Latency;
    Latency.Enabled = true;
    Latency.Impact = 100;
    Latency.DelayFrom = 100;
    Latency.DelayTo = 500;
    return Latency;
}

// Burst ends of 1 and 1 mean that losses are not grouped, and they satisfy CheckLoss, which
// accepts equal ends.
TLossSettings FirstLoss() {
    TLossSettings Loss;
    Loss.Enabled = true;
    Loss.BurstLo = 1;
    Loss.BurstHi = 1;
    Loss.Impact = 1;
    return Loss;
}

TDuplicationSettings FirstDuplication() {
    TDuplicationSettings Duplication;
    Duplication.Enabled = true;
    Duplication.Impact = 1;
    return Duplication;
}

TReorderingSettings FirstReordering() {
    TReorderingSettings Reordering;
    Reordering.Enabled = true;
    Reordering.Impact = 1;
    Reordering.Gap = 1;
    return Reordering;
}

TCorruptionSettings FirstCorruption() {
    TCorruptionSettings Corruption;
    Corruption.Enabled = true;
    Corruption.Impact = 1;
    return Corruption;
}

TScenarioBlocking FirstBlocking() {
    TScenarioBlocking Blocking;
    Blocking.Enabled = true;
    return Blocking;
}

} // namespace

// An empty optional in the step becomes a checked Keep box, and a filled one an unchecked box;
// Step() reads the boxes back the same way. The controls of a kept page are filled too, from the
// First functions or, for the rate, from a default TScenarioRate, so that they never show
// leftovers.
void TfmScenarioStep::LoadStep(const TScenarioStep& Step) {
    leStepDuration->setText(QString::number(Step.DurationMs));
    cbKeepRate->setChecked(!Step.Rate);
    const TScenarioRate Rate = Step.Rate.value_or(TScenarioRate{});
    // TShapingRate turns the pair of rates into the single line of text that the field holds.
    // Step() and CheckRate parse that line with the same class, so what is written here can be
    // read there.
    TShapingRate Shown;
    Shown.RateIn = Rate.RateIn;
    Shown.RateOut = Rate.RateOut;
    leRate->setText(QString::fromStdString(Shown.RateText()));
    cbKeepLatency->setChecked(!Step.Latency);
    LoadLatency(Step.Latency.value_or(FirstLatency()));
    cbKeepLoss->setChecked(!Step.Loss);
    LoadLoss(Step.Loss.value_or(FirstLoss()));
    cbKeepDuplication->setChecked(!Step.Duplication);
    const TDuplicationSettings Duplication = Step.Duplication.value_or(FirstDuplication());
    cbEnableDuplication->setChecked(Duplication.Enabled);
    SelectButton(rgDuplicationType, Duplication.Mode);
    tbDuplication->setValue(Duplication.Impact);
    cbKeepReordering->setChecked(!Step.Reordering);
    const TReorderingSettings Reordering = Step.Reordering.value_or(FirstReordering());
    cbEnableReordering->setChecked(Reordering.Enabled);
    tbReordering->setValue(Reordering.Impact);
    udReorderingGap->setValue(Reordering.Gap);
    cbKeepCorruption->setChecked(!Step.Corruption);
    LoadCorruption(Step.Corruption.value_or(FirstCorruption()));
    cbKeepBlocking->setChecked(!Step.Blocking);
    const TScenarioBlocking Blocking = Step.Blocking.value_or(FirstBlocking());
    cbBlocking->setChecked(Blocking.Enabled);
    leBlocking->setText(QString::fromStdString(Blocking.PortList));
}

void TfmScenarioStep::LoadLatency(const TLatencySettings& Latency) {
    cbEnableLatency->setChecked(Latency.Enabled);
    SelectButton(rgDelaySettings, Latency.Kind);
    tbLatency->setValue(Latency.Impact);
    udDelayFrom->setValue(Latency.DelayFrom);
    udDelayTo->setValue(Latency.DelayTo);
    // The step stores a fraction and the spin box a whole percentage. Rounding matters because
    // 0.29 * 100 comes out slightly below 29 in floating point, and a plain cast would show 28.
    // CollectLatency divides by 100.0 to get back.
    udLatencyCorrelation->setValue(static_cast<int>(std::lround(Latency.Correlation * 100)));
}

void TfmScenarioStep::LoadLoss(const TLossSettings& Loss) {
    cbEnableLoss->setChecked(Loss.Enabled);
    SelectButton(rgLossType, Loss.Mode);
    tbPacketLoss->setValue(Loss.Impact);
    udLossLo->setValue(Loss.BurstLo);
    udLossHi->setValue(Loss.BurstHi);
}

void TfmScenarioStep::LoadCorruption(const TCorruptionSettings& Corruption) {
    cbCorruption->setChecked(Corruption.Enabled);
    SelectButton(rgCorruption, Corruption.Method);
    tbCorruption->setValue(Corruption.Impact);
    // The unit's enum value serves as the index in the combo box, here and in CollectCorruption,
    // so the entries must stand in the order of TBerUnit.
    cmbCorruptBerUnit->setCurrentIndex(Corruption.BerUnit);
    // One text field serves two methods: a whole count for the bit error rate and a decimal number
    // for the ratio. The ratio is written in the user's locale because CollectCorruption reads it
    // with QLocale as well. With the percentage method the field is left alone.
    if (Corruption.Method == cmBitErrorRate)
        leCorruptBerValue->setText(QString::number(Corruption.BerCount));
    else if (Corruption.Method == cmBitErrorRatio)
        leCorruptBerValue->setText(QLocale().toString(Corruption.BerRatio, 'g'));
}

// A page whose Keep box is checked leaves its optional empty. An impairment that is merely
// switched off still goes into the step, with Enabled false, so "leave as it is" and "turn off"
// stay distinct.
TScenarioStep TfmScenarioStep::Step() const {
    TScenarioStep Step;
    // toUInt gives 0 for text it cannot read. Check has already limited the field to 1 up to the
    // largest uint32_t, so after a clean Check the conversion cannot fail.
    Step.DurationMs = leStepDuration->text().toUInt();
    if (!cbKeepRate->isChecked()) {
        TShapingRate Rate;
        // SetRateText throws EShapingRateFormat on text it does not accept, and nothing here
        // catches it. CheckRate makes the same call beforehand, which is why Check has to come
        // first.
        Rate.SetRateText(leRate->text().toStdString());
        Step.Rate = TScenarioRate{Rate.RateIn, Rate.RateOut};
    }
    if (!cbKeepLatency->isChecked())
        Step.Latency = CollectLatency();
    if (!cbKeepLoss->isChecked())
        Step.Loss = CollectLoss();
    if (!cbKeepDuplication->isChecked())
        Step.Duplication = TDuplicationSettings{
            cbEnableDuplication->isChecked(),
            static_cast<TImpairmentMode>(rgDuplicationType->checkedId()), tbDuplication->value()};
    if (!cbKeepReordering->isChecked())
        Step.Reordering = TReorderingSettings{cbEnableReordering->isChecked(),
                                              tbReordering->value(), udReorderingGap->value()};
    if (!cbKeepCorruption->isChecked())
        Step.Corruption = CollectCorruption();
    if (!cbKeepBlocking->isChecked())
        Step.Blocking =
            TScenarioBlocking{cbBlocking->isChecked(), leBlocking->text().toStdString()};
    return Step;
}

TLatencySettings TfmScenarioStep::CollectLatency() const {
    // The values are taken as they stand, including the upper delay and the correlation that
    // UpdateControls hides for a fixed delay. A correlation of 25 in the spin box becomes 0.25.
    return {.Enabled = cbEnableLatency->isChecked(),
            .Impact = tbLatency->value(),
            .Kind = static_cast<TLatencyKind>(rgDelaySettings->checkedId()),
            .DelayFrom = udDelayFrom->value(),
            .DelayTo = udDelayTo->value(),
            .Correlation = udLatencyCorrelation->value() / 100.0};
}

// The burst ends go in ordered, as the tabs' values reach the engine.
TLossSettings TfmScenarioStep::CollectLoss() const {
    TLossSettings Loss;
    Loss.Enabled = cbEnableLoss->isChecked();
    // CheckLoss lets reversed ends pass when loss is off or not in percentage mode, so they can
    // still arrive here. Spin boxes holding 5 and 2 are stored as 2 and 5.
    Loss.BurstLo = std::min(udLossLo->value(), udLossHi->value());
    Loss.BurstHi = std::max(udLossLo->value(), udLossHi->value());
    Loss.Mode = static_cast<TImpairmentMode>(rgLossType->checkedId());
    Loss.Impact = tbPacketLoss->value();
    return Loss;
}

TCorruptionSettings TfmScenarioStep::CollectCorruption() const {
    TCorruptionSettings Corruption;
    Corruption.Enabled = cbCorruption->isChecked();
    Corruption.Method = static_cast<TCorruptionMethod>(rgCorruption->checkedId());
    Corruption.Impact = tbCorruption->value();
    Corruption.BerUnit = static_cast<TBerUnit>(cmbCorruptBerUnit->currentIndex());
    // Just the member that belongs to the chosen method is filled; the other keeps its default.
    // The count is parsed without regard to the locale, the ratio with it, mirroring how
    // LoadCorruption writes them.
    if (Corruption.Method == cmBitErrorRate)
        Corruption.BerCount = leCorruptBerValue->text().toInt();
    else if (Corruption.Method == cmBitErrorRatio)
        Corruption.BerRatio = QLocale().toDouble(leCorruptBerValue->text());
    return Corruption;
}

// The duration is tested first, as it belongs to the step whatever the pages hold. Parsing in 64
// bits lets the range test compare against the 32-bit limit: 4294967295 passes, while 0,
// 4294967296, an empty field and a negative number are refused.
std::optional<TInvalidField> TfmScenarioStep::Check() const {
    bool Ok = false;
    const qulonglong Duration = leStepDuration->text().toULongLong(&Ok);
    constexpr uint32_t Longest = std::numeric_limits<uint32_t>::max();
    if (!Ok || Duration < 1 || Duration > Longest)
        return TInvalidField{leStepDuration,
                             FieldPlace(*pcStep, leStepDuration, tr("Duration (ms)")) +
                                 tr(": \"%1\" is not a whole number of milliseconds from 1 to %2.")
                                     .arg(leStepDuration->text())
                                     .arg(Longest)};
    // The order of this list decides which refusal is reported when several pages are wrong.
    // Duplication and reordering have no entry because their values come from check boxes,
    // buttons, sliders and a spin box, which cannot hold malformed text.
    for (auto Page :
         {&TfmScenarioStep::CheckRate, &TfmScenarioStep::CheckLatency, &TfmScenarioStep::CheckLoss,
          &TfmScenarioStep::CheckCorruption, &TfmScenarioStep::CheckBlocking})
        if (std::optional<TInvalidField> Refusal = (this->*Page)())
            return Refusal;
    return std::nullopt;
}

std::optional<TInvalidField> TfmScenarioStep::CheckRate() const {
    if (cbKeepRate->isChecked())
        return std::nullopt;
    const QString Caption = tr("Bit/s");
    // Blank text, spaces included, gets its own request for a rate instead of the parser's
    // message.
    if (leRate->text().trimmed().isEmpty())
        return TInvalidField{leRate, FieldPlace(*pcStep, leRate, Caption) +
                                         tr(": please enter a transfer rate in bps.")};
    try {
        // The parsed rate is thrown away; all that counts is whether parsing raises an error,
        // whose text then becomes the message.
        TShapingRate Rate;
        Rate.SetRateText(leRate->text().toStdString());
    } catch (const EShapingRateFormat& Error) {
        return TInvalidField{leRate, FieldPlace(*pcStep, leRate, Caption) + QStringLiteral(": ") +
                                         QString::fromStdString(Error.what())};
    }
    return std::nullopt;
}

// A switched-off impairment's fields reach nothing, as on the tabs.
std::optional<TInvalidField> TfmScenarioStep::CheckLatency() const {
    // Only a random delay has two ends to compare. From 500 to 100 is refused, 100 to 100 is
    // accepted, and a fixed delay passes whatever the hidden upper field contains.
    if (cbKeepLatency->isChecked() || !cbEnableLatency->isChecked() ||
        rgDelaySettings->checkedId() != lkRandom || udDelayFrom->value() <= udDelayTo->value())
        return std::nullopt;
    return DelayBackwards(*pcStep, udDelayFrom, *leDelayFrom, *udDelayTo, *leDelayTo);
}

std::optional<TInvalidField> TfmScenarioStep::CheckLoss() const {
    // The ends are compared in percentage mode alone. In the other modes UpdateControls disables
    // the burst fields, so a refusal would point the user at something that cannot be edited.
    if (cbKeepLoss->isChecked() || !cbEnableLoss->isChecked() ||
        rgLossType->checkedId() != imPercentage || udLossLo->value() <= udLossHi->value())
        return std::nullopt;
    return LossBackwards(*pcStep, udLossLo, *leLossLo, *udLossHi, *leLossHi);
}

std::optional<TInvalidField> TfmScenarioStep::CheckCorruption() const {
    if (cbKeepCorruption->isChecked() || !cbCorruption->isChecked())
        return std::nullopt;
    const std::optional<QString> Problem =
        BerValueProblem(rgCorruption->checkedId(), leCorruptBerValue->text());
    if (!Problem)
        return std::nullopt;
    // The field is named after the checked method button, since its own label changes with the
    // method.
    return TInvalidField{leCorruptBerValue,
                         FieldPlace(*pcStep, leCorruptBerValue,
                                    PlainCaption(rgCorruption->checkedButton()->text())) +
                             *Problem};
}

// The engine parses the list whenever a step names it, switched on or not.
std::optional<TInvalidField> TfmScenarioStep::CheckBlocking() const {
    if (cbKeepBlocking->isChecked())
        return std::nullopt;
    return PortListRefusal(*pcStep, leBlocking);
}

// Derives the whole state from the controls' current values and keeps none of its own, so it can
// be run after any change. Enabling a widget inside a disabled container has no effect until the
// container is enabled, so a kept page stays off whatever the later steps set within its body.
void TfmScenarioStep::UpdateControls() {
    for (QCheckBox* Keep : {cbKeepRate, cbKeepLatency, cbKeepLoss, cbKeepDuplication,
                            cbKeepReordering, cbKeepCorruption, cbKeepBlocking})
        SwitchSiblings(Keep, !Keep->isChecked());
    for (QCheckBox* Enable : {cbEnableLatency, cbEnableLoss, cbEnableDuplication,
                              cbEnableReordering, cbCorruption, cbBlocking})
        SwitchSiblings(Enable, Enable->isChecked());
    // A fixed delay uses a single number, so the first label drops its "from" and the upper end
    // and correlation disappear. Hiding them does not clear them: switching back to random shows
    // the earlier values.
    const bool Random = rgDelaySettings->checkedId() == lkRandom;
    leDelayFrom->setText(Random ? tr("Delay from (ms)") : tr("Delay (ms)"));
    for (QWidget* Part :
         {static_cast<QWidget*>(leDelayTo), static_cast<QWidget*>(udDelayTo),
          static_cast<QWidget*>(leLatencyCorrelation), static_cast<QWidget*>(udLatencyCorrelation)})
        Part->setVisible(Random);
    lbApplyDelayOn->setText(LatencyImpactLabel(tbLatency->value()));
    const bool LossPercent = rgLossType->checkedId() == imPercentage;
    for (QWidget* Burst : {static_cast<QWidget*>(leLossLo), static_cast<QWidget*>(udLossLo),
                           static_cast<QWidget*>(leLossHi), static_cast<QWidget*>(udLossHi)})
        Burst->setEnabled(LossPercent);
    lbLossPercent->setText(LossLabel(rgLossType->checkedId(), tbPacketLoss->value()));
    lbDuplication->setText(
        DuplicationLabel(rgDuplicationType->checkedId(), tbDuplication->value()));
    lbReordering->setText(ReorderingLabel(tbReordering->value()));
    // The percentage method uses the slider, and the two bit error methods use the text field. The
    // unit applies to the count alone, because a ratio has no time span.
    const int Method = rgCorruption->checkedId();
    tbCorruption->setEnabled(Method == cmPercentage);
    lbCorruption->setEnabled(Method == cmPercentage);
    lbCorruption->setText(CorruptionLabel(tbCorruption->value()));
    leCorruptBerValue->setEnabled(Method != cmPercentage);
    cmbCorruptBerUnit->setEnabled(Method == cmBitErrorRate);
    lbCorruptBerValue->setText(Method == cmBitErrorRate    ? tr("Number of bit errors:")
                               : Method == cmBitErrorRatio ? tr("Error ratio, e.g. 10e-7:")
                                                           : QString());
}

void TfmScenarioStep::OKClick() {
    // The field is focused before the message is shown, and the early return keeps the dialog open
    // with the entries intact. accept() is reached only when Check finds nothing, which is what
    // makes Step() usable afterwards.
    if (const std::optional<TInvalidField> Refusal = Check()) {
        FocusField(*pcStep, Refusal->Field);
        ShowError(Refusal->Message);
        return;
    }
    accept();
}
