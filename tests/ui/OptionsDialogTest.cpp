// The options dialog driven as a user drives it: the scale label follows the
// unit at once, the fixed maximum is editable only for a fixed scale, the
// queue size stays within its limits, precise timing shows its cost, and in
// the main window OK changes the graph, puts the four percentage sliders back
// to their first step and hands precise timing to the engine and, when the
// window closes, to the stored settings, while Cancel changes nothing.
#include "engine/TuningValues.h"
#include "monitor/Histogram.h"
#include "platform/MemoryDriver.h"
#include "tests/ui/FormHarness.h"
#include "tests/ui/ModalDialog.h"
#include "ui/MainView.h"
#include "ui/Options.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

namespace {

// Takes the window as an argument because the dialogs here are locals of a test or are handed in
// by TWhenModal, so there is no single one for a fixture to hold.
template <typename T> T* Get(const QWidget& Dialog, const char* Name) {
    return Child<T>(Dialog, Name);
}

QAbstractButton* Item(const QWidget& Dialog, const char* Group, int Id) {
    return Get<QButtonGroup>(Dialog, Group)->button(Id);
}

// On the round mark, where a click always lands on the button.
void Click(QAbstractButton* Button) {
    // A button 20 pixels high is clicked at (10, 10) whatever its width. The middle of a wide one
    // could lie to the right of its text, where a radio button ignores the press.
    QTest::mouseClick(Button, Qt::LeftButton, {},
                      QPoint(Button->height() / 2, Button->height() / 2));
}

TEST(OptionsDialogTest, TheScaleLabelFollowsTheUnitAtOnce) {
    for (const int Unit : {0, 1}) {
        // The values stand in the order graph unit, graph type, automatic scale, fixed maximum,
        // queue size. Precise timing is left out and keeps its default.
        TfmOptions Dialog({Unit, 0, true, 0, 10000});
        Dialog.show();
        const QString Opening[] = {"Max Rate (Bit/s)", "Max Rate (Byte/s)"};
        EXPECT_EQ(Get<QLabel>(Dialog, "lbScale")->text(), Opening[Unit]);
        // Opened with unit 1, the first click lands on the button that is already chosen, and the
        // label must survive that as well as a real change.
        const std::pair<int, const char*> Clicks[] = {
            {1, "Max Rate (Byte/s)"}, {0, "Max Rate (Bit/s)"}, {1, "Max Rate (Byte/s)"}};
        for (const auto& [Id, Label] : Clicks) {
            Click(Item(Dialog, "rgGraphUnit", Id));
            EXPECT_EQ(Get<QLabel>(Dialog, "lbScale")->text(), Label);
        }
    }
}

TEST(OptionsDialogTest, TheMaximumIsEditableOnlyForAFixedScale) {
    for (const bool Automatic : {true, false}) {
        TfmOptions Dialog({0, 0, Automatic, 250, 10000});
        Dialog.show();
        auto* Scale = Get<QLineEdit>(Dialog, "leScale");
        EXPECT_EQ(Scale->isEnabled(), !Automatic);
        // The stored maximum is shown even while the field is disabled for the automatic scale.
        EXPECT_EQ(Scale->text(), "250");
        const std::pair<const char*, bool> Clicks[] = {
            {"rbScaleFixed", true}, {"rbScaleAuto", false}, {"rbScaleFixed", true}};
        for (const auto& [Button, Enabled] : Clicks) {
            Click(Get<QRadioButton>(Dialog, Button));
            EXPECT_EQ(Scale->isEnabled(), Enabled) << Button;
        }
    }
}

struct TScaleEntry {
    const char* Typed;
    int32_t Stored;
};

// Letters and the minus sign are dropped as they are typed, so "12ab3" leaves 123 and "-7" leaves
// 7. An empty field reads as 0, and a number too large for 32 bits is held at INT32_MAX instead of
// wrapping round.
TEST(OptionsDialogTest, TheMaximumTakesDigitsOnly) {
    const TScaleEntry Cases[] = {
        {"", 0}, {"5000", 5000}, {"12ab3", 123}, {"-7", 7}, {"99999999999", INT32_MAX}};
    for (const TScaleEntry& Case : Cases) {
        TfmOptions Dialog({0, 0, false, 0, 10000});
        auto* Scale = Get<QLineEdit>(Dialog, "leScale");
        // The field opens with the maximum it was given, here 0, which would otherwise mix with
        // the typed digits.
        Scale->clear();
        QTest::keyClicks(Scale, Case.Typed);
        EXPECT_EQ(Dialog.Values().AutoScaleValue, Case.Stored) << Case.Typed;
    }
}

struct TQueueEntry {
    int Opening;
    const char* Typed; // empty: not typed
    Qt::Key Key;       // pressed after typing; Qt::Key_unknown for none
    int Stored;
};

TEST(OptionsDialogTest, TheQueueSizeStaysBetweenTenAndTenThousand) {
    // The arrow keys move by 100 and stop at the limits. A typed 5 is raised to 10 on Return. A
    // fifth digit that would pass 10000 is not accepted, so 20000 ends as 2000 and 99999 as 9999.
    // Opening values of 3 and 50000 are pulled to 10 and 10000 without any key.
    const TQueueEntry Cases[] = {
        {10000, "", Qt::Key_Up, 10000},       {10, "", Qt::Key_Down, 10},
        {500, "", Qt::Key_Up, 600},           {500, "5", Qt::Key_Return, 10},
        {500, "20000", Qt::Key_Return, 2000}, {500, "99999", Qt::Key_Return, 9999},
        {3, "", Qt::Key_unknown, 10},         {50000, "", Qt::Key_unknown, 10000},
    };
    for (const TQueueEntry& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Opening << " " << Case.Typed);
        TfmOptions Dialog({0, 0, true, 0, Case.Opening});
        Dialog.show();
        auto* Queue = Get<QSpinBox>(Dialog, "udMaxQueueSize");
        // The number must appear without digit grouping, as 10000 and not 10,000.
        EXPECT_EQ(Queue->text().contains(QLatin1Char(',')), false);
        if (*Case.Typed) {
            // Selects the opening value so that the first typed digit replaces it instead of being
            // added to it.
            Queue->selectAll();
            QTest::keyClicks(Queue, Case.Typed);
        }
        if (Case.Key != Qt::Key_unknown)
            QTest::keyClick(Queue, Case.Key);
        // Return also confirms and closes the dialog, so Values() has to work on a closed dialog
        // too.
        const int32_t Stored = Dialog.Values().MaxQueueSize;
        EXPECT_EQ(Stored, Case.Stored);
        EXPECT_GE(Stored, 10);
        EXPECT_LE(Stored, 10000);
    }
}

TEST(OptionsDialogTest, PreciseTimingStatesItsCostAndHandsBackItsState) {
    for (const bool Opening : {false, true}) {
        TOptionsValues Values;
        Values.PreciseTiming = Opening;
        TfmOptions Dialog(Values);
        Dialog.show();
        auto* Switch = Get<QCheckBox>(Dialog, "cbPreciseTiming");
        EXPECT_EQ(Switch->text(), "Precise timing");
        EXPECT_EQ(Switch->isChecked(), Opening);
        const auto* Cost = Get<QLabel>(Dialog, "lbPreciseTimingCost");
        EXPECT_TRUE(Cost->isVisible());
        for (const char* Said : {"one processor core busy while a simulation runs",
                                 "two with a bridge", "none while stopped", "free core"})
            EXPECT_TRUE(Cost->text().contains(QLatin1String(Said))) << Said;
        // Two clicks, away from the opening state and back to it, so both directions are tested
        // from either start.
        for (const bool Expected : {!Opening, Opening}) {
            QTest::mouseClick(Switch, Qt::LeftButton, {},
                              QPoint(Switch->height() / 2, Switch->height() / 2));
            EXPECT_EQ(Dialog.Values().PreciseTiming, Expected);
        }
    }
}

TEST(OptionsDialogTest, OutOfRangeChoicesOpenWithTheFirstItem) {
    // One choice lies above its range and one below. Values() must return the corrected 0 for
    // both, so a damaged setting is not handed on when the dialog is confirmed.
    TfmOptions Dialog({7, -1, true, 0, 10000});
    Dialog.show();
    EXPECT_TRUE(Item(Dialog, "rgGraphUnit", 0)->isChecked());
    EXPECT_TRUE(Item(Dialog, "rgGraphType", 0)->isChecked());
    EXPECT_EQ(Dialog.Values().GraphUnit, 0);
    EXPECT_EQ(Dialog.Values().GraphType, 0);
}

TEST(OptionsDialogTest, EnterConfirmsAndEscapeCancels) {
    const std::pair<Qt::Key, QDialog::DialogCode> Keys[] = {{Qt::Key_Return, QDialog::Accepted},
                                                            {Qt::Key_Enter, QDialog::Accepted},
                                                            {Qt::Key_Escape, QDialog::Rejected}};
    for (const auto& [Key, Result] : Keys) {
        // The scale is fixed so that leScale is enabled and can receive the key.
        TfmOptions Dialog({0, 0, false, 0, 10000});
        Dialog.show();
        for (const char* Focus : {"leScale", "udMaxQueueSize"}) {
            // -1 is neither Accepted nor Rejected, so a result left from the round before cannot
            // pass for a new one. The dialog is shown again because the key of that round closed
            // it.
            Dialog.setResult(-1);
            Dialog.show();
            QTest::keyClick(Get<QWidget>(Dialog, Focus), Key);
            EXPECT_FALSE(Dialog.isVisible()) << Focus;
            EXPECT_EQ(Dialog.result(), Result) << Focus;
        }
    }
}

// Runs the dialog from the main window's own action. Driver is declared before Form and so
// outlives it, as the window keeps a pointer to it.
class OptionsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale::c());
        ResetTuningValues();
        ClearEngineState();
        Form = std::make_unique<TSimulatorForm>(&Driver);
        // Moves the sliders off their first step, so that a reset to 1 after OK and an untouched
        // 40 after Cancel can be told apart.
        for (const char* Name : Sliders)
            Slider(Name)->setValue(40);
    }
    void TearDown() override {
        Form.reset();
        ResetTuningValues();
        // No test here expects a message, so any that was recorded fails the test. The window is
        // destroyed first so that messages shown while it goes are counted too.
        for (const TShownMessage& Message : Messages.Messages)
            ADD_FAILURE() << Message.Text.toStdString();
    }
    QSlider* Slider(const char* Name) { return Child<QSlider>(*Form, Name); }

    static constexpr const char* Sliders[] = {"tbPacketLoss", "tbDuplication", "tbReordering",
                                              "tbCorruption"};
    TMessageRecorder Messages;
    TMemoryDriver Driver;
    std::unique_ptr<TSimulatorForm> Form;
};

TEST_F(OptionsWindowTest, OkChangesTheGraphAndResetsThePercentageSliders) {
    // Has to be set up before the action is triggered: the dialog runs its own event loop inside
    // trigger(), and the timer in TWhenModal is what acts on it there.
    TWhenModal<TfmOptions> Options([](TfmOptions& Dialog) {
        EXPECT_EQ(Dialog.windowTitle(), "Options");
        EXPECT_EQ(Get<QLabel>(Dialog, "lbScale")->text(), "Max Rate (Bit/s)");
        Click(Item(Dialog, "rgGraphUnit", 1));
        EXPECT_EQ(Get<QLabel>(Dialog, "lbScale")->text(), "Max Rate (Byte/s)");
        Click(Item(Dialog, "rgGraphType", 2));
        Click(Get<QRadioButton>(Dialog, "rbScaleFixed"));
        QTest::keyClicks(Get<QLineEdit>(Dialog, "leScale"), "5000");
        auto* Queue = Get<QSpinBox>(Dialog, "udMaxQueueSize");
        Queue->selectAll();
        QTest::keyClicks(Queue, "300");
        QTest::mouseClick(Get<QPushButton>(Dialog, "btOK"), Qt::LeftButton);
    });
    Child<QAction>(*Form, "acOptions")->trigger();
    // Without this check the test could go on although the dialog never opened and none of the
    // expectations in the callback ran.
    ASSERT_TRUE(Options.Opened());
    for (const char* Name : Sliders)
        EXPECT_EQ(Slider(Name)->value(), 1) << Name;
    // The label has to follow the reset: position 1 of 1000 is 0.1% again.
    EXPECT_EQ(Child<QLabel>(*Form, "lbLossPercent")->text(), "Loss 0.1% packets");
    EXPECT_EQ(Form->Graph().MeasurementUnit(), muBytes);
    EXPECT_EQ(Form->Graph().LineType(), ltColumns);
    EXPECT_EQ(Form->Graph().Options().MaxValue, 5000u);
    EXPECT_EQ(MaxQueueSize, 300);

    // The dialog opens again with what was confirmed.
    TWhenModal<TfmOptions> Again([](TfmOptions& Dialog) {
        const TOptionsValues Values = Dialog.Values();
        EXPECT_EQ(Values.GraphUnit, 1);
        EXPECT_EQ(Values.GraphType, 2);
        EXPECT_FALSE(Values.GraphAutoScale);
        EXPECT_EQ(Values.AutoScaleValue, 5000);
        EXPECT_EQ(Values.MaxQueueSize, 300);
        // The dialog has to be closed before the callback returns, because TWhenModal reports one
        // left open as a failure.
        Dialog.reject();
    });
    Child<QAction>(*Form, "acOptions")->trigger();
    EXPECT_TRUE(Again.Opened());
}

// The engine reads the switch as it runs; the stored settings take it when
// the window closes, and the next window starts with it.
TEST_F(OptionsWindowTest, PreciseTimingReachesTheEngineAndTheNextStart) {
    // A second view of the settings the window writes, so scope and both names have to match the
    // window's own.
    QSettings Stored(QSettings::NativeFormat, QSettings::UserScope, "Corvane", "Corvane Linkbench");
    // The order matters: the first round expects the switch off and turns it on, the second starts
    // from what the first one stored and turns it off.
    for (const bool On : {true, false}) {
        SCOPED_TRACE(On);
        TWhenModal<TfmOptions> Options([On](TfmOptions& Dialog) {
            EXPECT_EQ(Get<QCheckBox>(Dialog, "cbPreciseTiming")->isChecked(), !On);
            Click(Get<QCheckBox>(Dialog, "cbPreciseTiming"));
            QTest::mouseClick(Get<QPushButton>(Dialog, "btOK"), Qt::LeftButton);
        });
        Child<QAction>(*Form, "acOptions")->trigger();
        ASSERT_TRUE(Options.Opened());
        EXPECT_EQ(PreciseTiming.load(), On);
        Form->close();
        Form.reset();
        // Reads in what the window wrote through its own settings object.
        Stored.sync();
        EXPECT_EQ(Stored.value("Global/PreciseTiming").toString(), On ? "1" : "0");
        // Puts the default back in memory, so that after the next window is built the value can
        // only have come from the stored settings.
        ResetTuningValues();
        Form = std::make_unique<TSimulatorForm>(&Driver);
        EXPECT_EQ(PreciseTiming.load(), On);
    }
    // Takes the key out again so that windows built by later tests start from the default.
    Stored.remove("Global/PreciseTiming");
}

TEST_F(OptionsWindowTest, CancelChangesNothing) {
    TWhenModal<TfmOptions> Options([](TfmOptions& Dialog) {
        // Changes several choices before cancelling, so that each check below would notice a value
        // that was applied too early. Type 1 is clicked, yet ltBars has to remain.
        Click(Item(Dialog, "rgGraphUnit", 1));
        Click(Item(Dialog, "rgGraphType", 1));
        Click(Get<QCheckBox>(Dialog, "cbPreciseTiming"));
        QTest::mouseClick(Get<QPushButton>(Dialog, "btCancel"), Qt::LeftButton);
    });
    Child<QAction>(*Form, "acOptions")->trigger();
    ASSERT_TRUE(Options.Opened());
    for (const char* Name : Sliders)
        EXPECT_EQ(Slider(Name)->value(), 40) << Name;
    EXPECT_EQ(Form->Graph().MeasurementUnit(), muBits);
    EXPECT_EQ(Form->Graph().LineType(), ltBars);
    // The queue size was not touched in the dialog; 10000 is the value it has after
    // ResetTuningValues.
    EXPECT_EQ(MaxQueueSize, 10000);
    EXPECT_FALSE(PreciseTiming.load());
}

} // namespace
