/*
 * Moves one value between a variable and the control found by its object name. The overload fixes
 * the type of the value, while the kind of control is only discovered at run time by qobject_cast.
 * Lookups go through FindControl, and both a missing name and an unsuitable control end in Refuse,
 * before anything is read or written.
 */
#include "ui/ProfileControls.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <stdexcept>
#include <string>

namespace {

// Being noreturn lets FindControl end without a return and lets the callers use their pointer
// straight after the null check.
[[noreturn]] void Refuse(const char* Name, const char* Problem) {
    throw std::logic_error(std::string("The control ") + Name + " " + Problem);
}

// A radio group's buttons sit in a box of the same name: the group is the control.
QObject* FindControl(const QObject& Window, const char* Name) {
    // Searched before the widgets: the other way round, the box of the same name would be found
    // and refused as holding no number.
    if (auto* Group = Window.findChild<QButtonGroup*>(QLatin1String(Name)))
        return Group;
    if (auto* Control = Window.findChild<QWidget*>(QLatin1String(Name)))
        return Control;
    Refuse(Name, "is not in the window");
}

// A missing control throws, but one of another kind comes back as null, so each caller has to test
// the result.
template <typename TControl> TControl* Find(const QObject& Window, const char* Name) {
    return qobject_cast<TControl*>(FindControl(Window, Name));
}

} // namespace

void ReadControl(const QObject& Window, const char* Name, bool& Value) {
    const auto* Box = Find<QAbstractButton>(Window, Name);
    if (!Box)
        Refuse(Name, "holds no yes or no");
    Value = Box->isChecked();
}

void ReadControl(const QObject& Window, const char* Name, int32_t& Value) {
    QObject* Control = FindControl(Window, Name);
    // A group with nothing checked yields -1, as does a list with no item chosen; the value is
    // passed on as it is.
    if (const auto* Group = qobject_cast<QButtonGroup*>(Control))
        Value = Group->checkedId();
    else if (const auto* Slider = qobject_cast<QAbstractSlider*>(Control))
        Value = Slider->value();
    else if (const auto* Number = qobject_cast<QSpinBox*>(Control))
        Value = Number->value();
    else if (const auto* List = qobject_cast<QComboBox*>(Control))
        Value = List->currentIndex();
    else
        Refuse(Name, "holds no number");
}

void ReadControl(const QObject& Window, const char* Name, QString& Value) {
    const auto* Line = Find<QLineEdit>(Window, Name);
    if (!Line)
        Refuse(Name, "holds no text");
    Value = Line->text();
}

void WriteControl(QObject& Window, const char* Name, bool Value) {
    auto* Box = Find<QAbstractButton>(Window, Name);
    if (!Box)
        Refuse(Name, "holds no yes or no");
    Box->setChecked(Value);
}

// The kinds are tried in the same order as in the reading overload, so a value goes back to the
// control it came from. A -1 read from an empty choice clears a list but leaves a radio group
// alone, since no button has that id.
void WriteControl(QObject& Window, const char* Name, int32_t Value) {
    QObject* Control = FindControl(Window, Name);
    if (auto* Group = qobject_cast<QButtonGroup*>(Control)) {
        if (QAbstractButton* Button = Group->button(Value))
            Button->setChecked(true);
    } else if (auto* Slider = qobject_cast<QAbstractSlider*>(Control))
        Slider->setValue(Value);
    else if (auto* Number = qobject_cast<QSpinBox*>(Control))
        Number->setValue(Value);
    else if (auto* List = qobject_cast<QComboBox*>(Control))
        List->setCurrentIndex(Value);
    else
        Refuse(Name, "holds no number");
}

void WriteControl(QObject& Window, const char* Name, const QString& Value) {
    auto* Line = Find<QLineEdit>(Window, Name);
    if (!Line)
        Refuse(Name, "holds no text");
    // setText does not consult the line's validator, so a stored text appears even if it could not
    // have been typed.
    Line->setText(Value);
}
