// The window applies every setting when it becomes active. A failure shown
// in a box must not come back when closing that box activates the window
// again, yet it must come back once a setting changes or the user acts; the
// settings that do apply still reach the engine. The message handler plays
// the box: it takes the activation away and gives it back, as closing a real
// one does.
#include "engine/EngineAccess.h"
#include "engine/TuningValues.h"
#include "platform/MemoryDriver.h"
#include "tests/ui/FormHarness.h"
#include "ui/MainView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTest>
#include <functional>
#include <memory>

namespace {

// Deep enough to show a loop, shallow enough to end one.
constexpr int MaxNestedBoxes = 8;

class Activation : public testing::Test {
protected:
    void SetUp() override {
        ResetTuningValues();
        ClearEngineState();
        Form = std::make_unique<TSimulatorForm>(&Driver);
        Away.setWindowTitle(QStringLiteral("elsewhere"));
        Away.show();
        Form->show();
        Activate(*Form);
        SetMessageHandler([this](TMessageKind, const QString& Text) {
            Shown.push_back(Text);
            if (++Depth <= MaxNestedBoxes)
                CloseBox();
            --Depth;
            return false;
        });
    }
    void TearDown() override {
        SetMessageHandler({});
        Form.reset();
        ResetTuningValues();
    }

    static void Activate(QWidget& Window) {
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    }
    // What the window sees when a box over it opens and closes again.
    void CloseBox() {
        Activate(Away);
        Activate(*Form);
    }
    template <typename T> T* Get(const char* Name) { return Child<T>(*Form, Name); }
    static bool EngineLatencyEnabled() { return CopySettings().Latency.Enabled; }

    TMemoryDriver Driver;
    QWidget Away;
    std::unique_ptr<TSimulatorForm> Form;
    QStringList Shown;
    int Depth = 0;
};

struct TFailureCase {
    const char* Name;
    std::function<void(TSimulatorForm&)> Break;
    const char* Message;
};

void PrintTo(const TFailureCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ActivationFailure : public Activation, public testing::WithParamInterface<TFailureCase> {};

TEST_P(ActivationFailure, IsShownOnceUntilASettingChanges) {
    GetParam().Break(*Form);
    CloseBox();
    ASSERT_EQ(Shown.size(), 1) << Shown.join(u'|').toStdString();
    EXPECT_EQ(Shown[0], QLatin1String(GetParam().Message));

    for (int I = 0; I < 5; ++I)
        CloseBox();
    EXPECT_EQ(Shown.size(), 1);

    // A setting of another group changes: the failure is news again, once.
    Get<QCheckBox>("cbEnableReordering")->click();
    CloseBox();
    CloseBox();
    EXPECT_EQ(Shown.size(), 2);
}

const TFailureCase FailureCases[] = {
    {"NoRateSelected",
     [](TSimulatorForm& F) {
         const QSignalBlocker Blocker(F.findChild<QComboBox*>("cmbRates"));
         F.findChild<QComboBox*>("cmbRates")->setCurrentIndex(-1);
     },
     "Unable to set the transfer rate"},
    {"PortListWithTrailingComma",
     [](TSimulatorForm& F) {
         auto* Enable = F.findChild<QCheckBox*>("cbBlocking");
         const QSignalBlocker Blocker(Enable);
         Enable->setChecked(true);
         F.findChild<QLineEdit*>("leBlocking")->setText(QStringLiteral("80,443,"));
     },
     "The list has an empty entry between two commas, or a comma at one of its ends."},
};

INSTANTIATE_TEST_SUITE_P(Activation, ActivationFailure, testing::ValuesIn(FailureCases),
                         [](const testing::TestParamInfo<TFailureCase>& Info) {
                             return std::string(Info.param.Name);
                         });

TEST_F(Activation, SettingsThatApplyStillReachTheEngine) {
    FailureCases[1].Break(*Form);
    {
        auto* Latency = Get<QCheckBox>("cbEnableLatency");
        const QSignalBlocker Blocker(Latency);
        Latency->setChecked(true);
    }
    ASSERT_FALSE(EngineLatencyEnabled());
    CloseBox();
    EXPECT_TRUE(EngineLatencyEnabled());
    EXPECT_EQ(Shown.size(), 1);
}

TEST_F(Activation, UserActionsShowTheFailureAgainButOnlyOnce) {
    FailureCases[1].Break(*Form);
    CloseBox();
    ASSERT_EQ(Shown.size(), 1);
    // Enter in the port list is the user asking for the list.
    emit Get<QLineEdit>("leBlocking")->returnPressed();
    EXPECT_EQ(Shown.size(), 2);
    CloseBox();
    EXPECT_EQ(Shown.size(), 2);
}

TEST_F(Activation, StartShowsTheRateFailureOnce) {
    FailureCases[0].Break(*Form);
    CloseBox();
    ASSERT_EQ(Shown.size(), 1);
    Get<QAction>("acStartStop")->trigger();
    // The engine's report arrives as a queued call.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form->Running());
    EXPECT_EQ(Shown.size(), 2) << Shown.join(u'|').toStdString();
    CloseBox();
    EXPECT_EQ(Shown.size(), 2);
    Form->StopSimulation();
}

} // namespace
