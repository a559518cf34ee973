#pragma once
// The checks the main window's tabs and the scenario step editor make on the
// same fields, and the sentences that name a wrong field and the tab it is on.
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QWidget;

// A field that holds a value the engine must not get, and the sentence that
// names it and says what it should hold.
struct TInvalidField {
    QWidget* Field;
    QString Message;
};

// A caption as the user reads it, without its mnemonic or trailing colon.
QString PlainCaption(const QString& Text);

// "Please correct" the field by Caption (as the user reads it), on the tab of
// Pages that holds it; a field outside the tabs is named alone.
QString FieldPlace(const QTabWidget& Pages, QWidget* Field, const QString& Caption);

// Brings the tab that holds Field to the front and focuses it.
void FocusField(QTabWidget& Pages, QWidget* Field);

// The ends of a random delay, From above To.
TInvalidField DelayBackwards(const QTabWidget& Pages, QSpinBox* From, const QLabel& FromLabel,
                             const QSpinBox& To, const QLabel& ToLabel);
// The ends of a sequential loss, Lo above Hi.
TInvalidField LossBackwards(const QTabWidget& Pages, QSpinBox* Lo, const QLabel& LoLabel,
                            const QSpinBox& Hi, const QLabel& HiLabel);

// What is wrong with the bit-error value Text for a corruption method: its
// message after the field's place, or nothing. The percentage takes no value.
std::optional<QString> BerValueProblem(int Method, const QString& Text);

// The engine's objection to the port list in List, or nothing.
std::optional<TInvalidField> PortListRefusal(const QTabWidget& Pages, QLineEdit* List);
