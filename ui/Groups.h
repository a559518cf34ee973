#pragma once
// Edits the address groups on a copy of its own; the caller copies the
// groups in before showing it and out again after it closes, however it
// closes. A group that the filter names cannot be deleted, and deleting any
// other asks first. Deleting a group
// in front of one the filter names moves that name along, so the filter keeps
// pointing at the same group; the caller writes the positions back with the
// groups.
#include "rules/GroupList.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>

class QAction;
class QPushButton;
class QTreeWidget;

class TfmGroups final : public QDialog {
    Q_OBJECT
public:
    explicit TfmGroups(QWidget* Parent = nullptr);
    TfmGroups(const TfmGroups&) = delete;
    TfmGroups& operator=(const TfmGroups&) = delete;

    TGroupList& GroupList() { return FGroups; }
    // The filter's source and destination group positions, -1 for none.
    void SetFilterGroups(int32_t Source, int32_t Destination);
    int32_t SourceGroup() const { return FSourceGroup; }
    int32_t DestinationGroup() const { return FDestinationGroup; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void CreateActions();
    QWidget* CreateGroupsBox();
    QWidget* CreateAddressBox();
    QPushButton* ButtonFor(QAction* Action, const char* Name);
    int SelectedGroup() const;
    int SelectedAddress() const;

    void UpdateWidgets();
    void UpdateGroupCount();
    void RefreshAddressList();
    bool RunAddressEditor(TIPAddr& Addr);
    // The name typed into the prompt, trimmed; nothing when the prompt was
    // cancelled or the name was refused (blank, or another group's, Group
    // being the one renamed or -1).
    std::optional<QString> AskGroupName(const QString& Caption, int Group);
    // Shows why and is true when another position than Position already
    // holds Addr.
    bool RefuseDuplicate(const TIPAddr& Addr, int Position);

    void acNewGroupExecute();
    void acDelGroupExecute();
    void acEditGroupExecute();
    void NewAddress(const TIPAddr& Zero);
    void acDelAddressExecute();
    void acEditAddressExecute();

    TGroupList FGroups;
    int32_t FSourceGroup = -1;
    int32_t FDestinationGroup = -1;
    // The selected group's addresses, or none.
    TIPAddrList* FAddresses = nullptr;

    QTreeWidget* lvGroups;
    QTreeWidget* lvAddresses;
    QAction* acNewGroup;
    QAction* acDelGroup;
    QAction* acEditGroup;
    QAction* acNewIPv4;
    QAction* acNewIPv6;
    QAction* acDelAddress;
    QAction* acEditAddress;
};
