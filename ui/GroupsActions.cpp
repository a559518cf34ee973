// What the groups dialog's commands do to its own copy of the groups.
#include "gui/Common.h"
#include "ui/DialogSupport.h"
#include "ui/Groups.h"

#include <QTreeWidget>

void TfmGroups::acNewGroupExecute() {
    const std::optional<QString> Name = PromptText(this, tr("New Group"), tr("Group Name"));
    if (!Name || Name->isEmpty())
        return;
    FGroups.Add(Name->toStdString(), TIPAddrList());
    UpdateGroupCount();
    RefreshAddressList();
}

void TfmGroups::acDelGroupExecute() {
    const int Group = SelectedGroup();
    if (Group < 0)
        return;
    if (Group == FSourceGroup || Group == FDestinationGroup) {
        ShowError(tr("This group is being used in the filter and cannot be deleted"));
        return;
    }
    FGroups.Delete(Group);
    for (int32_t* Position : {&FSourceGroup, &FDestinationGroup})
        if (*Position > Group)
            --*Position;
    lvGroups->clearSelection();
    UpdateGroupCount();
    RefreshAddressList();
}

void TfmGroups::acEditGroupExecute() {
    const int Group = SelectedGroup();
    if (Group < 0)
        return;
    const std::optional<QString> Name = PromptText(this, tr("Edit Group"), tr("Group Name"),
                                                   QString::fromStdString(FGroups.Name(Group)));
    if (!Name || Name->isEmpty())
        return;
    FGroups.SetName(Group, Name->toStdString());
    lvGroups->topLevelItem(Group)->setText(0, *Name);
}

void TfmGroups::NewAddress(const TIPAddr& Zero) {
    if (!FAddresses)
        return;
    TIPAddr Addr = Zero;
    if (!RunAddressEditor(Addr))
        return;
    FAddresses->push_back(Addr);
    RefreshAddressList();
}

void TfmGroups::acDelAddressExecute() {
    const int Address = SelectedAddress();
    if (Address < 0)
        return;
    FAddresses->erase(FAddresses->begin() + Address);
    RefreshAddressList();
}

void TfmGroups::acEditAddressExecute() {
    const int Address = SelectedAddress();
    if (Address < 0)
        return;
    TIPAddr Addr = (*FAddresses)[Address];
    if (!RunAddressEditor(Addr))
        return;
    (*FAddresses)[Address] = Addr;
    lvAddresses->topLevelItem(Address)->setText(0, QString::fromStdString(Addr.ToString()));
}
