#include "ui/DialogSupport.h"

#include "gui/Common.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QPushButton>

QDialogButtonBox* CreateOKCancel(QDialog& Dialog) {
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    Buttons->setObjectName(QStringLiteral("mcOKCancel"));
    QPushButton* Ok = Buttons->button(QDialogButtonBox::Ok);
    Ok->setObjectName(QStringLiteral("btOK"));
    Ok->setText(QObject::tr("OK"));
    Ok->setDefault(true);
    QPushButton* Cancel = Buttons->button(QDialogButtonBox::Cancel);
    Cancel->setObjectName(QStringLiteral("btCancel"));
    Cancel->setText(QObject::tr("Cancel"));
    QObject::connect(Cancel, &QPushButton::clicked, &Dialog, &QDialog::reject);
    return Buttons;
}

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
