/*
 * Runs a small fixed-size dialog that turns a typed IPv4 address into a hardware address. The
 * constructor builds the controls and sends Lookup to btnOkClick and Cancel to reject. btnOkClick
 * resolves straight into FHWAddr and accepts only on success, so the caller should read HWAddr()
 * only after an accepted close; a failure shows a message and leaves the dialog open for another
 * try.
 */
#include "ui/MacLookup.h"

#include "gui/Common.h"
#include "ui/DataModule.h"
#include "ui/IPEdit.h"
#include "ui/MainViewWidgets.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

TfmMacLookup::TfmMacLookup(const TdmDefault& Images, QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmMacLookup"));
    setWindowTitle(tr("MAC Address Lookup"));
    auto* Group = Named<QGroupBox>("gbAddress", tr("Please enter an IP Address"));
    // The group has no layout, so its hand-placed children do not count in its size hint. This
    // minimum keeps room for them: the field ends at 70 + 130 = 200 of the 230 units.
    Group->setMinimumSize(ScaleForDpi(230), ScaleForDpi(75));
    auto* Icon = new QLabel(Group);
    Icon->setPixmap(Images.Image(iiNetwork).pixmap(Images.SmallSize() * 2));
    Icon->move(ScaleForDpi(20), ScaleForDpi(30));
    // Placed by hand, where the desktop's form put it, beside the icon.
    FAddressEdit = new TIPv4Edit(Group);
    FAddressEdit->setObjectName(QStringLiteral("edAddress"));
    FAddressEdit->setGeometry(ScaleForDpi(70), ScaleForDpi(35), ScaleForDpi(130),
                              std::max(ScaleForDpi(21), FAddressEdit->sizeHint().height()));

    auto* btnOk = Named<QPushButton>("btnOk", tr("Lookup"));
    btnOk->setDefault(true);
    auto* btnCancel = Named<QPushButton>("btnCancel", tr("Cancel"));
    connect(btnOk, &QPushButton::clicked, this, &TfmMacLookup::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(btnOk);
    Buttons->addWidget(btnCancel);

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Group);
    Layout->addLayout(Buttons);
    setFixedSize(sizeHint());
}

bool TfmMacLookup::event(QEvent* Event) {
    // Also happens when the error box closes, so the address can be corrected at once.
    if (Event->type() == QEvent::WindowActivate)
        FAddressEdit->setFocus(Qt::ActiveWindowFocusReason);
    return QDialog::event(Event);
}

void TfmMacLookup::btnOkClick() {
    if (ResolveHWAddr(FAddressEdit->EditAddr(), FHWAddr))
        accept();
    else
        ShowError(tr("Unable to convert the IP address to a MAC address"));
}
