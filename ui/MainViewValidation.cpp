// The fields of the tabs whose text or pairing can be wrong: the bit-error
// value, the random delay's two ends and the sequential loss's two ends. A
// wrong field is shown red as it is typed and its group is not applied, by
// any path: typing, the other controls of its tab, activation or Start. Start
// and Enter say which field is wrong; typing does not, as a half-typed value
// is often wrong on the way to a right one.
#include "gui/Common.h"
#include "rules/PortBlocking.h"
#include "ui/MainView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// A caption as the user reads it, without its mnemonic or trailing colon.
QString Caption(const QString& Text) {
    QString Plain = Text;
    Plain.remove(u'&');
    if (Plain.endsWith(u':'))
        Plain.chop(1);
    return Plain;
}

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

QString TSimulatorForm::FieldPlace(QWidget* Field, const QString& FieldCaption) const {
    for (int Tab = 0; Tab < PageControl->count(); ++Tab)
        if (PageControl->widget(Tab)->isAncestorOf(Field))
            return tr("Please correct \"%1\" on the %2 tab")
                .arg(FieldCaption, Caption(PageControl->tabText(Tab)));
    return tr("Please correct \"%1\"").arg(FieldCaption);
}

std::optional<TInvalidField> TSimulatorForm::InvalidField(TSettingsSection Section) const {
    const auto Wants = [Section](TSettingsSection Group) {
        return Section == ssAll || Section == Group;
    };
    // Range names the pair with its two values, as the user set them.
    const auto Backwards = [this](QSpinBox* Low, const QLabel* LowLabel, const QLabel* HighLabel,
                                  const QString& Range) {
        const QString LowCaption = Caption(LowLabel->text());
        return TInvalidField{Low, FieldPlace(Low, LowCaption) +
                                      tr(": %1 runs backwards. \"%2\" must not be above \"%3\".")
                                          .arg(Range, LowCaption, Caption(HighLabel->text()))};
    };
    // A switched-off impairment's fields reach nothing, and switching it off
    // must reach the engine whatever they hold.
    if (Wants(ssLatency) && cbEnableLatency->isChecked() && !DelayRangeValid())
        return Backwards(udDelayFrom, leDelayFrom, leDelayTo,
                         tr("a random delay from %1 ms to %2 ms")
                             .arg(udDelayFrom->value())
                             .arg(udDelayTo->value()));
    if (Wants(ssLoss) && cbEnableLoss->isChecked() && !LossRangeValid())
        return Backwards(udLossLo, leLossLo, leLossHi,
                         tr("a sequential loss from %1 to %2 packets")
                             .arg(udLossLo->value())
                             .arg(udLossHi->value()));
    if (Wants(ssCorruption) && cbCorruption->isChecked() && !BerValueValid()) {
        const QString Place =
            FieldPlace(leCorruptBerValue, Caption(rgCorruption->checkedButton()->text()));
        const QString Text = leCorruptBerValue->text();
        return TInvalidField{
            leCorruptBerValue,
            CorruptionMethodIndex() == 1
                ? Place +
                      tr(": \"%1\" is not a whole number of bit errors from 1 to 10000.").arg(Text)
                : Place + tr(": \"%1\" is not a number above 0 and below 1, such as %2.")
                              .arg(Text, QLocale().toString(0.0000001, 'g'))};
    }
    return std::nullopt;
}

std::optional<TInvalidField> TSimulatorForm::StartRefusal() const {
    if (std::optional<TInvalidField> Invalid = InvalidField(ssAll))
        return Invalid;
    if (!cbBlocking->isChecked())
        return std::nullopt;
    try {
        ValidatePortList(leBlocking->text().toStdString());
    } catch (const std::exception& Error) {
        return TInvalidField{leBlocking, FieldPlace(leBlocking, tr("List of Ports")) +
                                             QStringLiteral(": ") +
                                             QString::fromStdString(Error.what())};
    }
    return std::nullopt;
}

void TSimulatorForm::ShowInvalidField(const TInvalidField& Invalid) {
    for (int Tab = 0; Tab < PageControl->count(); ++Tab)
        if (PageControl->widget(Tab)->isAncestorOf(Invalid.Field))
            PageControl->setCurrentIndex(Tab);
    Invalid.Field->setFocus(Qt::OtherFocusReason);
    ShowFailure(Invalid.Message);
}
