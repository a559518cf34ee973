// The transfer-rate dialogs driven as a user drives them: the editor's checks
// in their order with their messages, new and edited rates finding their
// sorted place in the caller's own table, the "Unlimited" row that can be
// neither edited nor removed, and the main window's list after the dialog.
#include "engine/EngineAccess.h"
#include "engine/TuningValues.h"
#include "platform/MemoryDriver.h"
#include "tests/ui/FormHarness.h"
#include "tests/ui/ModalDialog.h"
#include "ui/MainView.h"
#include "ui/Rates.h"
#include "ui/RatesEdit.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <vector>

namespace {

// Works the rate list and the editor it opens with simulated clicks and keys, then compares the
// rows shown with the table behind them. The dialog is built on the fixture's table, so a change
// made in the editor can be read there directly. A modal window holds up the click that opens it,
// so the code that acts inside it is set up before that click and must close the window before the
// test can go on. The last test does the same from the main window and follows the change into its
// own list and the engine.
struct TEditorEntry {
    QString Name;
    QString RateText;
};

class RatesDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The C locale fixes the decimal point in texts such as "30.0 kbit/s".
        QLocale::setDefault(QLocale::c());
        FillDefaultRates(Table);
        // Sorted before the dialog sees it, because the tests find a rate by its neighbours.
        Table.Sort();
        Dialog = std::make_unique<TfmRates>(Table);
        Dialog->show();
    }

    template <typename T> T* Get(const char* Name) { return Child<T>(*Dialog, Name); }
    QTreeView* List() { return Get<QTreeView>("lvRates"); }
    QString Cell(int Row, int Column) {
        return List()->model()->index(Row, Column).data().toString();
    }
    // Gives the first row with the name, or -1. Names need not be unique, so a test with
    // duplicates has to collect the rows itself.
    int RowOf(const QString& Name) {
        for (int Row = 0; Row < List()->model()->rowCount(); ++Row)
            if (Cell(Row, 0) == Name)
                return Row;
        return -1;
    }
    void Select(const QString& Name) {
        const int Row = RowOf(Name);
        // A failed assertion leaves only this helper; the calling test runs on with the old
        // selection.
        ASSERT_GE(Row, 0) << Name.toStdString();
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // view.
        const QRect Cell = List()->visualRect(List()->model()->index(Row, 0));
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, Cell.center());
    }
    // Press, release and the second press a person's double click makes.
    void DoubleClick(const QModelIndex& Index) {
        const QPoint At = List()->visualRect(Index).center();
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, At);
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, At);
        QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, At);
    }
    int SelectedRow() {
        const QModelIndexList Rows = List()->selectionModel()->selectedRows();
        return Rows.isEmpty() ? -1 : Rows.constFirst().row();
    }
    // Types both entries into the editor the button opens and presses OK.
    void EnterRate(const char* Button, const TEditorEntry& Entry) {
        // The callback borrows Entry by reference, which holds because the click below returns
        // only after the editor has closed.
        TWhenModal<TfmRatesEdit> Editor([&](TfmRatesEdit& Edit) {
            for (const auto& [Name, Text] :
                 {std::pair{"leAlias", Entry.Name}, std::pair{"leSpeed", Entry.RateText}}) {
                auto* Line = Child<QLineEdit>(Edit, Name);
                Line->clear();
                // Typed keys pass through the edit's own input handling, including any validator,
                // which setText would bypass.
                QTest::keyClicks(Line, Text);
            }
            QTest::mouseClick(Child<QPushButton>(Edit, "btOK"), Qt::LeftButton);
        });
        QTest::mouseClick(Get<QPushButton>(Button), Qt::LeftButton);
        EXPECT_TRUE(Editor.Opened());
    }

    TMessageRecorder Messages;
    // Declared before Dialog and so destroyed after it, since the dialog works on this table.
    TShapingRateTable Table;
    std::unique_ptr<TfmRates> Dialog;
};

struct TRefusal {
    TEditorEntry Entry;
    const char* Message;
    const char* FocusedEdit;
};

TEST_F(RatesDialogTest, TheEditorRefusesTheFirstFailingEntryAndStaysOpen) {
    // The order of checks shows in the third case: both entries are empty, yet only the name is
    // reported. Spaces alone count as empty, 1000 falls below the lower limit of 1200, and a rate
    // may have two parts but not three.
    const TRefusal Cases[] = {
        {{"Test", "1000"},
         "Invalid rate value: 1000. Must be between 1200 and 1000000000.",
         "leSpeed"},
        {{"   ", "64000"}, "Please enter a name for transfer rate", "leAlias"},
        {{"", ""}, "Please enter a name for transfer rate", "leAlias"},
        {{"Test", "   "}, "Please enter a name transfer rate in bps", "leSpeed"},
        {{"Test", "fast"}, "Invalid rate format: fast", "leSpeed"},
        {{"Test", "30000:60000:1"}, "Invalid rate format: 30000:60000:1", "leSpeed"},
    };
    for (const TRefusal& Case : Cases) {
        SCOPED_TRACE(Case.Message);
        // The recorder collects over all cases, so it is emptied to let the count of one below
        // speak for this case alone.
        Messages.Messages.clear();
        const size_t Rows = Table.size();
        TWhenModal<TfmRatesEdit> Editor([&](TfmRatesEdit& Edit) {
            EXPECT_EQ(Edit.windowTitle(), "New Transfer Rate");
            QTest::keyClicks(Child<QLineEdit>(Edit, "leAlias"), Case.Entry.Name);
            QTest::keyClicks(Child<QLineEdit>(Edit, "leSpeed"), Case.Entry.RateText);
            QTest::mouseClick(Child<QPushButton>(Edit, "btOK"), Qt::LeftButton);
            EXPECT_TRUE(Edit.isVisible());
            EXPECT_EQ(Edit.focusWidget(), Child<QLineEdit>(Edit, Case.FocusedEdit));
            // The refused text stays as typed, spaces included, for the user to correct.
            EXPECT_EQ(Child<QLineEdit>(Edit, "leSpeed")->text(), Case.Entry.RateText);
            // OK was refused, so the editor is still open; without Cancel the click that opened it
            // would not return.
            QTest::mouseClick(Child<QPushButton>(Edit, "btCancel"), Qt::LeftButton);
        });
        QTest::mouseClick(Get<QPushButton>("btNew"), Qt::LeftButton);
        ASSERT_EQ(Messages.Messages.size(), 1u);
        EXPECT_EQ(Messages.Messages[0].Kind, mkError);
        EXPECT_EQ(Messages.Messages[0].Text, Case.Message);
        EXPECT_EQ(Table.size(), Rows) << "nothing reaches the table";
    }
}

// After names the row directly above the new one and Before the row directly below. A null Before
// means the new rate is the last row.
struct TPlacement {
    TEditorEntry Entry;
    const char* Shown;
    const char* After;
    const char* Before;
};

TEST_F(RatesDialogTest, ANewRateTakesItsSortedPlaceAndStaysSelected) {
    // The places agree with ordering by the sum of both directions, with an unlimited one counting
    // as 0: 30000 + 60000 = 90000 lies between 67200 for the 33.6 Kbps modem and 96000 for the
    // 48.0 one. The last case also shows that the upper limit itself is allowed and that spaces
    // around a rate are accepted.
    const TPlacement Cases[] = {
        {{"Test", "30000:60000"},
         "30.0 kbit/s : 60.0 kbit/s",
         "33.6 Kbps (modem)",
         "48.0 Kbps (modem)"},
        {{"  Lead", "2000000:Unlimited"},
         "2.00 Mbit/s : Unlimited",
         "768 Kbps (DSL)",
         "1.5 Mbps (T1, DSL, Cable modem)"},
        {{"Fast", " 1000000000 "}, "1.00 Gbit/s", "10 Mbps (DSL, cable modem, LAN)", nullptr},
    };
    // The cases share one table, so rates added earlier are still there and must not fall between
    // the neighbours a later case names.
    for (const TPlacement& Case : Cases) {
        SCOPED_TRACE(Case.Entry.Name.toStdString());
        EnterRate("btNew", Case.Entry);
        const int Row = RowOf(Case.Entry.Name);
        ASSERT_GE(Row, 0) << "the name is stored as typed";
        // View row and table index are equal, so both have the same order.
        EXPECT_EQ(Table.IndexOfName(Case.Entry.Name.toStdString()), Row) << "the caller's table";
        EXPECT_EQ(Cell(Row, 1), Case.Shown);
        EXPECT_EQ(Cell(Row - 1, 0), Case.After);
        if (Case.Before)
            EXPECT_EQ(Cell(Row + 1, 0), Case.Before);
        else
            EXPECT_EQ(Row + 1, List()->model()->rowCount());
        EXPECT_EQ(SelectedRow(), Row);
    }
    EXPECT_EQ(Cell(0, 0), "Unlimited");
    EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(RatesDialogTest, AnEditedRateMovesToItsNewPlace) {
    Select("14.4 Kbps (modem)");
    TWhenModal<TfmRatesEdit> Editor([&](TfmRatesEdit& Edit) {
        EXPECT_EQ(Edit.windowTitle(), "Edit Transfer Rate");
        EXPECT_EQ(Child<QLineEdit>(Edit, "leAlias")->text(), "14.4 Kbps (modem)");
        auto* Speed = Child<QLineEdit>(Edit, "leSpeed");
        EXPECT_EQ(Speed->text(), "14400");
        // The edit opens with the old rate in it; selecting everything lets the typed digits
        // replace "14400" rather than join it.
        Speed->selectAll();
        QTest::keyClicks(Speed, "1600000");
        // Enter in an edit presses the default button, OK.
        QTest::keyClick(Speed, Qt::Key_Return);
    });
    QTest::mouseClick(Get<QPushButton>("btEdit"), Qt::LeftButton);
    ASSERT_TRUE(Editor.Opened());
    const int Row = RowOf("14.4 Kbps (modem)");
    EXPECT_EQ(Cell(Row - 1, 0), "1.5 Mbps (T1, DSL, Cable modem)");
    EXPECT_EQ(Cell(Row, 1), "1.60 Mbit/s");
    EXPECT_EQ(SelectedRow(), Row);
    // Still the 13 default rates: editing moved the entry and did not leave a copy at its old
    // place.
    EXPECT_EQ(Table.size(), 13u);
}

TEST_F(RatesDialogTest, EscapeInTheEditorChangesNothing) {
    Select("56.0 Kbps (modem)");
    TWhenModal<TfmRatesEdit> Editor([&](TfmRatesEdit& Edit) {
        auto* Speed = Child<QLineEdit>(Edit, "leSpeed");
        // One key is enough to make the text differ from 56000, so the unchanged table shows that
        // Escape drops the edit.
        QTest::keyClicks(Speed, "0");
        QTest::keyClick(Speed, Qt::Key_Escape);
    });
    QTest::mouseClick(Get<QPushButton>("btEdit"), Qt::LeftButton);
    ASSERT_TRUE(Editor.Opened());
    EXPECT_EQ(Table[static_cast<size_t>(Table.IndexOfName("56.0 Kbps (modem)"))].RateIn, 56000);
    EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(RatesDialogTest, UnlimitedCanBeNeitherEditedNorRemoved) {
    // A new row named "Unlimited" is protected by its name, whatever its limits.
    EnterRate("btNew", {"Unlimited", "64000"});
    std::vector<int> Protected;
    for (int Row = 0; Row < List()->model()->rowCount(); ++Row)
        if (Cell(Row, 0) == "Unlimited")
            Protected.push_back(Row);
    ASSERT_EQ(Protected.size(), 2u);
    for (const int Row : Protected) {
        const QRect Cell = List()->visualRect(List()->model()->index(Row, 0));
        // Clicked by row, because Select would find the first "Unlimited" both times.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, Cell.center());
        ASSERT_EQ(SelectedRow(), Row);
        EXPECT_FALSE(Get<QPushButton>("btEdit")->isEnabled());
        EXPECT_FALSE(Get<QPushButton>("btRemove")->isEnabled());
        for (QAction* Item : Get<QMenu>("pmRates")->actions())
            EXPECT_EQ(Item->isEnabled(), Item->objectName() == "acNew")
                << Item->text().toStdString();
        // No editor should open. If one does, it is closed at once, so the test fails on the check
        // below instead of hanging.
        TWhenModal<TfmRatesEdit> Editor([](TfmRatesEdit& Edit) { Edit.reject(); });
        DoubleClick(List()->model()->index(Row, 1));
        // The actions are triggered directly as well, which covers the way through the menu
        // besides the buttons and the double click.
        Get<QAction>("acEdit")->trigger();
        Get<QAction>("acRemove")->trigger();
        EXPECT_FALSE(Editor.Opened());
    }
    EXPECT_EQ(Table.size(), 14u);
    EXPECT_TRUE(Messages.Messages.empty()) << "no question was asked";

    // Choosing an ordinary row brings the buttons back, so the lock follows the selection.
    Select("64 Kbps (single channel ISDN)");
    EXPECT_TRUE(Get<QPushButton>("btEdit")->isEnabled());
    EXPECT_TRUE(Get<QPushButton>("btRemove")->isEnabled());
}

TEST_F(RatesDialogTest, DoubleClickEditsAnOrdinaryRow) {
    Select("128 Kbps (dual channel ISDN)");
    TWhenModal<TfmRatesEdit> Editor([](TfmRatesEdit& Edit) {
        EXPECT_EQ(Child<QLineEdit>(Edit, "leSpeed")->text(), "128000");
        Edit.reject();
    });
    // Column 1 holds the rate, so a double click beside the name opens the editor too.
    DoubleClick(List()->model()->index(RowOf("128 Kbps (dual channel ISDN)"), 1));
    EXPECT_TRUE(Editor.Opened());
}

TEST_F(RatesDialogTest, RemoveAsksWithTheQuotedNameAndDeletesOnYes) {
    EnterRate("btNew", {"Bob's rate", "90000"});
    struct TAnswer {
        const char* Name;
        bool Yes;
        const char* Question;
    };
    // The same rate is asked about twice: "no" must leave it in place for the "yes" that follows.
    // An apostrophe inside the name is doubled in the question.
    const TAnswer Cases[] = {
        {"56.0 Kbps (modem)", false, "Remove '56.0 Kbps (modem)' ?"},
        {"56.0 Kbps (modem)", true, "Remove '56.0 Kbps (modem)' ?"},
        {"Bob's rate", true, "Remove 'Bob''s rate' ?"},
    };
    for (const TAnswer& Case : Cases) {
        SCOPED_TRACE(Case.Question);
        QStringList Questions;
        // The handler's return value is the user's answer. It borrows this pass's Questions and
        // Case, so a new one is installed in each pass before anything can ask.
        SetMessageHandler([&](TMessageKind Kind, const QString& Text) {
            EXPECT_EQ(Kind, mkQuestion);
            Questions << Text;
            return Case.Yes;
        });
        Select(Case.Name);
        const size_t Rows = Table.size();
        QTest::mouseClick(Get<QPushButton>("btRemove"), Qt::LeftButton);
        EXPECT_EQ(Questions, QStringList{Case.Question});
        EXPECT_EQ(Table.size(), Case.Yes ? Rows - 1 : Rows);
        EXPECT_EQ(RowOf(Case.Name) >= 0, !Case.Yes);
        EXPECT_EQ(List()->model()->rowCount(), static_cast<int>(Table.size()));
    }
    EXPECT_EQ(Table.IndexOfName("Unlimited"), 0);
}

// The window refills its list from the changed table and keeps the rate that
// was chosen before, applying it again.
TEST(RatesWindowTest, TheWindowListFollowsTheDialogAndKeepsItsChoice) {
    QLocale::setDefault(QLocale::c());
    ResetTuningValues();
    ClearEngineState();
    TMessageRecorder Messages;
    TMemoryDriver Driver;
    TSimulatorForm Form(&Driver);
    auto* Rates = Child<QComboBox>(Form, "cmbRates");
    const int Chosen = Rates->findText("64 Kbps (single channel ISDN)");
    Rates->setCurrentIndex(Chosen);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // signal is sent by hand to have the window take the rate as chosen.
    emit Rates->activated(Chosen);

    TWhenModal<TfmRates> List([](TfmRates& Dialog) {
        // Set up inside the outer callback, because the editor opens on top of the list dialog
        // while that one is still running.
        TWhenModal<TfmRatesEdit> Editor([](TfmRatesEdit& Edit) {
            QTest::keyClicks(Child<QLineEdit>(Edit, "leAlias"), "Test");
            QTest::keyClicks(Child<QLineEdit>(Edit, "leSpeed"), "30000:60000");
            QTest::mouseClick(Child<QPushButton>(Edit, "btOK"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(Dialog, "btNew"), Qt::LeftButton);
        EXPECT_TRUE(Editor.Opened());
        // Closes the list dialog so the outer click can return. The added rate stays, as it went
        // into the table when the editor was accepted.
        QTest::keyClick(&Dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(Child<QPushButton>(Form, "btEditRates"), Qt::LeftButton);
    ASSERT_TRUE(List.Opened());
    const int Test = Rates->findText("Test");
    ASSERT_GE(Test, 0);
    EXPECT_EQ(Rates->itemText(Test - 1), "33.6 Kbps (modem)");
    EXPECT_EQ(Rates->itemText(Test + 1), "48.0 Kbps (modem)");
    // "Test" was inserted above this rate and moved it down a row, so keeping the old index would
    // have chosen a different rate.
    EXPECT_EQ(Rates->currentText(), "64 Kbps (single channel ISDN)");
    // The engine counts bytes: 64000 bits per second make 8000 bytes per second.
    EXPECT_EQ(CopyEngineSnapshot().ByteRateIn, 64000 / 8);
    for (const TShownMessage& Message : Messages.Messages)
        ADD_FAILURE() << Message.Text.toStdString();
}

} // namespace
