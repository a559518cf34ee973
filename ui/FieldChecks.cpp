/*
 * Words the messages for fields whose value is refused, each starting with FieldPlace, which finds
 * the tab the field is on. The two range functions do no comparing: they are for a caller that
 * already knows the ends are reversed. BerValueProblem does test its value, but returns just the
 * tail of the sentence from the colon on, so the caller puts the place before it.
 */
#include "ui/FieldChecks.h"

#include "engine/SimulationSettings.h"
#include "rules/PortBlocking.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QTabWidget>
#include <exception>

namespace {

QString Tr(const char* Text) {
    return QCoreApplication::translate("TFieldChecks", Text);
}

// Range names the pair with its two values, as the user set them.
TInvalidField Backwards(const QTabWidget& Pages, QSpinBox* Low, const QLabel& LowLabel,
                        const QLabel& HighLabel, const QString& Range) {
    const QString LowCaption = PlainCaption(LowLabel.text());
    // One arg call fills all three markers in a single pass, so a "%2" inside a caption stays
    // text.
    return {Low, FieldPlace(Pages, Low, LowCaption) +
                     Tr(": %1 runs backwards. \"%2\" must not be above \"%3\".")
                         .arg(Range, LowCaption, PlainCaption(HighLabel.text()))};
}

} // namespace

QString PlainCaption(const QString& Text) {
    QString Plain = Text;
    // Captions come straight from labels and tabs: "&From:" becomes "From".
    Plain.remove(u'&');
    if (Plain.endsWith(u':'))
        Plain.chop(1);
    return Plain;
}

QString FieldPlace(const QTabWidget& Pages, QWidget* Field, const QString& Caption) {
    // isAncestorOf also finds fields nested in group boxes on the page.
    for (int Tab = 0; Tab < Pages.count(); ++Tab)
        if (Pages.widget(Tab)->isAncestorOf(Field))
            return Tr("Please correct \"%1\" on the %2 tab")
                .arg(Caption, PlainCaption(Pages.tabText(Tab)));
    return Tr("Please correct \"%1\"").arg(Caption);
}

void FocusField(QTabWidget& Pages, QWidget* Field) {
    // The page comes to the front first, so the focus lands on a visible field.
    for (int Tab = 0; Tab < Pages.count(); ++Tab)
        if (Pages.widget(Tab)->isAncestorOf(Field))
            Pages.setCurrentIndex(Tab);
    Field->setFocus(Qt::OtherFocusReason);
}

TInvalidField DelayBackwards(const QTabWidget& Pages, QSpinBox* From, const QLabel& FromLabel,
                             const QSpinBox& To, const QLabel& ToLabel) {
    return Backwards(Pages, From, FromLabel, ToLabel,
                     Tr("a random delay from %1 ms to %2 ms").arg(From->value()).arg(To.value()));
}

TInvalidField LossBackwards(const QTabWidget& Pages, QSpinBox* Lo, const QLabel& LoLabel,
                            const QSpinBox& Hi, const QLabel& HiLabel) {
    return Backwards(
        Pages, Lo, LoLabel, HiLabel,
        Tr("a sequential loss from %1 to %2 packets").arg(Lo->value()).arg(Hi.value()));
}

std::optional<QString> BerValueProblem(int Method, const QString& Text) {
    bool Ok = false;
    switch (Method) {
    case cmBitErrorRate: {
        const uint Count = Text.toUInt(&Ok);
        // 1 and 10000 pass, 0 and 10001 do not; empty text leaves Ok false.
        if (Ok && Count >= 1 && Count <= 10000)
            return std::nullopt;
        return Tr(": \"%1\" is not a whole number of bit errors from 1 to 10000.").arg(Text);
    }
    case cmBitErrorRatio: {
        // Read in the user's locale, so the example in the message is written by the same locale
        // and shows a form this line accepts.
        const double Ratio = QLocale().toDouble(Text, &Ok);
        if (Ok && Ratio > 0 && Ratio < 1)
            return std::nullopt;
        return Tr(": \"%1\" is not a number above 0 and below 1, such as %2.")
            .arg(Text, QLocale().toString(0.0000001, 'g'));
    }
    default:
        return std::nullopt;
    }
}

std::optional<TInvalidField> PortListRefusal(const QTabWidget& Pages, QLineEdit* List) {
    try {
        // An exception is the one sign of refusal; its text ends the message untranslated.
        ValidatePortList(List->text().toStdString());
    } catch (const std::exception& Error) {
        return TInvalidField{List, FieldPlace(Pages, List, Tr("List of Ports")) +
                                       QStringLiteral(": ") + QString::fromStdString(Error.what())};
    }
    return std::nullopt;
}
