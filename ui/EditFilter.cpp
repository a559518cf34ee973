#include "ui/EditFilter.h"

#include "gui/Common.h"
#include "ui/DataModule.h"
#include "ui/DialogSupport.h"
#include "ui/FilterProtocolList.h"
#include "ui/MacLookup.h"
#include "ui/MainViewWidgets.h"
#include "ui/ModalCtrlFrame.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

TfmEditFilter::TfmEditFilter(const TdmDefault& Images, TTrafficFilter Filter,
                             const TGroupList& Groups, QWidget* Parent)
    : QDialog(Parent), FImages(Images), FFilter(std::move(Filter)) {
    for (int I = 0; I < Groups.Count(); ++I)
        FGroupNames << QString::fromStdString(Groups.Name(I));
    setObjectName(QStringLiteral("fmEditFilter"));
    setWindowTitle(tr("Filter Settings"));
    Pages = Named<QTabWidget>("Pages");
    Pages->addTab(CreateGeneralPage(), tr("General"));
    Pages->addTab(FSrc.CreatePage(), tr("Source"));
    Pages->addTab(FDst.CreatePage(), tr("Destination"));
    auto* Buttons = new TModalCtrlFrame("mcOKCancel", this);
    connect(Buttons->btOK, &QPushButton::clicked, this, &TfmEditFilter::mcOKCancelbtOKClick);
    auto* Layout = new QVBoxLayout(this);
    const int Border = ScaleForDpi(5);
    Layout->setContentsMargins(Border, Border, Border, Border);
    Layout->addWidget(Pages, 1);
    Layout->addWidget(Buttons);
    for (TFilterSide* Side : {&FSrc, &FDst}) {
        ConnectSide(*Side);
        Side->UpdateAddressVisibility(ProtocolPosition());
        Side->UpdatePortPage();
    }
    UpdateWidgets();
    FixDialogSize(*this, 433, 479);
}

QWidget* TfmEditFilter::CreateGeneralPage() {
    auto* Page = Named<QWidget>("tsGeneral");
    auto* Layout = new QVBoxLayout(Page);
    auto* Intro = new QHBoxLayout;
    auto* Icon = new QLabel(Page);
    Icon->setPixmap(FImages.Image(iiFilter).pixmap(FImages.LargeSize()));
    Icon->setAlignment(Qt::AlignTop);
    auto* Text = new QLabel(
        tr("Filter allows you to limit simulation to specific protocols, networks or addresses."),
        Page);
    Text->setWordWrap(true);
    Intro->addWidget(Icon);
    Intro->addWidget(Text, 1);
    Layout->addLayout(Intro);
    QGroupBox* ScopeBox = nullptr;
    rgFilterScope = CreateRadioGroup("rgFilterScope", tr("Apply simulation to"),
                                     {tr("Everything"), tr("Only connections matching the filter"),
                                      tr("Any connections not matching the filter")},
                                     1, ScopeBox);
    rgFilterScope->button(fsEverything)->setChecked(true);
    Layout->addWidget(ScopeBox);
    Layout->addWidget(CreateProtocolBox());
    Layout->addStretch(1);
    return Page;
}

QWidget* TfmEditFilter::CreateProtocolBox() {
    auto* Box = Named<QGroupBox>("gbProtocol", QString());
    auto* Layout = new QGridLayout(Box);
    cmbProtocol = Named<QComboBox>("cmbProtocol", Box);
    cmbProtocol->addItems(ProtocolListTexts());
    cmbProtocol->setMaxVisibleItems(20);
    udVID = Named<QSpinBox>("udVID", Box);
    udVID->setRange(0, 4095);
    udVID->setValue(0);
    udVID->setGroupSeparatorShown(false);
    auto* Protocol = new QLabel(tr("Protocol"), Box);
    Protocol->setBuddy(cmbProtocol);
    auto* leVID = Named<QLabel>("leVID", tr("VLAN ID"), Box);
    leVID->setBuddy(udVID);
    Layout->addWidget(Protocol, 0, 0);
    Layout->addWidget(leVID, 0, 1);
    Layout->addWidget(cmbProtocol, 1, 0);
    Layout->addWidget(udVID, 1, 1);
    Layout->setColumnStretch(0, 3);
    Layout->setColumnStretch(1, 2);
    connect(cmbProtocol, &QComboBox::currentIndexChanged, this, &TfmEditFilter::cmbProtocolChange);
    return Box;
}

void TfmEditFilter::ConnectSide(TFilterSide& Side) {
    TFilterSide* S = &Side;
    connect(Side.AddrKinds(), &QButtonGroup::idClicked, this,
            [this, S] { S->UpdateAddressVisibility(ProtocolPosition()); });
    connect(Side.PortKinds(), &QButtonGroup::idClicked, this, [S] { S->UpdatePortPage(); });
    connect(Side.AddPortButton(), &QPushButton::clicked, this, [this, S] { AddPortClick(*S); });
    connect(Side.DelPortButton(), &QPushButton::clicked, this, [this, S] { DelPortClick(*S); });
    connect(Side.MacLookupButton(), &QPushButton::clicked, this, [this, S] { MacLookupClick(*S); });
}

int TfmEditFilter::ProtocolPosition() const {
    return cmbProtocol->currentIndex();
}

void TfmEditFilter::UpdateWidgets() {
    const int Position = ProtocolPosition();
    for (TFilterSide* Side : {&FSrc, &FDst})
        Side->SetEnabled(IsIPPosition(Position), IsPortPosition(Position));
}

void TfmEditFilter::cmbProtocolChange() {
    UpdateWidgets();
    for (TFilterSide* Side : {&FSrc, &FDst})
        Side->UpdateAddressVisibility(ProtocolPosition());
}

void TfmEditFilter::AddPortClick(TFilterSide& Side) {
    const std::optional<QString> Port = PromptText(this, tr("Add port"), tr("Enter a port number"));
    if (!Port)
        return;
    if (!IsValidPortText(*Port)) {
        ShowError(tr("\"%1\" is not a port number. Please enter a whole number from 0 to 65535.")
                      .arg(*Port));
        return;
    }
    Side.PortList()->addItem(QString::number(Port->toInt()));
}

void TfmEditFilter::DelPortClick(TFilterSide& Side) {
    qDeleteAll(Side.PortList()->selectedItems());
}

void TfmEditFilter::MacLookupClick(TFilterSide& Side) {
    TfmMacLookup Lookup(FImages, this);
    if (Lookup.exec() == QDialog::Accepted)
        Side.MacEdit()->setText(QString::fromStdString(HWAddrToStr(Lookup.HWAddr())));
}

void TfmEditFilter::showEvent(QShowEvent* Event) {
    if (!Event->spontaneous())
        FormShow();
    QDialog::showEvent(Event);
}

void TfmEditFilter::FormShow() {
    if (QAbstractButton* Scope = rgFilterScope->button(FFilter.Scope))
        Scope->setChecked(true);
    cmbProtocol->setCurrentIndex(PositionOfProtocol(FFilter.Protocol));
    udVID->setValue(FFilter.VlanId);
    UpdateWidgets();
    FSrc.Load(FFilter.Source, FGroupNames);
    FSrc.UpdateAddressVisibility(ProtocolPosition());
    FDst.Load(FFilter.Destination, FGroupNames);
    FDst.UpdateAddressVisibility(ProtocolPosition());
}

std::optional<TFilterFailure> TfmEditFilter::Validate() const {
    const int Position = ProtocolPosition();
    const bool IP = IsIPPosition(Position);
    if (IP && FSrc.AddrKind() == akLocalHost && FDst.AddrKind() == akLocalHost)
        return TFilterFailure{FSrc.LocalHostButton(),
                              tr("Please select another source or destination IP address")};
    for (const TFilterSide* Side : {&FSrc, &FDst}) {
        if (IP)
            if (std::optional<TFilterFailure> Failure = Side->CheckAddress(Position))
                return Failure;
        if (IsPortPosition(Position))
            if (std::optional<TFilterFailure> Failure = Side->CheckPorts())
                return Failure;
    }
    return std::nullopt;
}

void TfmEditFilter::ShowFailure(const TFilterFailure& Failure) {
    for (int I = 0; I < Pages->count(); ++I)
        if (Pages->widget(I)->isAncestorOf(Failure.Control))
            Pages->setCurrentIndex(I);
    FocusIfPossible(Failure.Control);
    ShowError(Failure.Message);
}

TTrafficFilter TfmEditFilter::CollectFilter() const {
    TTrafficFilter Filter;
    Filter.Scope = static_cast<TFilterScope>(std::max(0, rgFilterScope->checkedId()));
    Filter.Protocol = ProtocolAtPosition(ProtocolPosition());
    Filter.VlanId = static_cast<uint16_t>(udVID->value());
    Filter.Source = FSrc.Collect(ProtocolPosition());
    Filter.Destination = FDst.Collect(ProtocolPosition());
    return Filter;
}

void TfmEditFilter::mcOKCancelbtOKClick() {
    if (const std::optional<TFilterFailure> Failure = Validate())
        return ShowFailure(*Failure);
    FFilter = CollectFilter();
    accept();
}
