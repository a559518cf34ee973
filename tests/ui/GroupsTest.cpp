// The groups dialog on its own copy: the deletion rule for groups the filter
// names, the commands' enabled states, the address editor, and the main
// window's Groups command copying in and out under the settings lock.
#include "ui/Groups.h"

#include "engine/SimulationSettings.h"
#include "platform/MemoryDriver.h"
#include "tests/ui/DialogHarness.h"
#include "tests/ui/FormHarness.h"
#include "ui/IPEdit.h"
#include "ui/IPEditor.h"
#include "ui/MainView.h"

#include <QAction>
#include <QInputDialog>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Chooses the family for each text: what reads as an IPv6 address becomes one, and everything else
// goes to the IPv4 parser. The order is kept, and an empty list makes an empty group.
TIPAddrList Addresses(std::initializer_list<const char*> Texts) {
    TIPAddrList List;
    for (const char* Text : Texts)
        List.push_back(IsIn6AddrText(Text) ? TIPAddr::FromIPv6(StrToIn6Addr(Text))
                                           : TIPAddr::FromIPv4(StrToIPv4(Text)));
    return List;
}

// Gives the first column from top to bottom, so comparing with it checks the order of the rows as
// well as their texts.
QStringList Rows(const QTreeWidget& View) {
    QStringList Texts;
    for (int I = 0; I < View.topLevelItemCount(); ++I)
        Texts << View.topLevelItem(I)->text(0);
    return Texts;
}

class GroupsDialog : public testing::Test {
protected:
    // Sets up group 0 "office" with two addresses, group 1 "lab" with one and group 2, also "lab",
    // with none. The twins go straight into the list, past the check on names that the dialog's
    // commands make, and only their addresses tell them apart. Source and Destination are the
    // indexes of the groups the filter names, with -1 for no group.
    void Open(int32_t Source, int32_t Destination) {
        Dialog.GroupList().Add("office", Addresses({"10.0.0.1", "fd00::1"}));
        Dialog.GroupList().Add("lab", Addresses({"192.168.7.7"}));
        Dialog.GroupList().Add("lab", Addresses({}));
        Dialog.SetFilterGroups(Source, Destination);
        ShowActive(Dialog);
    }
    // Clears first so that one row at most is selected; -1 leaves none.
    void Select(int Row) {
        auto* View = Child<QTreeWidget>(Dialog, "lvGroups");
        View->clearSelection();
        if (Row >= 0)
            View->topLevelItem(Row)->setSelected(true);
    }
    // Qt ignores click() on a disabled button, so a command that is wrongly disabled shows up as a
    // missing effect, not as an error here.
    void Click(const char* Name) { Child<QPushButton>(Dialog, Name)->click(); }
    bool Enabled(const char* Name) { return Child<QPushButton>(Dialog, Name)->isEnabled(); }

    // Declared before the dialog, so the message handler is in place for the dialog's whole life.
    TMessageRecorder Messages;
    TfmGroups Dialog;
};

TEST_F(GroupsDialog, GroupsNamedByTheFilterCannotBeDeleted) {
    // Row by row: the source names the group to delete, the destination names it, the filter names
    // only its neighbours 0 and 2, and the filter names no group at all.
    const struct {
        int32_t Source, Destination;
        int Delete;
        bool Refused;
    } Cases[] = {{1, -1, 1, true}, {-1, 2, 2, true}, {0, 2, 1, false}, {-1, -1, 0, false}};
    for (const auto& Case : Cases) {
        TfmGroups Fresh;
        // All cases share one dialog, and Open adds three groups each time, so without clearing
        // the counts below would grow from case to case.
        Dialog.GroupList().Clear();
        Messages.Messages.clear();
        Open(Case.Source, Case.Destination);
        Select(Case.Delete);
        // With every question answered Yes, a group that stays was refused by the rule and not
        // saved by the default No.
        Messages.Answer = true;
        Click("btDelGroup");
        if (Case.Refused) {
            // A refusal is the only message: the user is not asked about a deletion that cannot
            // happen.
            ASSERT_EQ(Messages.Messages.size(), 1u);
            EXPECT_EQ(Messages.Messages[0].Text,
                      u"This group is being used in the filter and cannot be deleted");
            EXPECT_EQ(Dialog.GroupList().Count(), 3);
        } else {
            ASSERT_EQ(Messages.Messages.size(), 1u);
            EXPECT_EQ(Messages.Messages[0].Kind, mkQuestion);
            EXPECT_EQ(Dialog.GroupList().Count(), 2);
        }
    }
}

TEST_F(GroupsDialog, DeletingAnEarlierGroupKeepsTheFilterOnItsGroup) {
    Open(2, 0);
    Select(1);
    Messages.Answer = true;
    Click("btDelGroup");
    EXPECT_EQ(Dialog.GroupList().Count(), 2);
    // The source named group 2, and removing group 1 moves that group down to index 1. The
    // destination at 0 lies before the gap and stays.
    EXPECT_EQ(Dialog.SourceGroup(), 1);
    EXPECT_EQ(Dialog.DestinationGroup(), 0);
    // Both remaining candidates were called "lab", so the address count settles which one is left:
    // the deleted group had one address, the source's group has none.
    EXPECT_EQ(Dialog.GroupList().GroupAddresses(Dialog.SourceGroup()).size(), 0u);
    EXPECT_EQ(Rows(*Child<QTreeWidget>(Dialog, "lvGroups")), (QStringList{"office", "lab"}));
}

TEST_F(GroupsDialog, SelectionDecidesCommandsAndAddressList) {
    Open(-1, -1);
    auto* AddressView = Child<QTreeWidget>(Dialog, "lvAddresses");
    EXPECT_EQ(Rows(*Child<QTreeWidget>(Dialog, "lvGroups")), (QStringList{"office", "lab", "lab"}));
    // With no group selected, only the command for a new group makes sense.
    for (const char* Name : {"btDelGroup", "btAddIPv4", "bnAddIPv6", "btDelAddr"})
        EXPECT_FALSE(Enabled(Name)) << Name;
    EXPECT_TRUE(Enabled("btNewGroup"));
    Select(0);
    EXPECT_EQ(Rows(*AddressView), (QStringList{"10.0.0.1", "fd00::1"}));
    for (const char* Name : {"btDelGroup", "btAddIPv4", "bnAddIPv6"})
        EXPECT_TRUE(Enabled(Name)) << Name;
    // Deleting an address needs a selected address, not just a selected group.
    EXPECT_FALSE(Enabled("btDelAddr"));
    AddressView->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(Enabled("btDelAddr"));
    Click("btDelAddr");
    EXPECT_EQ(Rows(*AddressView), QStringList{"10.0.0.1"});
    Select(1);
    EXPECT_EQ(Rows(*AddressView), QStringList{"192.168.7.7"});
    // Losing the group selection must also empty the address list and disable its commands.
    Select(-1);
    EXPECT_TRUE(Rows(*AddressView).isEmpty());
    EXPECT_FALSE(Enabled("btAddIPv4"));
}

TEST_F(GroupsDialog, NewAndRenamedGroups) {
    Open(-1, -1);
    // Prepares the reply to the next name prompt and checks what the prompt offers first. The
    // inner lambda copies its captures because it runs after this call has returned.
    const auto Answer = [](const char* Caption, const char* Initial, const char* Text, bool Ok) {
        AnswerNextModal<QInputDialog>([=](QInputDialog& Prompt) {
            EXPECT_EQ(Prompt.windowTitle(), QLatin1String(Caption));
            EXPECT_EQ(Prompt.labelText(), u"Group Name");
            EXPECT_EQ(Prompt.textValue(), QLatin1String(Initial));
            Prompt.setTextValue(QLatin1String(Text));
            Ok ? Prompt.accept() : Prompt.reject();
        });
    };
    // The blanks around the name are trimmed before it is stored, as the check for "servers"
    // shows.
    Answer("New Group", "", " servers ", true);
    Click("btNewGroup");
    Answer("New Group", "", "never", false);
    Click("btNewGroup");
    // Three groups from Open and one accepted prompt make four; the cancelled prompt adds nothing.
    ASSERT_EQ(Dialog.GroupList().Count(), 4);
    EXPECT_EQ(Dialog.GroupList().Name(3), "servers");
    EXPECT_TRUE(Messages.Messages.empty());
    Select(0);
    // Renaming starts from the present name, where a new group starts from an empty field.
    Answer("Edit Group", "office", "home", true);
    Child<QAction>(Dialog, "acEditGroup")->trigger();
    EXPECT_EQ(Dialog.GroupList().Name(0), "home");
    EXPECT_EQ(Child<QTreeWidget>(Dialog, "lvGroups")->topLevelItem(0)->text(0), u"home");
}

TEST_F(GroupsDialog, BlankAndTakenNamesAreRefused) {
    Open(-1, -1);
    // Names are compared without surrounding blanks and without regard to case, so " LAB " clashes
    // with "lab", and the message quotes the trimmed text. A Selected of -1 also tells the loop
    // that the command is a button; otherwise it is an action.
    const struct {
        const char* Command;
        int Selected;
        const char* Typed;
        const char* Message;
    } Cases[] = {
        {"btNewGroup", -1, "", "Please give the group a name."},
        {"btNewGroup", -1, "  \t", "Please give the group a name."},
        {"btNewGroup", -1, "office",
         "A group named \"office\" exists already. Please choose another name."},
        {"btNewGroup", -1, " LAB ",
         "A group named \"LAB\" exists already. Please choose another name."},
        {"acEditGroup", 0, " ", "Please give the group a name."},
        {"acEditGroup", 0, "Lab",
         "A group named \"Lab\" exists already. Please choose another name."},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Command) + " '" + Case.Typed + "'");
        Messages.Messages.clear();
        Select(Case.Selected);
        AnswerNextModal<QInputDialog>([&Case](QInputDialog& Prompt) {
            Prompt.setTextValue(QLatin1String(Case.Typed));
            Prompt.accept();
        });
        if (Case.Selected < 0)
            Click(Case.Command);
        else
            Child<QAction>(Dialog, Case.Command)->trigger();
        ASSERT_EQ(Messages.Messages.size(), 1u);
        EXPECT_EQ(Messages.Messages[0].Kind, mkError);
        EXPECT_EQ(Messages.Messages[0].Text, QLatin1String(Case.Message));
        // A refused name must neither add a row nor change one.
        EXPECT_EQ(Rows(*Child<QTreeWidget>(Dialog, "lvGroups")),
                  (QStringList{"office", "lab", "lab"}));
    }
    // A group keeps its own name, in another case too.
    Select(0);
    AnswerNextModal<QInputDialog>([](QInputDialog& Prompt) {
        Prompt.setTextValue(QStringLiteral("Office"));
        Prompt.accept();
    });
    Child<QAction>(Dialog, "acEditGroup")->trigger();
    EXPECT_EQ(Dialog.GroupList().Name(0), "Office");
}

TEST_F(GroupsDialog, DeletingAGroupAsksFirst) {
    Open(-1, -1);
    Select(1);
    // The recorder answers No by default, so this first click must ask and then leave all three
    // groups.
    Click("btDelGroup");
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Kind, mkQuestion);
    EXPECT_EQ(Messages.Messages[0].Text, u"Delete the group \"lab\" and its addresses?");
    EXPECT_EQ(Dialog.GroupList().Count(), 3);
    Messages.Answer = true;
    Click("btDelGroup");
    EXPECT_EQ(Dialog.GroupList().Count(), 2);
}

TEST_F(GroupsDialog, AnAddressIsListedOncePerGroup) {
    Open(-1, -1);
    Select(0);
    // Prepares the address editor's next answer for either family: the type of its edit field
    // tells which one was opened, and Button names the button that closes it.
    const auto Type = [](const char* Text, const char* Button) {
        AnswerNextModal<TfmIPEditor>([Text, Button](TfmIPEditor& Editor) {
            if (auto* V6 = dynamic_cast<TIPv6Edit*>(&Editor.Edit()))
                V6->SetText(QLatin1String(Text));
            else
                Editor.Edit().SetEditAddr(TIPAddr::FromIPv4(StrToIPv4(Text)));
            Child<QPushButton>(Editor, Button)->click();
        });
    };
    // FD00:0::1 is another spelling of fd00::1. Addresses are compared by value, not as typed, and
    // the message gives the short lower-case form.
    const struct {
        const char* Command;
        int Row;
        const char* Typed;
        const char* Message;
    } Cases[] = {
        {"btAddIPv4", -1, "10.0.0.1", "The group already holds the address 10.0.0.1."},
        {"bnAddIPv6", -1, "FD00:0::1", "The group already holds the address fd00::1."},
    };
    auto* AddressView = Child<QTreeWidget>(Dialog, "lvAddresses");
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Typed);
        Messages.Messages.clear();
        AddressView->clearSelection();
        if (Case.Row >= 0)
            AddressView->topLevelItem(Case.Row)->setSelected(true);
        Type(Case.Typed, "btOK");
        if (Case.Row < 0)
            Click(Case.Command);
        else
            Child<QAction>(Dialog, Case.Command)->trigger();
        ASSERT_EQ(Messages.Messages.size(), 1u);
        EXPECT_EQ(Messages.Messages[0].Text, QLatin1String(Case.Message));
        EXPECT_EQ(Rows(*AddressView), (QStringList{"10.0.0.1", "fd00::1"}));
    }
    Messages.Messages.clear();
    AddressView->clearSelection();
    // A new address lands at row 2. Editing it into the address of row 0 must then be refused just
    // as adding that address was.
    Type("10.0.0.2", "btOK");
    Click("btAddIPv4");
    AddressView->topLevelItem(2)->setSelected(true);
    Type("10.0.0.1", "btOK");
    Child<QAction>(Dialog, "acEditAddress")->trigger();
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text, u"The group already holds the address 10.0.0.1.");
    // Editing an address into itself is no duplicate.
    Messages.Messages.clear();
    AddressView->clearSelection();
    AddressView->topLevelItem(0)->setSelected(true);
    Type("10.0.0.1", "btOK");
    Child<QAction>(Dialog, "acEditAddress")->trigger();
    EXPECT_TRUE(Messages.Messages.empty());
    EXPECT_EQ(Rows(*AddressView), (QStringList{"10.0.0.1", "fd00::1", "10.0.0.2"}));
}

TEST_F(GroupsDialog, AddressEditorRefusesAnEmptyAddress) {
    Open(-1, -1);
    Select(1);
    // The checks run inside the answer because the editor must still be open after the refused OK.
    // Only the second click, with a valid address, closes it.
    AnswerNextModal<TfmIPEditor>([this](TfmIPEditor& Editor) {
        EXPECT_EQ(Editor.windowTitle(), u"Add an IPv4 address");
        Child<QPushButton>(Editor, "btOK")->click();
        ASSERT_EQ(Messages.Messages.size(), 1u);
        EXPECT_EQ(Messages.Messages[0].Text, u"Incorrect address");
        EXPECT_TRUE(Editor.isVisible());
        Editor.Edit().SetEditAddr(TIPAddr::FromIPv4(StrToIPv4("10.9.9.9")));
        Child<QPushButton>(Editor, "btOK")->click();
    });
    Click("btAddIPv4");
    AnswerNextModal<TfmIPEditor>([](TfmIPEditor& Editor) {
        EXPECT_EQ(Editor.windowTitle(), u"Add an IPv6 address");
        // The cast relies on this command opening an editor with an IPv6 field. The long spelling
        // typed here is listed as fd00::42.
        static_cast<TIPv6Edit&>(Editor.Edit()).SetText(QStringLiteral("FD00::0:0:42"));
        Child<QPushButton>(Editor, "btOK")->click();
    });
    Click("bnAddIPv6");
    auto* AddressView = Child<QTreeWidget>(Dialog, "lvAddresses");
    EXPECT_EQ(Rows(*AddressView), (QStringList{"192.168.7.7", "10.9.9.9", "fd00::42"}));
    AddressView->topLevelItem(2)->setSelected(true);
    AnswerNextModal<TfmIPEditor>([](TfmIPEditor& Editor) {
        EXPECT_EQ(Editor.windowTitle(), u"Add an IPv6 address");
        // Editing starts from the stored address. Cancel then drops the typed fd00::43, so the row
        // keeps its old text.
        EXPECT_EQ(static_cast<TIPv6Edit&>(Editor.Edit()).Text(), u"fd00::42");
        static_cast<TIPv6Edit&>(Editor.Edit()).SetText(QStringLiteral("fd00::43"));
        Child<QPushButton>(Editor, "btCancel")->click();
    });
    Child<QAction>(Dialog, "acEditAddress")->trigger();
    EXPECT_EQ(Rows(*AddressView).last(), u"fd00::42");
}

TEST(GroupsCommand, MainWindowCopiesTheGroupsInAndOut) {
    TMessageRecorder Messages;
    TMemoryDriver Driver;
    TSimulatorForm Form(&Driver);
    Groups.Clear();
    Groups.Add("a", Addresses({"10.0.0.1"}));
    Groups.Add("b", Addresses({}));
    Groups.Add("c", Addresses({"fd00::c"}));
    // The source names "c" and the destination "a", which leaves "b" as the only group that may be
    // deleted.
    Settings.Filter.Source.GroupIndex = 2;
    Settings.Filter.Destination.GroupIndex = 0;
    AnswerNextModal<TfmGroups>([](TfmGroups& Dialog) {
        EXPECT_EQ(Dialog.GroupList().Count(), 3);
        auto* View = Child<QTreeWidget>(Dialog, "lvGroups");
        View->topLevelItem(0)->setSelected(true);
        // Refused, since the destination names "a". The list is therefore unchanged, and row 1
        // below is still "b".
        Child<QPushButton>(Dialog, "btDelGroup")->click();
        View->clearSelection();
        View->topLevelItem(1)->setSelected(true);
        Child<QPushButton>(Dialog, "btDelGroup")->click();
        // Closing the dialog by reject keeps the deletion: the checks below find it in the main
        // window's groups.
        Dialog.reject();
    });
    // Set before the trigger, which runs the whole dialog before it returns.
    Messages.Answer = true;
    Child<QAction>(Form, "acGroups")->trigger();
    ASSERT_EQ(Messages.Messages.size(), 2u);
    EXPECT_EQ(Messages.Messages[0].Text,
              u"This group is being used in the filter and cannot be deleted");
    EXPECT_EQ(Messages.Messages[1].Kind, mkQuestion);
    ASSERT_EQ(Groups.Count(), 2);
    EXPECT_EQ(Groups.Name(0), "a");
    EXPECT_EQ(Groups.Name(1), "c");
    // "c" moved from index 2 to 1 when "b" went, and the filter must come back together with the
    // groups to go on naming it.
    EXPECT_EQ(Settings.Filter.Source.GroupIndex, 1);
    EXPECT_EQ(Settings.Filter.Destination.GroupIndex, 0);
    // The groups and settings are global and no fixture cleans up here, so the test leaves them
    // empty for the next one.
    Groups.Clear();
    ResetSettings();
}

} // namespace
