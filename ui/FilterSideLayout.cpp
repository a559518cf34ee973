// The boxes of one side. The address edits, MAC edit and group list share a
// column that starts at the same place on every row, with the "From" and
// "To" labels just left of it; rows keep their height when their edits are
// hidden, so the box does not jump as the user picks another kind.
#include "gui/Common.h"
#include "ui/FilterSide.h"
#include "ui/IPEdit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString Tr(const char* Text) {
    return QCoreApplication::translate("TfmEditFilter", Text);
}

// The parent owns the new control and deletes it, so the pointers kept in the class need no
// cleanup.
template <typename T> T* Create(const QString& Name, QWidget* Parent) {
    T* Widget = new T(Parent);
    Widget->setObjectName(Name);
    return Widget;
}

// The layout must already belong to a widget, which becomes the button's parent. Id is what
// checkedId returns later, so it has to be the enumeration value that AddrKind or PortKind casts
// it back to.
QRadioButton* AddRadio(QButtonGroup& Group, const QString& Name, const char* Text, int Id,
                       QGridLayout& Layout, int Row) {
    auto* Button = Create<QRadioButton>(Name, Layout.parentWidget());
    Button->setText(Tr(Text));
    Group.addButton(Button, Id);
    Layout.addWidget(Button, Row, 0);
    return Button;
}

} // namespace

QString TFilterSide::Name(const char* Kind, const char* Rest) const {
    // For the destination, "lb" and "AddrTo" give "lbDstAddrTo".
    return QLatin1String(Kind) + QLatin1String(FSource ? "Src" : "Dst") + QLatin1String(Rest);
}

// Has to run before the other methods that touch controls, since their pointers are null until
// then, and once per object, since a second run would replace them. The page has no parent yet;
// whoever adds it takes ownership.
QWidget* TFilterSide::CreatePage() {
    auto* Page = new QWidget;
    Page->setObjectName(QLatin1String(FSource ? "tsSrc" : "tsDst"));
    auto* Layout = new QVBoxLayout(Page);
    Layout->addWidget(CreateAddressBox());
    Layout->addWidget(CreatePortBox());
    Layout->addStretch(1);
    return Page;
}

QGroupBox* TFilterSide::CreateAddressBox() {
    gbAddr = new QGroupBox(Tr(FSource ? "Source address" : "Destination address"));
    gbAddr->setObjectName(Name("gb", "Addr"));
    auto* Layout = new QGridLayout(gbAddr);
    FAddrKinds = new QButtonGroup(gbAddr);
    FAddrKinds->setObjectName(Name("rg", "AddrKind"));
    // The row numbers tie each button to the controls AddAddressEdits puts beside it: MAC in row
    // 1, single address or lower end in 2, upper end in 3, group in 5.
    rbLocalHost =
        AddRadio(*FAddrKinds, Name("rb", "LocalHost"), "Local host", akLocalHost, *Layout, 0);
    AddRadio(*FAddrKinds, Name("rb", "MacAddr"), "MAC address", akMAC, *Layout, 1);
    AddRadio(*FAddrKinds, Name("rb", "IpAddr"), "Single IP address", akSingleIP, *Layout, 2);
    AddRadio(*FAddrKinds, Name("rb", "IpRange"), "Whole IP range", akIPRange, *Layout, 3);
    AddRadio(*FAddrKinds, Name("rb", "IpAny"), "Any IP address", akAnyIP, *Layout, 4);
    AddRadio(*FAddrKinds, Name("rb", "Group"), "Group", akGroup, *Layout, 5);
    // An exclusive group with one button checked cannot be left without a choice by the user.
    rbLocalHost->setChecked(true);
    AddAddressEdits(*Layout);
    const int Margin = Layout->contentsMargins().left();
    // Margin and spacing are taken off so that the next column starts at the scaled 150. With a
    // margin of 9 and a spacing of 6, column 0 gets 135, and 9 + 135 + 6 = 150; column 1 then gets
    // 34, which puts the edits at 190.
    Layout->setColumnMinimumWidth(0, ScaleForDpi(150) - Margin - Layout->horizontalSpacing());
    Layout->setColumnMinimumWidth(1, ScaleForDpi(40) - Layout->horizontalSpacing());
    Layout->setColumnStretch(2, 1);
    // Takes its height from edIPv4, so it must follow AddAddressEdits.
    for (int Row = 0; Row < 6; ++Row)
        Layout->setRowMinimumHeight(Row, edIPv4->sizeHint().height());
    return gbAddr;
}

void TFilterSide::AddAddressEdits(QGridLayout& Layout) {
    QWidget* Box = Layout.parentWidget();
    auto* MacRow = new QHBoxLayout;
    MacRow->setSpacing(ScaleForDpi(1));
    edMac = Create<QLineEdit>(Name("ed", "Mac"), Box);
    // Room for the written forms with separators, 8A:18:9B:8D:2E:FE and
    // 8A-18-9B-8D-2E-FE; the filter keeps the address, shown again as twelve
    // digits.
    edMac->setMaxLength(17);
    // Sized by a sample of 17 characters, the longest text allowed, plus room for the frame, so a
    // large font does not cut the address off.
    edMac->setFixedWidth(std::max(ScaleForDpi(100), edMac->fontMetrics().horizontalAdvance(
                                                        QStringLiteral("DD:DD:DD:DD:DD:DD")) +
                                                        ScaleForDpi(10)));
    btMacLookup = Create<QPushButton>(Name("bt", "MacLookup"), Box);
    btMacLookup->setText(QStringLiteral("..."));
    // In a dialog a push button is otherwise a candidate for the Enter key, and Enter in an edit
    // could open the lookup.
    btMacLookup->setAutoDefault(false);
    const int Side = edMac->sizeHint().height();
    // A square as high as the edit it stands beside.
    btMacLookup->setFixedSize(Side, Side);
    MacRow->addWidget(edMac);
    MacRow->addWidget(btMacLookup);
    // Takes the spare width, which keeps the button next to the edit.
    MacRow->addStretch(1);
    Layout.addLayout(MacRow, 1, 2);

    lbAddrFrom = Create<QLabel>(Name("lb", "AddrFrom"), Box);
    lbAddrFrom->setText(Tr("From"));
    lbAddrTo = Create<QLabel>(Name("lb", "AddrTo"), Box);
    lbAddrTo->setText(Tr("To"));
    // The label column keeps its place while both labels are hidden, so the
    // edits start at the same place on both pages.
    for (QLabel* Label : {lbAddrFrom, lbAddrTo}) {
        QSizePolicy Policy = Label->sizePolicy();
        Policy.setRetainSizeWhenHidden(true);
        Label->setSizePolicy(Policy);
    }
    Layout.addWidget(lbAddrFrom, 2, 1);
    Layout.addWidget(lbAddrTo, 3, 1);
    // Both families share one cell per row, and UpdateAddressVisibility shows at most one of the
    // two, so it has to be called before the user sees the page. Qt's default tab order follows
    // creation, so the lower ends are created before the upper ones.
    edIPv4 = Create<TIPv4Edit>(Name("ed", "IPv4"), Box);
    edIPv6 = Create<TIPv6Edit>(Name("ed", "IPv6"), Box);
    edIPv4To = Create<TIPv4Edit>(Name("ed", "IPv4To"), Box);
    edIPv6To = Create<TIPv6Edit>(Name("ed", "IPv6To"), Box);
    // An IPv6 address is three times as long as an IPv4 one; its edit takes
    // the rest of the row so that most addresses show whole.
    for (TIPv4Edit* Edit : {edIPv4, edIPv4To})
        Edit->setFixedWidth(std::max(ScaleForDpi(120), Edit->minimumSizeHint().width()));
    // A control of fixed width would be centred in the stretched column without the alignment; the
    // IPv6 edits have none and fill it.
    Layout.addWidget(edIPv4, 2, 2, Qt::AlignLeft);
    Layout.addWidget(edIPv6, 2, 2);
    Layout.addWidget(edIPv4To, 3, 2, Qt::AlignLeft);
    Layout.addWidget(edIPv6To, 3, 2);

    cmbGroup = Create<QComboBox>(Name("cmb", "Group"), Box);
    cmbGroup->setMaxVisibleItems(20);
    cmbGroup->setFixedWidth(ScaleForDpi(120));
    Layout.addWidget(cmbGroup, 5, 2, Qt::AlignLeft);
}

QGroupBox* TFilterSide::CreatePortBox() {
    gbPort = new QGroupBox(Tr(FSource ? "Source port" : "Destination port"));
    gbPort->setObjectName(Name("gb", "Port"));
    auto* Layout = new QGridLayout(gbPort);
    FPortKinds = new QButtonGroup(gbPort);
    FPortKinds->setObjectName(Name("rg", "PortKind"));
    // "Any" is checked to match the empty page that CreatePortNotebook leaves in front.
    AddRadio(*FPortKinds, Name("rb", "PortAny"), "Any", pkAny, *Layout, 0)->setChecked(true);
    AddRadio(*FPortKinds, Name("rb", "PortSingle"), "Single port", pkSingle, *Layout, 1);
    AddRadio(*FPortKinds, Name("rb", "PortRange"), "Port range", pkRange, *Layout, 2);
    AddRadio(*FPortKinds, Name("rb", "PortList"), "Port list", pkList, *Layout, 3);
    // The notebook spans the four button rows and an empty fifth. That row takes the spare height,
    // so the buttons stay together at the top.
    Layout->addWidget(CreatePortNotebook(), 0, 1, 5, 1);
    Layout->setRowStretch(4, 1);
    // The same sum as in CreateAddressBox, so the right-hand columns of the two boxes line up.
    Layout->setColumnMinimumWidth(0, ScaleForDpi(150) - Layout->contentsMargins().left() -
                                         Layout->horizontalSpacing());
    Layout->setColumnStretch(1, 1);
    return gbPort;
}

QStackedWidget* TFilterSide::CreatePortNotebook() {
    nbPort = Create<QStackedWidget>(Name("nb", "Port"), gbPort);
    // A page's index is its place in the order of these calls, which must stay that of TPortPage:
    // SINGLE 0, RANGE 1, LIST 2, EMPTY 3.
    const auto AddPage = [this](const char* PageName) {
        auto* Page = Create<QWidget>(QLatin1String(PageName), nbPort);
        nbPort->addWidget(Page);
        return Page;
    };
    auto* Single = new QVBoxLayout(AddPage("SINGLE"));
    Single->setContentsMargins(0, 0, 0, 0);
    edPortSingle = Create<QLineEdit>(Name("ed", "PortSingle"), Single->parentWidget());
    edPortSingle->setFixedWidth(ScaleForDpi(80));
    Single->addWidget(edPortSingle);
    // Keeps the edit at the top of a page that is as tall as the list page needs.
    Single->addStretch(1);

    auto* Range = new QGridLayout(AddPage("RANGE"));
    Range->setContentsMargins(0, 0, 0, 0);
    lePortFrom = Create<QLineEdit>(Name("le", "PortFrom"), Range->parentWidget());
    lePortTo = Create<QLineEdit>(Name("le", "PortTo"), Range->parentWidget());
    Range->addWidget(new QLabel(Tr("From"), Range->parentWidget()), 0, 0);
    Range->addWidget(lePortFrom, 0, 1);
    Range->addWidget(new QLabel(Tr("To"), Range->parentWidget()), 1, 0);
    Range->addWidget(lePortTo, 1, 1);
    for (QLineEdit* Edit : {lePortFrom, lePortTo})
        Edit->setFixedWidth(ScaleForDpi(80));
    // Column 2 and row 2 are empty and take the spare room, so labels and edits stay in the top
    // left corner.
    Range->setColumnStretch(2, 1);
    Range->setRowStretch(2, 1);

    auto* List = new QGridLayout(AddPage("LIST"));
    List->setContentsMargins(0, 0, 0, 0);
    lbPortList = Create<QListWidget>(Name("lb", "PortList"), List->parentWidget());
    // Several ports can be marked at once.
    lbPortList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbPortList->setFixedHeight(ScaleForDpi(90));
    btAddPort = Create<QPushButton>(Name("bt", "AddPort"), List->parentWidget());
    btAddPort->setText(Tr("Add"));
    btDelPort = Create<QPushButton>(Name("bt", "DelPort"), List->parentWidget());
    btDelPort->setText(Tr("Remove"));
    // The list spans three rows: the buttons stand beside the first two and the third stretches,
    // which holds them at the top.
    List->addWidget(lbPortList, 0, 0, 3, 1);
    List->addWidget(btAddPort, 0, 1);
    List->addWidget(btDelPort, 1, 1);
    List->setRowStretch(2, 1);

    // A stacked widget with pages shows one of them, so "Any" needs a blank page. The first page
    // added became the current one, hence the switch that follows.
    AddPage("EMPTY");
    nbPort->setCurrentIndex(ppEmpty);
    return nbPort;
}
