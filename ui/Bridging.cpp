#include "ui/Bridging.h"

#include "gui/Common.h"
#include "ui/MainViewWidgets.h"
#include "ui/ModalCtrlFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

namespace {

// The driver's medium number of 802.3 adapters.
constexpr uint32_t MediumEthernet = 0;

} // namespace

TfmBridging::TfmBridging(const TAdapterList& Adapters, const TBridgeSettings& Bridge,
                         QWidget* Parent)
    : QDialog(Parent), FAdapters(Adapters) {
    setObjectName(QStringLiteral("fmBridging"));
    setWindowTitle(tr("Ethernet Bridge"));
    cbEnableBridge = Named<QCheckBox>(
        "cbEnableBridge", tr("Bridge the following adapters and enable packet forwarding"));
    cbEnableBridge->setChecked(Bridge.Enabled);
    cmbAdapterA = CreateAdapterList("cmbAdapterA", Bridge.AdapterA);
    cmbAdapterB = CreateAdapterList("cmbAdapterB", Bridge.AdapterB);

    auto* Layout = new QVBoxLayout(this);
    Layout->setSizeConstraint(QLayout::SetFixedSize);
    const int Border = ScaleForDpi(10);
    Layout->setContentsMargins(Border, Border, Border, Border);
    Layout->addWidget(cbEnableBridge);
    Layout->addSpacing(ScaleForDpi(4));
    Layout->addWidget(cmbAdapterA);
    Layout->addWidget(Named<QLabel>("lbAnd", tr("and")), 0, Qt::AlignHCenter);
    Layout->addWidget(cmbAdapterB);
    Layout->addSpacing(ScaleForDpi(8));
    mcOKCancel = new TModalCtrlFrame("mcOKCancel", this);
    Layout->addWidget(mcOKCancel);
    setMinimumWidth(ScaleForDpi(400));
    connect(mcOKCancel->btOK, &QPushButton::clicked, this, &TfmBridging::mcOKCancelbtOKClick);
}

QComboBox* TfmBridging::CreateAdapterList(const char* Name, const char* Stored) {
    auto* Combo = Named<QComboBox>(Name);
    Combo->setMaxVisibleItems(20);
    FillAdapterList(*Combo, Stored);
    return Combo;
}

void TfmBridging::FillAdapterList(QComboBox& Combo, const char* Chosen) const {
    Combo.clear();
    for (size_t I = 0; I < FAdapters.Count(); ++I)
        Combo.addItem(QString::fromStdString(FAdapters.DisplayName(I)));
    // Counted from 1, -1 when the adapter is gone: no choice then.
    const int Position = FAdapters.FindByInternalName(Chosen);
    Combo.setCurrentIndex(Position > 0 ? Position - 1 : -1);
}

void TfmBridging::SetAdapters(const TAdapterList& Adapters) {
    // Bridge() reads the choices through the list they were made in.
    const TBridgeSettings Chosen = Bridge();
    FAdapters = Adapters;
    FillAdapterList(*cmbAdapterA, Chosen.AdapterA);
    FillAdapterList(*cmbAdapterB, Chosen.AdapterB);
}

void TfmBridging::mcOKCancelbtOKClick() {
    const int A = cmbAdapterA->currentIndex(), B = cmbAdapterB->currentIndex();
    if (A < 0 || B < 0)
        return ShowError(tr("Both adapters must be specified"));
    if (!IsEthernet(A) || !IsEthernet(B))
        return ShowError(tr("Both adapters must be Ethernet (802.3) adapters"));
    accept();
}

bool TfmBridging::IsEthernet(int Index) const {
    return FAdapters.Info().Medium[Index] == MediumEthernet;
}

TBridgeSettings TfmBridging::Bridge() const {
    TBridgeSettings Result;
    Result.Enabled = cbEnableBridge->isChecked();
    const int A = cmbAdapterA->currentIndex(), B = cmbAdapterB->currentIndex();
    if (A >= 0)
        std::memcpy(Result.AdapterA, FAdapters.InternalName(static_cast<size_t>(A)),
                    AdapterNameSize);
    if (B >= 0)
        std::memcpy(Result.AdapterB, FAdapters.InternalName(static_cast<size_t>(B)),
                    AdapterNameSize);
    return Result;
}
