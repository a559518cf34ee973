// What the groups dialog's commands do to its own copy of the groups. Names
// are what the filter's group lists show, so each group needs one that tells
// it apart; an address is listed once per group.
#include "gui/Common.h"
#include "ui/DialogSupport.h"
#include "ui/Groups.h"

#include <QTreeWidget>

// Group also picks the initial text: the present name for a rename, blank for -1. A refused name
// ends the command; the prompt does not come back.
std::optional<QString> TfmGroups::AskGroupName(const QString& Caption, int Group) {
    const QString Initial = Group < 0 ? QString() : QString::fromStdString(FGroups.Name(Group));
    const std::optional<QString> Typed = PromptText(this, Caption, tr("Group Name"), Initial);
    if (!Typed)
        return std::nullopt;
    const QString Name = Typed->trimmed();
    if (Name.isEmpty()) {
        ShowError(tr("Please give the group a name."));
        return std::nullopt;
    }
    // Both names are compared trimmed and without regard to case, so "office" is refused beside a
    // stored "Office ". The group being renamed is skipped, which lets it change just its case; -1
    // skips none.
    for (int Other = 0; Other < FGroups.Count(); ++Other)
        if (Other != Group && QString::fromStdString(FGroups.Name(Other))
                                      .trimmed()
                                      .compare(Name, Qt::CaseInsensitive) == 0) {
            ShowError(
                tr("A group named \"%1\" exists already. Please choose another name.").arg(Name));
            return std::nullopt;
        }
    return Name;
}

// FAddresses must be set; the callers see to that. Position is the address being edited, or -1 for
// a new one, which is compared with all of them.
bool TfmGroups::RefuseDuplicate(const TIPAddr& Addr, int Position) {
    for (int Other = 0; Other < static_cast<int>(FAddresses->size()); ++Other)
        if (Other != Position && (*FAddresses)[Other] == Addr) {
            ShowError(tr("The group already holds the address %1.")
                          .arg(QString::fromStdString(Addr.ToString())));
            return true;
        }
    return false;
}

void TfmGroups::acNewGroupExecute() {
    const std::optional<QString> Name = AskGroupName(tr("New Group"), -1);
    if (!Name)
        return;
    FGroups.Add(Name->toStdString(), TIPAddrList());
    UpdateGroupCount();
    // The add may have moved the stored address lists, so the pointer is fetched anew even though
    // the same row is still selected.
    RefreshAddressList();
}

void TfmGroups::acDelGroupExecute() {
    const int Group = SelectedGroup();
    if (Group < 0)
        return;
    // Checked before the question, so the user is not asked to confirm a deletion that would then
    // be refused.
    if (Group == FSourceGroup || Group == FDestinationGroup) {
        ShowError(tr("This group is being used in the filter and cannot be deleted"));
        return;
    }
    if (!AskYesNo(tr("Delete the group \"%1\" and its addresses?")
                      .arg(QString::fromStdString(FGroups.Name(Group)))))
        return;
    FGroups.Delete(Group);
    // Groups behind the deleted one move up by one. With source 3 and destination 1, deleting
    // group 2 gives source 2 and leaves destination 1. A position of -1 is never above Group and
    // stays.
    for (int32_t* Position : {&FSourceGroup, &FDestinationGroup})
        if (*Position > Group)
            --*Position;
    // Otherwise UpdateGroupCount would select the same row again, which now holds the next group.
    // The signal this sends also resets FAddresses, which pointed into the deleted group.
    lvGroups->clearSelection();
    UpdateGroupCount();
    RefreshAddressList();
}

void TfmGroups::acEditGroupExecute() {
    const int Group = SelectedGroup();
    if (Group < 0)
        return;
    const std::optional<QString> Name = AskGroupName(tr("Edit Group"), Group);
    if (!Name)
        return;
    FGroups.SetName(Group, Name->toStdString());
    // A rename moves nothing, so changing the row's text is enough and the selection stays.
    lvGroups->topLevelItem(Group)->setText(0, *Name);
}

void TfmGroups::NewAddress(const TIPAddr& Zero) {
    if (!FAddresses)
        return;
    TIPAddr Addr = Zero;
    // A cancelled editor skips the duplicate check. A duplicate is found after the editor has
    // closed, so the typed address is dropped.
    if (!RunAddressEditor(Addr) || RefuseDuplicate(Addr, -1))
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
    // The address's own position is exempt, so pressing OK without a change is not reported as a
    // duplicate.
    if (!RunAddressEditor(Addr) || RefuseDuplicate(Addr, Address))
        return;
    (*FAddresses)[Address] = Addr;
    lvAddresses->topLevelItem(Address)->setText(0, QString::fromStdString(Addr.ToString()));
}
