// Reading, checking and writing one side of the filter. The checks run in
// the order the user meets the controls, address before ports, and name the
// control to focus with the message to show.
#include "ui/FilterSide.h"

#include "gui/Common.h"
#include "ui/FilterProtocolList.h"
#include "ui/IPEdit.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

namespace {

QString Tr(const char* Text) {
    return QCoreApplication::translate("TfmEditFilter", Text);
}

// Unsigned numbers in host order.
uint32_t HostV4(const TIPAddr& Addr) {
    return Swap32(Addr.V4Addr);
}

bool V6Below(const TIPAddr& Low, const TIPAddr& High) {
    const TIn6_addr A = SwapIn6Addr(Low.V6Addr);
    const TIn6_addr B = SwapIn6Addr(High.V6Addr);
    // The low halves decide when the high halves are equal; two equal addresses give false.
    return A.Hi() < B.Hi() || (A.Hi() == B.Hi() && A.Lo() < B.Lo());
}

// Text that is no number gives 0, and the cast drops the bits above 16, so 70000 would become
// 4464. The port edits are therefore read through this after IsValidPortText has accepted them.
uint16_t PortOf(const QString& Text) {
    return static_cast<uint16_t>(Text.toInt());
}

} // namespace

TAddrKind TFilterSide::AddrKind() const {
    // The button ids are the enumeration's own values, given in CreateAddressBox. One button is
    // checked there from the start, so checkedId does not return its -1 for "none".
    return static_cast<TAddrKind>(FAddrKinds->checkedId());
}

TPortKind TFilterSide::PortKind() const {
    return static_cast<TPortKind>(FPortKinds->checkedId());
}

void TFilterSide::SetEnabled(bool Addresses, bool Ports) {
    // Disabling a box disables the controls in it, which UpdatePortPage sees when it asks an edit
    // whether it is enabled.
    gbAddr->setEnabled(Addresses);
    gbPort->setEnabled(Ports);
}

void TFilterSide::UpdateAddressVisibility(int ProtocolPosition) {
    const TAddrKind Kind = AddrKind();
    const bool V4 = IsIPv4Position(ProtocolPosition);
    const bool V6 = IsIPv6Position(ProtocolPosition);
    // The lower end of a range uses the same edit as a single address, so that edit shows for both
    // kinds. A position of neither family shows no IP edit at all.
    const bool Single = Kind == akSingleIP || Kind == akIPRange;
    const bool Range = Kind == akIPRange;
    edMac->setVisible(Kind == akMAC);
    btMacLookup->setVisible(Kind == akMAC);
    edIPv4->setVisible(Single && V4);
    edIPv6->setVisible(Single && V6);
    edIPv4To->setVisible(Range && V4);
    edIPv6To->setVisible(Range && V6);
    lbAddrFrom->setVisible(Range);
    lbAddrTo->setVisible(Range);
    cmbGroup->setVisible(Kind == akGroup);
}

void TFilterSide::UpdatePortPage() {
    switch (PortKind()) {
    case pkSingle:
        nbPort->setCurrentIndex(ppSingle);
        // The page is switched first, because an edit on a hidden page is not visible. While the
        // dialog itself is not on screen the test fails, so filling the controls beforehand moves
        // no focus.
        if (edPortSingle->isEnabled() && edPortSingle->isVisible())
            edPortSingle->setFocus(Qt::OtherFocusReason);
        break;
    case pkRange:
        nbPort->setCurrentIndex(ppRange);
        if (lePortFrom->isEnabled() && lePortFrom->isVisible())
            lePortFrom->setFocus(Qt::OtherFocusReason);
        break;
    case pkList:
        nbPort->setCurrentIndex(ppList);
        break;
    case pkAny:
        nbPort->setCurrentIndex(ppEmpty);
        break;
    }
}

void TFilterSide::Load(const TFilterEndpoint& Endpoint, const QStringList& GroupNames) {
    // An address kind without a button leaves the current choice as it is.
    if (QAbstractButton* Button = FAddrKinds->button(Endpoint.AddrKind))
        Button->setChecked(true);
    // The version stored with each address picks the edit; the edit of the other family is not
    // touched.
    if (Endpoint.Addr.Ver == atIPv4)
        edIPv4->SetEditAddr(Endpoint.Addr);
    else
        edIPv6->SetEditAddr(Endpoint.Addr);
    if (Endpoint.AddrTo.Ver == atIPv4)
        edIPv4To->SetEditAddr(Endpoint.AddrTo);
    else
        edIPv6To->SetEditAddr(Endpoint.AddrTo);
    edMac->setText(QString::fromStdString(HWAddrToStr(Endpoint.MacAddr)));
    cmbGroup->clear();
    cmbGroup->addItems(GroupNames);
    // A group may be gone since the filter was stored: with three groups left, index 3 selects
    // nothing, and CheckAddress then asks for a group.
    cmbGroup->setCurrentIndex(Endpoint.GroupIndex < cmbGroup->count() ? Endpoint.GroupIndex : -1);

    lbPortList->clear();
    const std::vector<uint16_t>& Ports = Endpoint.Ports;
    // The size tests keep a record with too few ports from being read past its end; the edits then
    // keep their text.
    if (Endpoint.PortKind == pkSingle && !Ports.empty()) {
        edPortSingle->setText(QString::number(Ports[0]));
    } else if (Endpoint.PortKind == pkRange && Ports.size() >= 2) {
        lePortFrom->setText(QString::number(Ports[0]));
        lePortTo->setText(QString::number(Ports[1]));
    } else if (Endpoint.PortKind == pkList) {
        for (const uint16_t Port : Ports)
            lbPortList->addItem(QString::number(Port));
    }
    if (QAbstractButton* Button = FPortKinds->button(Endpoint.PortKind))
        Button->setChecked(true);
    // Called directly, since checking a button that is already checked sends no signal.
    UpdatePortPage();
}

std::optional<TFilterFailure> TFilterSide::CheckAddress(int ProtocolPosition) const {
    const bool V4 = IsIPv4Position(ProtocolPosition);
    switch (AddrKind()) {
    case akMAC: {
        THWAddr Mac;
        // Parsed here just to learn whether it can be; Collect reads the text again, trimmed in
        // the same way.
        if (!TryStrToHWAddr(edMac->text().trimmed().toStdString(), Mac))
            return TFilterFailure{
                edMac, (FSource ? Tr("Please specify a correct source MAC address")
                                : Tr("Please specify a correct destination MAC address")) +
                           Tr(": six pairs of hexadecimal digits such as 8A:18:9B:8D:2E:FE, "
                              "8A-18-9B-8D-2E-FE or 8A189B8D2EFE")};
        return std::nullopt;
    }
    case akGroup:
        // -1 stands both for no choice and for an empty group list.
        if (cmbGroup->currentIndex() < 0)
            return TFilterFailure{
                cmbGroup, Tr("Please choose a group. See Tools - Groups to define a group.")};
        return std::nullopt;
    case akSingleIP:
        if (V4 && edIPv4->IsEmpty())
            return TFilterFailure{edIPv4, FSource
                                              ? Tr("Please specify a source IPv4 address")
                                              : Tr("Please specify a destination IPv4 address")};
        // Any position outside the IPv4 ones is checked against the IPv6 edit.
        if (!V4 && edIPv6->IsEmpty())
            return TFilterFailure{edIPv6, FSource
                                              ? Tr("Please specify a source IPv6 address")
                                              : Tr("Please specify a destination IPv6 address")};
        return std::nullopt;
    case akIPRange:
        return CheckIPRange(ProtocolPosition);
    // The local host and any-address kinds need no further input.
    default:
        return std::nullopt;
    }
}

std::optional<TFilterFailure> TFilterSide::CheckIPRange(int ProtocolPosition) const {
    if (IsIPv4Position(ProtocolPosition)) {
        if (edIPv4->IsEmpty())
            return TFilterFailure{edIPv4, Tr("Please specify a from IPv4 address")};
        if (edIPv4To->IsEmpty())
            return TFilterFailure{edIPv4To, Tr("Please specify a to IPv4 address")};
        if (HostV4(edIPv4->EditAddr()) >= HostV4(edIPv4To->EditAddr()))
            return TFilterFailure{edIPv4, Tr("Please specify a correct IPv4 range")};
        return std::nullopt;
    }
    if (edIPv6->IsEmpty())
        return TFilterFailure{edIPv6, Tr("Please specify a from IPv6 address")};
    if (edIPv6To->IsEmpty())
        return TFilterFailure{edIPv6To, Tr("Please specify a to IPv6 address")};
    // Negating "below" refuses equal ends too, as for IPv4.
    if (!V6Below(edIPv6->EditAddr(), edIPv6To->EditAddr()))
        return TFilterFailure{edIPv6, Tr("Please specify a correct IPv6 range")};
    return std::nullopt;
}

std::optional<TFilterFailure> TFilterSide::CheckPorts() const {
    switch (PortKind()) {
    case pkSingle:
        if (!IsValidPortText(edPortSingle->text()))
            return TFilterFailure{edPortSingle,
                                  FSource ? Tr("Please specify a source port number")
                                          : Tr("Please specify a destination port number")};
        return std::nullopt;
    case pkRange:
        return CheckPortRange();
    case pkList:
        // The focus goes to the Add button, where the user can mend an empty list.
        if (lbPortList->count() == 0)
            return TFilterFailure{btAddPort,
                                  FSource ? Tr("Please specify at least one source port")
                                          : Tr("Please specify at least one destination port")};
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<TFilterFailure> TFilterSide::CheckPortRange() const {
    if (!IsValidPortText(lePortFrom->text()))
        return TFilterFailure{lePortFrom, Tr("Please specify a from port number")};
    if (!IsValidPortText(lePortTo->text()))
        return TFilterFailure{lePortTo, Tr("Please specify a to port number")};
    // Both texts have passed, so PortOf yields the numbers typed. 80 to 80 is refused, 80 to 81
    // accepted.
    if (PortOf(lePortFrom->text()) >= PortOf(lePortTo->text()))
        return TFilterFailure{lePortFrom, Tr("Please specify a correct port range")};
    return std::nullopt;
}

// Makes no address check of its own, so CheckAddress has to be run first by a caller that needs a
// usable address.
TFilterEndpoint TFilterSide::Collect(int ProtocolPosition) const {
    TFilterEndpoint Endpoint;
    Endpoint.AddrKind = AddrKind();
    // For a position of neither family both addresses stay as the record was constructed.
    if (IsIPv4Position(ProtocolPosition)) {
        Endpoint.Addr = edIPv4->EditAddr();
        Endpoint.AddrTo = edIPv4To->EditAddr();
    } else if (IsIPv6Position(ProtocolPosition)) {
        Endpoint.Addr = edIPv6->EditAddr();
        Endpoint.AddrTo = edIPv6To->EditAddr();
    }
    // The MAC address and the group are read for every address kind; the group index is -1 when
    // none is chosen.
    Endpoint.MacAddr = StrToHWAddr(edMac->text().trimmed().toStdString());
    Endpoint.GroupIndex = cmbGroup->currentIndex();
    // An empty result means the ports passed.
    if (!CheckPorts())
        CollectPorts(Endpoint);
    return Endpoint;
}

// Needs ports that have passed CheckPorts. The order written is the order Load reads back: for a
// range the lower end is Ports[0], the upper Ports[1].
void TFilterSide::CollectPorts(TFilterEndpoint& Endpoint) const {
    Endpoint.PortKind = PortKind();
    switch (Endpoint.PortKind) {
    case pkSingle:
        Endpoint.Ports.push_back(PortOf(edPortSingle->text()));
        break;
    case pkRange:
        Endpoint.Ports.push_back(PortOf(lePortFrom->text()));
        Endpoint.Ports.push_back(PortOf(lePortTo->text()));
        break;
    case pkList:
        // Keeps the order of the list, and repeats if it has them.
        for (int I = 0; I < lbPortList->count(); ++I)
            Endpoint.Ports.push_back(PortOf(lbPortList->item(I)->text()));
        break;
    case pkAny:
        break;
    }
}
