/*
 * Wraps one address edit in a dialog, choosing the IPv4 or IPv6 edit once from the address passed
 * in. From then on it works through the common TIPEdit interface, which fills the edit, tests it
 * when OK is clicked and reads the result.
 */
#include "ui/IPEditor.h"

#include "gui/Common.h"
#include "ui/DialogSupport.h"
#include "ui/IPEdit.h"
#include "ui/ModalCtrlFrame.h"

#include <QPushButton>
#include <QVBoxLayout>

TfmIPEditor::TfmIPEditor(const TIPAddr& Addr, QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmIPEditor"));
    setWindowTitle(tr("Add an IPv%1 address").arg(Addr.Ver == atIPv4 ? 4 : 6));
    if (Addr.Ver == atIPv4)
        FEdit = new TIPv4Edit(this);
    else
        FEdit = new TIPv6Edit(this);
    FEdit->setObjectName(QStringLiteral("edAddress"));
    // Wide enough for the longest IPv6 text, which the default width would cut.
    if (Addr.Ver == atIPv6)
        FEdit->setMinimumWidth(
            FEdit->fontMetrics().horizontalAdvance(QString(TIPv6Edit::MaxLength, u'0')) +
            ScaleForDpi(12));
    // SetEditAddr asserts that the families match, which holds because the edit was chosen by the
    // same Ver.
    FEdit->SetEditAddr(Addr);
    auto* Buttons = new TModalCtrlFrame("mcOKCancel", this);
    connect(Buttons->btOK, &QPushButton::clicked, this, &TfmIPEditor::mcOKCancelbtOKClick);
    auto* Layout = new QVBoxLayout(this);
    const int Border = ScaleForDpi(20);
    Layout->setContentsMargins(Border, Border, Border, Border);
    Layout->addWidget(FEdit);
    Layout->addStretch(1);
    Layout->addWidget(Buttons);
    FixDialogSize(*this, 252, 123);
}

TIPAddr TfmIPEditor::Addr() const {
    return FEdit->EditAddr();
}

void TfmIPEditor::mcOKCancelbtOKClick() {
    if (FEdit->IsEmpty())
        ShowError(tr("Incorrect address"));
    else
        accept();
}
