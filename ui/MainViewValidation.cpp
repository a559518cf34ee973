// The fields of the tabs whose text or pairing can be wrong: the bit-error
// value, the random delay's two ends and the sequential loss's two ends. A
// wrong field is shown red as it is typed and its group is not applied, by
// any path: typing, the other controls of its tab, activation or Start. Start
// and Enter say which field is wrong; typing does not, as a half-typed value
// is often wrong on the way to a right one.
#include "gui/Common.h"
#include "ui/FieldChecks.h"
#include "ui/MainView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

namespace {

void MarkField(QWidget* Field, bool Valid) {
    QPalette Palette = Field->palette();
    Palette.setColor(QPalette::Base, Valid ? Field->parentWidget()->palette().color(QPalette::Base)
                                           : QColor(Qt::red));
    Field->setPalette(Palette);
}

} // namespace

bool TSimulatorForm::DelayRangeValid() const {
    return rgDelaySettings->checkedId() != 1 || udDelayFrom->value() <= udDelayTo->value();
}

bool TSimulatorForm::LossRangeValid() const {
    return rgLossType->checkedId() != 0 || udLossLo->value() <= udLossHi->value();
}

void TSimulatorForm::MarkInvalidFields() {
    MarkField(leCorruptBerValue, BerValueValid());
    for (QSpinBox* Edge : {udDelayFrom, udDelayTo})
        MarkField(Edge, DelayRangeValid());
    for (QSpinBox* Edge : {udLossLo, udLossHi})
        MarkField(Edge, LossRangeValid());
}

std::optional<TInvalidField> TSimulatorForm::InvalidField(TSettingsSection Section) const {
    const auto Wants = [Section](TSettingsSection Group) {
        return Section == ssAll || Section == Group;
    };
    // A switched-off impairment's fields reach nothing, and switching it off
    // must reach the engine whatever they hold.
    if (Wants(ssLatency) && cbEnableLatency->isChecked() && !DelayRangeValid())
        return DelayBackwards(*PageControl, udDelayFrom, *leDelayFrom, *udDelayTo, *leDelayTo);
    if (Wants(ssLoss) && cbEnableLoss->isChecked() && !LossRangeValid())
        return LossBackwards(*PageControl, udLossLo, *leLossLo, *udLossHi, *leLossHi);
    if (Wants(ssCorruption) && cbCorruption->isChecked())
        if (const std::optional<QString> Problem =
                BerValueProblem(CorruptionMethodIndex(), leCorruptBerValue->text()))
            return TInvalidField{leCorruptBerValue,
                                 FieldPlace(*PageControl, leCorruptBerValue,
                                            PlainCaption(rgCorruption->checkedButton()->text())) +
                                     *Problem};
    return std::nullopt;
}

std::optional<TInvalidField> TSimulatorForm::StartRefusal() const {
    if (std::optional<TInvalidField> Invalid = InvalidField(ssAll))
        return Invalid;
    if (!cbBlocking->isChecked())
        return std::nullopt;
    return PortListRefusal(*PageControl, leBlocking);
}

void TSimulatorForm::ShowInvalidField(const TInvalidField& Invalid) {
    FocusField(*PageControl, Invalid.Field);
    ShowFailure(Invalid.Message);
}
