/*
 * Builds a right-aligned row of two buttons and wires only Cancel to the dialog, so the owner must
 * connect btOK itself or pressing it does nothing.
 */
#include "ui/ModalCtrlFrame.h"

#include "ui/MainViewWidgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

TModalCtrlFrame::TModalCtrlFrame(const char* Name, QDialog* Dialog) : QWidget(Dialog) {
    setObjectName(QLatin1String(Name));
    btOK = Named<QPushButton>("btOK", tr("OK"));
    btCancel = Named<QPushButton>("btCancel", tr("Cancel"));
    btOK->setDefault(true);
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addStretch();
    Layout->addWidget(btOK);
    Layout->addWidget(btCancel);
    connect(btCancel, &QPushButton::clicked, Dialog, &QDialog::reject);
}
