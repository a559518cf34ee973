/*
 * Shows the groups on the left and the selected group's addresses on the right. Selecting a group
 * runs RefreshAddressList, which points FAddresses into FGroups, refills the right-hand list and
 * calls UpdateWidgets to enable the actions that now apply; the buttons follow their actions. Row
 * numbers in the two lists serve directly as positions in FGroups and *FAddresses, so list and
 * data must change together. The lists are rebuilt with their signals blocked, so code that adds
 * or deletes a group has to call RefreshAddressList itself.
 */
#include "ui/Groups.h"

#include "gui/Common.h"
#include "ui/DialogSupport.h"
#include "ui/IPEditor.h"
#include "ui/MainViewWidgets.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Builds a flat, one-column list. Single selection lets one row number stand for the choice, and
// in-place editing is off so that changes go through the commands and their checks. The list has
// no parent until a layout takes it in.
QTreeWidget* CreateListView(const char* Name, const QString& Column, int Width) {
    auto* View = Named<QTreeWidget>(Name);
    View->setRootIsDecorated(false);
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->setSelectionMode(QAbstractItemView::SingleSelection);
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    View->setHeaderLabels({Column});
    View->setColumnWidth(0, ScaleForDpi(Width));
    return View;
}

// Goes by the selected item, not the current one, so clearing the selection is enough to get -1.
// With no nested items, the top-level index is the data position.
int SelectedRow(const QTreeWidget& View) {
    const QList<QTreeWidgetItem*> Items = View.selectedItems();
    return Items.isEmpty() ? -1 : View.indexOfTopLevelItem(Items.constFirst());
}

} // namespace

// The order matters: the boxes make buttons from the actions, and the connections need the lists
// that the boxes create.
TfmGroups::TfmGroups(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmGroups"));
    setWindowTitle(tr("Groups"));
    CreateActions();
    auto* Layout = new QHBoxLayout(this);
    const int Border = ScaleForDpi(10);
    Layout->setContentsMargins(Border, Border, Border, Border);
    Layout->addWidget(CreateGroupsBox(), 0);
    Layout->addWidget(CreateAddressBox(), 1);
    connect(lvGroups, &QTreeWidget::itemSelectionChanged, this, &TfmGroups::RefreshAddressList);
    connect(lvGroups, &QTreeWidget::itemDoubleClicked, acEditGroup, &QAction::trigger);
    connect(lvAddresses, &QTreeWidget::itemSelectionChanged, this, &TfmGroups::UpdateWidgets);
    connect(lvAddresses, &QTreeWidget::itemDoubleClicked, acEditAddress, &QAction::trigger);
    // Nothing is selected yet, so this disables everything but New. It runs after the buttons are
    // connected, because they learn of the change only through the actions' changed signal.
    UpdateWidgets();
    FixDialogSize(*this, 675, 463);
}

void TfmGroups::CreateActions() {
    acNewGroup = Named<QAction>("acNewGroup", tr("New..."), this);
    acDelGroup = Named<QAction>("acDelGroup", tr("Delete"), this);
    acEditGroup = Named<QAction>("acEditGroup", tr("Edit Group"), this);
    acNewIPv4 = Named<QAction>("acNewIPv4", tr("Add IPv4"), this);
    acNewIPv6 = Named<QAction>("acNewIPv6", tr("Add IPv6"), this);
    acDelAddress = Named<QAction>("acDelAddress", tr("Delete"), this);
    acEditAddress = Named<QAction>("acEditAddress", tr("Edit Address"), this);
    connect(acNewGroup, &QAction::triggered, this, &TfmGroups::acNewGroupExecute);
    connect(acDelGroup, &QAction::triggered, this, &TfmGroups::acDelGroupExecute);
    connect(acEditGroup, &QAction::triggered, this, &TfmGroups::acEditGroupExecute);
    // The zero address mainly carries the family, from which the editor chooses the kind of edit
    // to show.
    connect(acNewIPv4, &QAction::triggered, this, [this] { NewAddress(TIPAddr::FromIPv4(0)); });
    connect(acNewIPv6, &QAction::triggered, this,
            [this] { NewAddress(TIPAddr::FromIPv6(TIn6_addr{})); });
    connect(acDelAddress, &QAction::triggered, this, &TfmGroups::acDelAddressExecute);
    connect(acEditAddress, &QAction::triggered, this, &TfmGroups::acEditAddressExecute);
}

// Makes a button that triggers Action and copies its enabled state at each change. The caption is
// copied just once, so a later change of the action's text would not show. Auto-default is off, or
// Enter in the dialog could press one of these buttons.
QPushButton* TfmGroups::ButtonFor(QAction* Action, const char* Name) {
    auto* Button = Named<QPushButton>(Name, Action->text());
    Button->setAutoDefault(false);
    connect(Button, &QPushButton::clicked, Action, &QAction::trigger);
    connect(Action, &QAction::changed, Button,
            [Button, Action] { Button->setEnabled(Action->isEnabled()); });
    return Button;
}

QWidget* TfmGroups::CreateGroupsBox() {
    auto* Box = Named<QGroupBox>("gbGroups", tr("Groups"));
    auto* Layout = new QGridLayout(Box);
    lvGroups = CreateListView("lvGroups", tr("Name"), 183);
    lvGroups->setFixedWidth(ScaleForDpi(200));
    // The list spans three columns, of which the last is empty and takes the spare width, keeping
    // the buttons together at the left.
    Layout->addWidget(lvGroups, 0, 0, 1, 3);
    Layout->addWidget(ButtonFor(acNewGroup, "btNewGroup"), 1, 0);
    Layout->addWidget(ButtonFor(acDelGroup, "btDelGroup"), 1, 1);
    Layout->setColumnStretch(2, 1);
    return Box;
}

QWidget* TfmGroups::CreateAddressBox() {
    auto* Box = Named<QGroupBox>("gbAddress", tr("IP addresses"));
    auto* Layout = new QGridLayout(Box);
    lvAddresses = CreateListView("lvAddresses", tr("IP address"), 327);
    Layout->addWidget(lvAddresses, 0, 0, 1, 4);
    Layout->addWidget(ButtonFor(acNewIPv4, "btAddIPv4"), 1, 0);
    Layout->addWidget(ButtonFor(acNewIPv6, "bnAddIPv6"), 1, 1);
    Layout->addWidget(ButtonFor(acDelAddress, "btDelAddr"), 1, 2);
    Layout->setColumnStretch(3, 1);
    return Box;
}

// The positions refer to FGroups as the caller filled it. acDelGroupExecute protects them and
// shifts them, so they have to be read back together with the groups.
void TfmGroups::SetFilterGroups(int32_t Source, int32_t Destination) {
    FSourceGroup = Source;
    FDestinationGroup = Destination;
}

void TfmGroups::showEvent(QShowEvent* Event) {
    // The groups arrive after construction, so the list is filled on showing. Spontaneous events,
    // such as restoring a minimized window, come from the window system and need no refill.
    if (!Event->spontaneous())
        UpdateGroupCount();
    QDialog::showEvent(Event);
}

int TfmGroups::SelectedGroup() const {
    return SelectedRow(*lvGroups);
}

// Without a group there is no address list to index, so a row counts only while FAddresses is set.
int TfmGroups::SelectedAddress() const {
    return FAddresses ? SelectedRow(*lvAddresses) : -1;
}

// Adding an address needs just a group; deleting or editing one needs a selected address as well.
void TfmGroups::UpdateWidgets() {
    const bool Group = SelectedGroup() >= 0;
    const bool Address = SelectedAddress() >= 0;
    acDelGroup->setEnabled(Group);
    acEditGroup->setEnabled(Group);
    acNewIPv4->setEnabled(Group);
    acNewIPv6->setEnabled(Group);
    acDelAddress->setEnabled(Address);
    acEditAddress->setEnabled(Address);
}

// Rebuilds the list from FGroups and selects the same row again, by position and not by name. With
// signals blocked, neither the clearing nor the reselection reaches RefreshAddressList, so
// FAddresses stays as it was.
void TfmGroups::UpdateGroupCount() {
    const int Selected = SelectedGroup();
    const QSignalBlocker Blocker(lvGroups);
    lvGroups->clear();
    for (int I = 0; I < FGroups.Count(); ++I)
        lvGroups->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(FGroups.Name(I))}));
    // The groups may have become fewer, in which case the old row may no longer exist.
    if (Selected >= 0 && Selected < FGroups.Count())
        lvGroups->topLevelItem(Selected)->setSelected(true);
}

// FAddresses is borrowed from FGroups and must be fetched again after groups are added or deleted.
// The refill drops the address selection, so Delete and Edit Address end up disabled.
void TfmGroups::RefreshAddressList() {
    const int Group = SelectedGroup();
    FAddresses = Group >= 0 ? &FGroups.GroupAddresses(Group) : nullptr;
    // Clearing would otherwise call UpdateWidgets halfway through; one call at the end covers it.
    const QSignalBlocker Blocker(lvAddresses);
    lvAddresses->clear();
    if (FAddresses)
        for (const TIPAddr& Addr : *FAddresses)
            lvAddresses->addTopLevelItem(
                new QTreeWidgetItem({QString::fromStdString(Addr.ToString())}));
    UpdateWidgets();
}

// Addr is both the starting value and the result; it is left untouched when the editor is
// cancelled.
bool TfmGroups::RunAddressEditor(TIPAddr& Addr) {
    TfmIPEditor Editor(Addr, this);
    if (Editor.exec() != QDialog::Accepted)
        return false;
    Addr = Editor.Addr();
    return true;
}
