// The scenario editor and profiles: the editor's scenario is saved with the profile
// and comes back with it; an empty tab adds nothing to the file; a profile
// without a scenario leaves the tab's as it is, as a missing section leaves
// its controls.
#include "engine/TuningValues.h"
#include "platform/MemoryDriver.h"
#include "tests/support/ReadAll.h"
#include "tests/ui/FormHarness.h"
#include "ui/MainView.h"
#include "ui/ScenarioSheet.h"

#include <QTemporaryDir>
#include <memory>

namespace {

TScenario TwoSteps() {
    TScenario Scenario;
    Scenario.Loop = true;
    TScenarioStep Slow;
    Slow.DurationMs = 5000;
    Slow.Rate = TScenarioRate{2'000'000, 1'000'000};
    TScenarioStep Late;
    Late.DurationMs = 1500;
    Late.Latency = TLatencySettings{true, 100, lkFixed, 200, 200, 0};
    Scenario.Steps = {Slow, Late};
    return Scenario;
}

class ScenarioProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale::c());
        ResetTuningValues();
        ClearEngineState();
        ASSERT_TRUE(Dir.isValid());
    }
    QString Path(const char* Name) const { return Dir.filePath(QLatin1String(Name)); }
    static TScenarioSheet& Sheet(TSimulatorForm& Form) {
        return *Child<TScenarioSheet>(Form, "tsScenario");
    }

    TMemoryDriver Driver;
    QTemporaryDir Dir;
    TMessageRecorder Messages;
};

TEST_F(ScenarioProfileTest, ScenarioTravelsWithTheProfile) {
    {
        TSimulatorForm Plain(&Driver);
        Plain.SaveProfile(Path("plain.xml"));
        Sheet(Plain).SetScenario(TwoSteps());
        Plain.SaveProfile(Path("first.xml"));
    }
    EXPECT_FALSE(ReadAll(Path("plain.xml")).contains("scenario"));
    EXPECT_TRUE(ReadAll(Path("first.xml")).contains("<scenario loop=\"true\">"));

    TSimulatorForm Second(&Driver);
    ASSERT_TRUE(Second.LoadProfile(Path("first.xml")));
    const TScenario Read = Sheet(Second).Scenario();
    EXPECT_TRUE(Read.Loop);
    ASSERT_EQ(Read.Steps.size(), 2u);
    ASSERT_TRUE(Read.Steps[0].Rate);
    EXPECT_EQ(Read.Steps[0].Rate->RateOut, 1'000'000);
    ASSERT_TRUE(Read.Steps[1].Latency);
    EXPECT_EQ(Read.Steps[1].Latency->DelayFrom, 200);
    Second.SaveProfile(Path("second.xml"));
    EXPECT_EQ(ReadAll(Path("second.xml")), ReadAll(Path("first.xml")));

    ASSERT_TRUE(Second.LoadProfile(Path("plain.xml")));
    EXPECT_EQ(Sheet(Second).Scenario().Steps.size(), 2u);
    for (const TShownMessage& Message : Messages.Messages)
        ADD_FAILURE() << Message.Text.toStdString();
}

} // namespace
