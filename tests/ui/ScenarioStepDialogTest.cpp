// The step editor: a step goes into its controls and comes back unchanged,
// pages kept out stay out, and each wrong field is refused with a message
// that names it and its tab, with the focus on it and the dialog open.
#include "ui/ScenarioStepDialog.h"

#include "engine/TuningValues.h"
#include "tests/support/ScenarioSteps.h"
#include "tests/ui/DialogHarness.h"
#include "tests/ui/FormHarness.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <functional>

namespace {

// Fills step editors from scenario steps, drives their controls by object name as a user would,
// and judges them by what Check(), Step(), the focus and the shown messages give back. This step
// sets every part to something the editor accepts, so most tests start from it and change only
// what they are about. Some of its choices carry later cases: random latency, percentage loss and
// a bit error rate decide which fields are in use when OK is pressed. A dialog is built anew from
// its step in each test or table row, so no edit leaks into the next.
TScenarioStep EveryField() {
    TScenarioStep Step;
    // The highest duration accepted, the top of an unsigned 32-bit number.
    // WrongFieldsAreRefusedByName tries 4294967296, one more, and expects a refusal.
    Step.DurationMs = 4294967295u;
    Step.Rate = TScenarioRate{2000000, 512000};
    Step.Latency = TLatencySettings{true, 40, lkRandom, 20, 250, 0.35};
    // Percentage loss keeps the sequential range 2 to 7 in use. With a fixed number instead, a
    // backwards range is not even checked.
    Step.Loss = TLossSettings{true, 2, 7, 0, imPercentage, 125};
    Step.Duplication = TDuplicationSettings{true, imFixedNumber, 9};
    Step.Reordering = TReorderingSettings{true, 300, 4};
    // With cmBitErrorRate the BER field is read as a whole number from 1 to 10000, here 250. The
    // "10001" case relies on this mode and does not pick it itself.
    Step.Corruption = TCorruptionSettings{true, cmBitErrorRate, 1, 250, buMinute, 0};
    Step.Blocking = TScenarioBlocking{true, "135-139, u161"};
    return Step;
}

class ScenarioStepDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Widgets take the default locale as they are created, so it is set before any dialog
        // exists. Otherwise decimals and digit grouping would follow the machine the test runs on.
        QLocale::setDefault(QLocale::c());
        ResetTuningValues();
    }
    TMessageRecorder Messages;
};

TEST_F(ScenarioStepDialogTest, StepsComeBackAsTheyWent) {
    // Only the duration is set, to its lowest allowed value. The other parts stay unset, which is
    // how a step says that it leaves a page as it is.
    TScenarioStep KeepsAll;
    KeepsAll.DurationMs = 1;
    TScenarioStep SwitchesOff;
    SwitchesOff.DurationMs = 750;
    // A rate of 0 is a value the step sets, not the same as no rate at all; the round trip must
    // keep the two apart.
    SwitchesOff.Rate = TScenarioRate{0, 0};
    SwitchesOff.Latency = TLatencySettings{false, 100, lkFixed, 0, 0, 0};
    SwitchesOff.Loss = TLossSettings{false, 1, 1, 0, imFixedNumber, 3};
    // A ratio this small shows whether the text field keeps precision: written with six fixed
    // decimals, 1e-7 would come back as 0.
    SwitchesOff.Corruption = TCorruptionSettings{true, cmBitErrorRatio, 1, 0, buSecond, 1e-7};
    SwitchesOff.Blocking = TScenarioBlocking{false, ""};
    const struct {
        const char* Name;
        TScenarioStep Step;
    } Cases[] = {{"every field", EveryField()},
                 {"keeps everything", KeepsAll},
                 {"switches off", SwitchesOff}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TfmScenarioStep Dialog(Case.Step);
        // An empty result means that no field is wrong. The streamed part is evaluated only when
        // the expectation fails, so an empty result is not dereferenced here.
        EXPECT_FALSE(Dialog.Check()) << Dialog.Check()->Message.toStdString();
        ExpectSameStep(Dialog.Step(), Case.Step);
    }
}

TEST_F(ScenarioStepDialogTest, KeepSwitchesThePageOffAndLeavesItOut) {
    TfmScenarioStep Dialog(EveryField());
    auto* Keep = Child<QCheckBox>(Dialog, "cbKeepLatency");
    auto* From = Child<QSpinBox>(Dialog, "udDelayFrom");
    EXPECT_TRUE(From->isEnabled());
    Keep->click();
    EXPECT_FALSE(From->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(Dialog, "cbEnableLatency")->isEnabled());
    // The part must be unset, not merely disabled: a disabled latency would switch latency off
    // when the step is applied, instead of keeping it.
    EXPECT_FALSE(Dialog.Step().Latency);
    // Switching latency off in the step leaves its values out of reach too.
    Keep->click();
    // The page is no longer kept and EveryField has latency on, so this one click turns it off.
    // Now the step holds a latency part whose Enabled is false.
    Child<QCheckBox>(Dialog, "cbEnableLatency")->click();
    EXPECT_FALSE(From->isEnabled());
    ASSERT_TRUE(Dialog.Step().Latency);
    EXPECT_FALSE(Dialog.Step().Latency->Enabled);
}

// What a user does to one field, the field that must then hold the focus,
// and what the message must say.
struct TWrongField {
    const char* Name;
    // Runs on a shown dialog filled by EveryField, so it needs to change only what should be
    // refused.
    std::function<void(TfmScenarioStep&)> Spoil;
    const char* Field;
    // Either the whole message or a telling piece of it, as short as the quoted field name.
    const char* Message;
};

// Text set this way skips the checks made on typed keys, so even letters reach a number field and
// the check behind OK has to find them.
void SetText(TfmScenarioStep& Dialog, const char* Name, const QString& Text) {
    Child<QLineEdit>(Dialog, Name)->setText(Text);
}

TEST_F(ScenarioStepDialogTest, WrongFieldsAreRefusedByName) {
    // 500 lies above 100, so the range runs backwards. The focus is expected on the first of the
    // two fields, though either could be changed to mend it.
    const auto Delay = [](TfmScenarioStep& Dialog) {
        Child<QButtonGroup>(Dialog, "rgDelaySettings")->button(lkRandom)->click();
        Child<QSpinBox>(Dialog, "udDelayFrom")->setValue(500);
        Child<QSpinBox>(Dialog, "udDelayTo")->setValue(100);
    };
    const TWrongField Cases[] = {
        {"zero duration", [](auto& D) { SetText(D, "leStepDuration", "0"); }, "leStepDuration",
         "Please correct \"Duration (ms)\": \"0\" is not a whole number of milliseconds from 1 "
         "to 4294967295."},
        {"duration too long", [](auto& D) { SetText(D, "leStepDuration", "4294967296"); },
         "leStepDuration", "\"Duration (ms)\""},
        {"duration not a number", [](auto& D) { SetText(D, "leStepDuration", "5s"); },
         "leStepDuration", "\"Duration (ms)\""},
        {"empty rate", [](auto& D) { SetText(D, "leRate", ""); }, "leRate",
         "Please correct \"Bit/s\" on the Transfer tab"},
        {"bad rate", [](auto& D) { SetText(D, "leRate", "fast"); }, "leRate",
         "Please correct \"Bit/s\" on the Transfer tab: "},
        {"delay backwards", Delay, "udDelayFrom",
         "Please correct \"Delay from (ms)\" on the Latency tab: a random delay from 500 ms to "
         "100 ms runs backwards. \"Delay from (ms)\" must not be above \"Delay to (ms)\"."},
        {"loss backwards",
         [](auto& D) {
             // The message must quote 8 and 3, so neither box may adjust the other when the range
             // turns round.
             Child<QSpinBox>(D, "udLossLo")->setValue(8);
             Child<QSpinBox>(D, "udLossHi")->setValue(3);
         },
         "udLossLo",
         "Please correct \"Sequential loss, from\" on the Packet Loss tab: a sequential loss from "
         "8 to 3 packets runs backwards."},
        {"bit error rate", [](auto& D) { SetText(D, "leCorruptBerValue", "10001"); },
         "leCorruptBerValue",
         "Please correct \"Bit error rate (BER)\" on the Corruption tab: \"10001\" is not a whole "
         "number of bit errors from 1 to 10000."},
        {"bit error ratio",
         [](auto& D) {
             // The mode is picked first because it decides how the same field is read: "1" is a
             // proper count of bit errors but too large for a ratio.
             Child<QButtonGroup>(D, "rgCorruption")->button(cmBitErrorRatio)->click();
             SetText(D, "leCorruptBerValue", "1");
         },
         "leCorruptBerValue",
         "Please correct \"Bit error ratio (BER)\" on the Corruption tab: \"1\" is not a number "
         "above 0 and below 1"},
        {"port list", [](auto& D) { SetText(D, "leBlocking", "70000"); }, "leBlocking",
         "Please correct \"List of Ports\" on the Port Blocking tab: "},
    };
    for (const TWrongField& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The recorder serves the whole table; without this the count of one message below would
        // hold for the first row only.
        Messages.Messages.clear();
        TfmScenarioStep Dialog(EveryField());
        // A widget has the keyboard focus only while its window is active, so the focus check
        // below depends on this.
        ShowActive(Dialog);
        Case.Spoil(Dialog);
        Child<QPushButton>(Dialog, "btOK")->click();
        EXPECT_TRUE(Dialog.isVisible()) << "a wrong step must not close the editor";
        EXPECT_NE(Dialog.result(), QDialog::Accepted);
        // Stops the test here if there is no message, since the next lines read the first one.
        ASSERT_EQ(Messages.Messages.size(), 1u);
        EXPECT_EQ(Messages.Messages[0].Kind, mkError);
        EXPECT_TRUE(Messages.Messages[0].Text.startsWith(QString::fromUtf8(Case.Message)) ||
                    Messages.Messages[0].Text.contains(QString::fromUtf8(Case.Message)))
            << Messages.Messages[0].Text.toStdString();
        EXPECT_TRUE(HasFocusIn(Child<QWidget>(Dialog, Case.Field)));
        Dialog.reject();
    }
}

// A field that reaches nothing is not checked, as on the tabs: an impairment
// switched off, or a page the step keeps as it is.
TEST_F(ScenarioStepDialogTest, FieldsOutOfReachAreNotChecked) {
    TfmScenarioStep Dialog(EveryField());
    ShowActive(Dialog);
    // 0 is below the lowest count of 1 and would be refused if corruption stayed on; the next
    // click turns it off.
    SetText(Dialog, "leCorruptBerValue", "0");
    Child<QCheckBox>(Dialog, "cbCorruption")->click();
    SetText(Dialog, "leRate", "fast");
    Child<QCheckBox>(Dialog, "cbKeepRate")->click();
    // 8 to 3 is the backwards range refused above, but a fixed number of lost packets does not use
    // it.
    Child<QSpinBox>(Dialog, "udLossLo")->setValue(8);
    Child<QSpinBox>(Dialog, "udLossHi")->setValue(3);
    Child<QButtonGroup>(Dialog, "rgLossType")->button(imFixedNumber)->click();
    Child<QPushButton>(Dialog, "btOK")->click();
    EXPECT_TRUE(Messages.Messages.empty());
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    // The bad text is still in the field, yet a kept page gives no rate. Corruption below differs:
    // it is switched off, so it is present with Enabled false.
    EXPECT_FALSE(Dialog.Step().Rate);
    ASSERT_TRUE(Dialog.Step().Corruption);
    EXPECT_FALSE(Dialog.Step().Corruption->Enabled);
}

} // namespace
