// A field of the tabs holding a value the window refuses (a bit-error value
// out of range, a range given backwards, a port list that does not parse)
// never reaches the engine, by any path: typing it while running, Enter,
// activation, or Start. Start refuses and names the field; Enter names it too.
#include "engine/EngineAccess.h"
#include "engine/TuningValues.h"
#include "platform/MemoryDriver.h"
#include "tests/ui/FormHarness.h"
#include "ui/MainView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>
#include <ostream>

namespace {

// One way to make a field wrong, with what each path must then say and do. The tests run Enable
// before Break, so the engine first meets a valid value and the refusal is down to the field
// alone.
struct TInvalidCase {
    const char* Name;
    // Switches the impairment on with a valid value, the way the user would.
    std::function<void(TSimulatorForm&)> Enable;
    // Then makes the field wrong.
    std::function<void(TSimulatorForm&)> Break;
    // Object name of the field that is marked and in which Enter is pressed. Where two fields
    // contradict each other, it is the "from" one.
    const char* Field;
    // Object name of the page, not the title that the messages show.
    const char* Tab;
    const char* Message;      // at Start
    // Differs from Message only for the port list, where Enter gives the parser's reason without
    // the field and tab in front.
    const char* EnterMessage; // at Enter in the field
    // True while the engine holds none of the refused value.
    std::function<bool(const TSimulationSettings&)> EngineUntouched;
    // Whether the field's background must be red once Break has run; the port list is refused
    // without it.
    bool Red;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of TInvalidCase.
// Without it a failure would print the case as raw bytes.
void PrintTo(const TInvalidCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

template <typename T> T* Get(TSimulatorForm& Form, const char* Name) {
    return Child<T>(Form, Name);
}

// Clicks the button instead of checking it, so that handlers of the click run as they would for a
// user. The id must exist in the group, since button() returns null for others.
void Choose(TSimulatorForm& Form, const char* Group, int Id) {
    Get<QButtonGroup>(Form, Group)->button(Id)->click();
}

// setValue signals the change at once, so the form reacts between two calls and sees each state on
// the way.
void Spin(TSimulatorForm& Form, const char* Name, int Value) {
    Get<QSpinBox>(Form, Name)->setValue(Value);
}

// setText replaces the whole text in one change and sends textChanged but not textEdited, unlike
// real keystrokes.
void Type(TSimulatorForm& Form, const char* Name, const char* Text) {
    Get<QLineEdit>(Form, Name)->setText(QLatin1String(Text));
}

const char* const RatioMessage = "Please correct \"Bit error ratio (BER)\" on the Corruption tab: "
                                 "\"5\" is not a number above 0 and below 1, such as 1e-07.";
const char* const RateMessage = "Please correct \"Bit error rate (BER)\" on the Corruption tab: "
                                "\"0\" is not a whole number of bit errors from 1 to 10000.";
const char* const DelayMessage =
    "Please correct \"Delay from (ms)\" on the Latency tab: a random delay from 300 ms to 100 ms "
    "runs backwards. \"Delay from (ms)\" must not be above \"Delay to (ms)\".";
const char* const LossMessage =
    "Please correct \"Sequential loss, from\" on the Packet Loss tab: a sequential loss from 999 "
    "to 2 packets runs backwards. \"Sequential loss, from\" must not be above \"Sequential loss, "
    "to\".";
const char* const PortsParse =
    "The list has an empty entry between two commas, or a comma at one of its ends.";
const char* const PortsMessage = "Please correct \"List of Ports\" on the Port Blocking tab: The "
                                 "list has an empty entry between two commas, or a comma at one "
                                 "of its ends.";

const TInvalidCase Cases[] = {
    {"BitErrorRatio",
     [](TSimulatorForm& F) {
         Get<QCheckBox>(F, "cbCorruption")->click();
         // The chosen button decides how the shared value field is read: the 5 that Break types is
         // refused as a ratio, though as a count it would lie within 1 to 10000.
         Choose(F, "rgCorruption", 2);
         Type(F, "leCorruptBerValue", "0.001");
     },
     [](TSimulatorForm& F) { Type(F, "leCorruptBerValue", "5"); }, "leCorruptBerValue",
     "tsCorruption", RatioMessage, RatioMessage,
     [](const TSimulationSettings& S) { return S.Corruption.BerRatio < 1; }, true},
    {"BitErrorRate",
     [](TSimulatorForm& F) {
         Get<QCheckBox>(F, "cbCorruption")->click();
         Choose(F, "rgCorruption", 1);
         // The engine check below looks for exactly this 20, not just for the absence of the 0.
         Type(F, "leCorruptBerValue", "20");
     },
     [](TSimulatorForm& F) { Type(F, "leCorruptBerValue", "0"); }, "leCorruptBerValue",
     "tsCorruption", RateMessage, RateMessage,
     [](const TSimulationSettings& S) { return S.Corruption.BerCount == 20; }, true},
    {"RandomDelayBackwards",
     [](TSimulatorForm& F) {
         Get<QCheckBox>(F, "cbEnableLatency")->click();
         Choose(F, "rgDelaySettings", 1);
     },
     [](TSimulatorForm& F) {
         // The first call may or may not leave the pair valid, depending on the upper value at
         // that moment; the second surely turns it backwards. The check therefore looks for the
         // 100 only.
         Spin(F, "udDelayFrom", 300);
         Spin(F, "udDelayTo", 100);
     },
     "udDelayFrom", "tsLatency", DelayMessage, DelayMessage,
     [](const TSimulationSettings& S) { return S.Latency.DelayTo != 100; }, true},
    {"SequentialLossBackwards",
     [](TSimulatorForm& F) { Get<QCheckBox>(F, "cbEnableLoss")->click(); },
     [](TSimulatorForm& F) {
         // The check for this pair looks for its ends exchanged: putting 999 to 2 in order as 2 to
         // 999 would count as applying it.
         Spin(F, "udLossLo", 999);
         Spin(F, "udLossHi", 2);
     },
     "udLossLo", "tsPacketLoss", LossMessage, LossMessage,
     [](const TSimulationSettings& S) { return S.Loss.BurstHi != 999 && S.Loss.BurstLo != 2; },
     true},
    {"PortListThatDoesNotParse",
     [](TSimulatorForm& F) {
         // The list goes in before the box is ticked, so blocking is switched on with a list that
         // parses. Port 81 is only in the broken list, so finding it in the engine would mean that
         // part of that list got through.
         Type(F, "leBlocking", "80");
         Get<QCheckBox>(F, "cbBlocking")->click();
     },
     [](TSimulatorForm& F) { Type(F, "leBlocking", "80,,81"); }, "leBlocking", "tsBlocking",
     PortsMessage, PortsParse,
     [](const TSimulationSettings& S) { return S.PortBlocking.Ports.Find(81) == 0; }, false},
};

// A fresh window on the memory driver, with the locale the cases type in.
class TFormFixture : public testing::Test {
protected:
    // The order matters: widgets take the default locale when they are created, and the engine's
    // state outlives a test, so both are settled before the form is built. The C locale makes
    // "0.001" a number on any machine.
    void SetUp() override {
        QLocale::setDefault(QLocale::c());
        ResetTuningValues();
        ClearEngineState();
        Form = std::make_unique<TSimulatorForm>(&Driver);
    }
    void TearDown() override {
        // The form goes first, so that it isn't there to react when the values under it are reset.
        Form.reset();
        ResetTuningValues();
    }
    TMessageRecorder Messages;
    // Declared before Form, which holds a pointer to it, so that it is destroyed after Form.
    TMemoryDriver Driver;
    std::unique_ptr<TSimulatorForm> Form;
};

class InvalidField : public TFormFixture, public testing::WithParamInterface<TInvalidCase> {
protected:
    // Asks the engine for its settings anew on each call, so the answer never comes from what the
    // form shows.
    static bool Untouched() { return GetParam().EngineUntouched(CopySettings()); }
    bool Red() {
        auto* Field = Get<QWidget>(*Form, GetParam().Field);
        return Field->palette().color(QPalette::Base) == QColor(Qt::red);
    }
};

TEST_P(InvalidField, StartRefusesAndNamesTheField) {
    const TInvalidCase& Case = GetParam();
    Case.Enable(*Form);
    Case.Break(*Form);
    // Checked before Start, so the colour has to come from the edit itself and not from the
    // refusal.
    EXPECT_EQ(Red(), Case.Red);
    Form->StartSimulation();
    EXPECT_FALSE(Form->Running());
    EXPECT_TRUE(Untouched());
    // An ASSERT, because the next lines index the first message. Exactly one also means that
    // neither Break nor Start may add a second.
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Kind, mkError);
    EXPECT_EQ(Messages.Messages[0].Text, QString::fromUtf8(Case.Message));
    // Start also brings the page with the wrong field to the front.
    EXPECT_EQ(Get<QTabWidget>(*Form, "PageControl")->currentWidget()->objectName(),
              QLatin1String(Case.Tab));
    // Activation applies everything else, but not the wrong group.
    Form->ApplySettings(ssAll);
    EXPECT_TRUE(Untouched());
}

TEST_P(InvalidField, WhileRunningNeitherTypingNorEnterAppliesIt) {
    const TInvalidCase& Case = GetParam();
    Case.Enable(*Form);
    Form->StartSimulation();
    ASSERT_TRUE(Form->Running());
    // The text after << is evaluated only when the assertion fails, and then there is a first
    // message to read.
    ASSERT_TRUE(Messages.Messages.empty()) << Messages.Messages[0].Text.toStdString();
    // Shows that the valid value passes the check, so a later failure is down to Break.
    ASSERT_TRUE(Untouched());
    Case.Break(*Form);
    EXPECT_TRUE(Untouched());
    // A wrong value is held back silently while it is being typed; only Enter brings up the
    // message.
    EXPECT_TRUE(Messages.Messages.empty());
    QTest::keyClick(Get<QWidget>(*Form, Case.Field), Qt::Key_Return);
    EXPECT_TRUE(Untouched());
    ASSERT_FALSE(Messages.Messages.empty());
    // Compares the last message only, so Enter may record others before it.
    EXPECT_EQ(Messages.Messages.back().Text, QString::fromUtf8(Case.EnterMessage));
    Form->ApplySettings(ssAll);
    EXPECT_TRUE(Untouched());
    // Ends the run while the form still exists; TearDown destroys it next.
    Form->StopSimulation();
}

INSTANTIATE_TEST_SUITE_P(Tabs, InvalidField, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TInvalidCase>& Info) {
                             // Becomes part of the test's name, so each Name must be unique and
                             // made of letters, digits or underscores.
                             return std::string(Info.param.Name);
                         });

class SwitchedOff : public TFormFixture {};

// A wrong value of an impairment that is off reaches nothing: Start runs, and
// switching the impairment off reaches the engine whatever the field holds.
TEST_F(SwitchedOff, AWrongFieldOfAnImpairmentThatIsOffDoesNotStopStart) {
    // The same wrong values as in the cases above, but neither impairment's box is ticked, so
    // Start has nothing to refuse.
    Choose(*Form, "rgCorruption", 2);
    Type(*Form, "leCorruptBerValue", "5");
    Choose(*Form, "rgDelaySettings", 1);
    Spin(*Form, "udDelayFrom", 300);
    Spin(*Form, "udDelayTo", 100);
    Form->StartSimulation();
    EXPECT_TRUE(Form->Running());
    EXPECT_TRUE(Messages.Messages.empty());

    // Switched on while the pair still runs backwards, 300 to 100. Raising the upper end to 400
    // makes it valid, and from then on the engine must hold both the switch and the 400.
    Get<QCheckBox>(*Form, "cbEnableLatency")->click();
    Spin(*Form, "udDelayTo", 400);
    EXPECT_TRUE(CopySettings().Latency.Enabled);
    EXPECT_EQ(CopySettings().Latency.DelayTo, 400);
    // Backwards again, 300 to 200, so the switching off below can't lean on a valid pair.
    Spin(*Form, "udDelayTo", 200);
    Get<QCheckBox>(*Form, "cbEnableLatency")->click();
    EXPECT_FALSE(CopySettings().Latency.Enabled);
    Form->StopSimulation();
}

} // namespace
