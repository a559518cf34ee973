#include "ui/DialogSupport.h"

#include "gui/Common.h"

#include <QDialog>
#include <QInputDialog>
#include <QPushButton>

void FixDialogSize(QDialog& Dialog, int Width, int Height) {
    Dialog.setFixedSize(
        QSize(ScaleForDpi(Width), ScaleForDpi(Height)).expandedTo(Dialog.sizeHint()));
}

void FocusIfPossible(QWidget* Control) {
    if (Control->isEnabled() && Control->isVisible())
        Control->setFocus(Qt::OtherFocusReason);
}

std::optional<QString> PromptText(QWidget* Parent, const QString& Caption, const QString& Label,
                                  const QString& Initial) {
    QInputDialog Prompt(Parent);
    Prompt.setObjectName(QStringLiteral("TextPrompt"));
    Prompt.setInputMode(QInputDialog::TextInput);
    Prompt.setWindowTitle(Caption);
    Prompt.setLabelText(Label);
    Prompt.setTextValue(Initial);
    if (Prompt.exec() != QDialog::Accepted)
        return std::nullopt;
    return Prompt.textValue();
}
