// The scenario editor: table operations through its buttons and the step
// editor, the table and a scenario round trip, what the buttons offer, the
// import of a trace, and the play through the control: steps applied in
// order, marks on the graph, the step in the status bar, the window's values
// back at the end. In the main window a playing step survives activation and
// ends with the simulation.
#include "ui/ScenarioSheet.h"

#include "engine/TuningValues.h"
#include "gui/Common.h"
#include "monitor/Histogram.h"
#include "monitor/StatusBar.h"
#include "platform/MemoryDriver.h"
#include "tests/ui/FormHarness.h"
#include "tests/ui/ModalDialog.h"
#include "ui/MainView.h"
#include "ui/ScenarioControl.h"
#include "ui/ScenarioStepDialog.h"
#include "ui/ScenarioText.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// Gives both directions the same rate. A rate of 0 still fills the optional, so Rates reports it
// as 0 and not as the -1 of a step that has no rate.
TScenarioStep RateStep(uint32_t DurationMs, int32_t Rate) {
    TScenarioStep Step;
    Step.DurationMs = DurationMs;
    Step.Rate = TScenarioRate{Rate, Rate};
    return Step;
}

// The three rates differ, so a moved, lost or repeated step shows in a comparison of rates alone.
// The durations add up to 600 ms, which lets a whole play end well inside the 10 s that
// WaitUntilEnded allows.
TScenario ThreeRates() {
    TScenario Scenario;
    Scenario.Steps = {RateStep(100, 10000000), RateStep(200, 2000000), RateStep(300, 0)};
    return Scenario;
}

// Reduces a scenario to its incoming rates in step order, with -1 for a step that leaves the rate
// alone. Durations, outgoing rates, latency and loss are not compared this way, so tests that care
// about them check them separately.
std::vector<int32_t> Rates(const TScenario& Scenario) {
    std::vector<int32_t> Result;
    for (const TScenarioStep& Step : Scenario.Steps)
        Result.push_back(Step.Rate ? Step.Rate->RateIn : -1);
    return Result;
}

// Index must be an existing row and each of its cells must hold an item: QTableWidget::item gives
// null for an empty cell, and the text is read without a check.
QStringList Row(const TScenarioSheet& Sheet, int Index) {
    const auto* Table = Child<QTableWidget>(Sheet, "tblSteps");
    QStringList Cells;
    for (int Column = 0; Column < Table->columnCount(); ++Column)
        Cells << Table->item(Index, Column)->text();
    return Cells;
}

// The step buttons act on the selected row, so a test selects before it clicks. Moving or editing
// a step keeps the selection, and later clicks in the same test rely on that.
void Select(TScenarioSheet& Sheet, int Index) {
    Child<QTableWidget>(Sheet, "tblSteps")->selectRow(Index);
}

// Messages is declared before Sheet, so the recorder is in place before the sheet is built and is
// destroyed after it.
class ScenarioSheetTest : public ::testing::Test {
protected:
    // Cell texts and typed numbers are compared literally, so the locale is fixed to C rather than
    // taken from the machine. The tuning values are reset so that one test's settings do not reach
    // the next.
    void SetUp() override {
        QLocale::setDefault(QLocale::c());
        ResetTuningValues();
    }
    QPushButton* Button(const char* Name) { return Child<QPushButton>(Sheet, Name); }

    TMessageRecorder Messages;
    TScenarioSheet Sheet;
};

TEST_F(ScenarioSheetTest, TableShowsTheScenarioAndGivesItBack) {
    TScenario Scenario = ThreeRates();
    Scenario.Loop = true;
    Scenario.Steps[1].Latency = TLatencySettings{true, 100, lkRandom, 20, 200, 0.25};
    // The first field switches the loss off, which differs from having no loss setting at all:
    // this step shows "off" in its loss cell, while step 0, without the optional, shows "keep".
    Scenario.Steps[2].Loss = TLossSettings{false, 1, 1, 0, imPercentage, 1};
    Sheet.SetScenario(Scenario);
    auto* Table = Child<QTableWidget>(Sheet, "tblSteps");
    ASSERT_EQ(Table->rowCount(), 3);
    EXPECT_EQ(Row(Sheet, 0), ScenarioCells(Scenario.Steps[0]));
    // Column 0 holds the duration, column 2 the latency and column 3 the loss. For step 1 the
    // delays 20 and 200 become a range, and the fraction 0.25 becomes 25%.
    EXPECT_EQ(Row(Sheet, 1)[0], "200");
    EXPECT_EQ(Row(Sheet, 1)[2], "20-200 ms, 25%");
    EXPECT_EQ(Row(Sheet, 2)[3], "off");
    EXPECT_EQ(Row(Sheet, 0)[3], "keep");
    EXPECT_TRUE(Child<QCheckBox>(Sheet, "cbLoop")->isChecked());
    const TScenario Back = Sheet.Scenario();
    EXPECT_TRUE(Back.Loop);
    EXPECT_EQ(Rates(Back), Rates(Scenario));
    ASSERT_TRUE(Back.Steps[1].Latency);
    EXPECT_EQ(Back.Steps[1].Latency->DelayTo, 200);
    Child<QCheckBox>(Sheet, "cbLoop")->click();
    // The loop flag follows the check box at the time of the call, not the scenario that was set
    // earlier.
    EXPECT_FALSE(Sheet.Scenario().Loop);
}

TEST_F(ScenarioSheetTest, ButtonsMoveRemoveAndEditSteps) {
    Sheet.SetScenario(ThreeRates());
    Select(Sheet, 0);
    // The first step has nowhere to go up to.
    EXPECT_FALSE(Button("btStepUp")->isEnabled());
    // Swaps the selected 10000000 step with the one below. The selection travels with it, so the
    // next click moves the same step to the last row instead of bringing the other one back.
    Button("btStepDown")->click();
    EXPECT_EQ(Rates(Sheet.Scenario()), (std::vector<int32_t>{2000000, 10000000, 0}));
    Button("btStepDown")->click();
    EXPECT_EQ(Rates(Sheet.Scenario()), (std::vector<int32_t>{2000000, 0, 10000000}));
    EXPECT_FALSE(Button("btStepDown")->isEnabled()) << "the moved step stays selected";
    Button("btStepUp")->click();
    EXPECT_EQ(Rates(Sheet.Scenario()), (std::vector<int32_t>{2000000, 10000000, 0}));
    // The 10000000 step is in row 1 and still selected after moving up, so it is the one that
    // goes; 2000000 and 0 remain.
    Button("btRemoveStep")->click();
    EXPECT_EQ(Rates(Sheet.Scenario()), (std::vector<int32_t>{2000000, 0}));

    // Edit the selected row: a latency and a new duration.
    {
        // The handler must exist before the button is clicked, because it has to act on the dialog
        // while that click is still being handled.
        TWhenModal<TfmScenarioStep> Edit([](TfmScenarioStep& Dialog) {
            Child<QLineEdit>(Dialog, "leStepDuration")->setText("2500");
            // Clearing the keep box gives the step a latency of its own. No delay is typed, so the
            // dialog's initial 100 ms is what the table shows afterwards.
            Child<QCheckBox>(Dialog, "cbKeepLatency")->click();
            Child<QPushButton>(Dialog, "btOK")->click();
        });
        Select(Sheet, 1);
        Button("btEditStep")->click();
        EXPECT_TRUE(Edit.Opened());
    }
    const TScenario Edited = Sheet.Scenario();
    EXPECT_EQ(Edited.Steps[1].DurationMs, 2500u);
    ASSERT_TRUE(Edited.Steps[1].Latency);
    EXPECT_EQ(Edited.Steps[1].Latency->DelayFrom, 100);
    EXPECT_EQ(Row(Sheet, 1)[2], "100 ms");

    // A cancelled edit changes nothing.
    {
        TWhenModal<TfmScenarioStep> Cancel([](TfmScenarioStep& Dialog) {
            Child<QLineEdit>(Dialog, "leStepDuration")->setText("9");
            Dialog.reject();
        });
        // No new selection is made here: the row edited before is still selected, and the 9 typed
        // into the dialog is dropped by the reject.
        Button("btEditStep")->click();
    }
    EXPECT_EQ(Sheet.Scenario().Steps[1].DurationMs, 2500u);
    // Two removals without a selection in between empty the table only if the remaining row
    // becomes selected after the first one.
    Button("btRemoveStep")->click();
    Button("btRemoveStep")->click();
    EXPECT_TRUE(Sheet.Scenario().Empty());
    EXPECT_FALSE(Button("btRemoveStep")->isEnabled());
    EXPECT_FALSE(Button("btEditStep")->isEnabled());
}

TEST_F(ScenarioSheetTest, AddPutsTheNewStepAfterTheSelectedOne) {
    Sheet.SetScenario(ThreeRates());
    Select(Sheet, 0);
    // The duration field is left alone, so the added step must come out with the dialog's initial
    // 1000 ms. The rate text is read as incoming, then outgoing, separated by a colon.
    TWhenModal<TfmScenarioStep> Add([](TfmScenarioStep& Dialog) {
        Child<QCheckBox>(Dialog, "cbKeepRate")->click();
        Child<QLineEdit>(Dialog, "leRate")->setText("64000:32000");
        Child<QPushButton>(Dialog, "btOK")->click();
    });
    Button("btAddStep")->click();
    ASSERT_TRUE(Add.Opened());
    const TScenario Scenario = Sheet.Scenario();
    ASSERT_EQ(Scenario.Steps.size(), 4u);
    // Row 0 was selected, so the new step takes index 1 and the other two old steps move down.
    const TScenarioStep& Added = Scenario.Steps[1];
    EXPECT_EQ(Added.DurationMs, 1000u);
    ASSERT_TRUE(Added.Rate);
    EXPECT_EQ(Added.Rate->RateIn, 64000);
    EXPECT_EQ(Added.Rate->RateOut, 32000);
    EXPECT_FALSE(Added.Latency) << "a new step changes only what it was given";
    EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(ScenarioSheetTest, PlayIsOfferedOnlyWhileASimulationRunsAndTheTableHasSteps) {
    EXPECT_FALSE(Button("btPlay")->isEnabled());
    // Play needs both a running simulation and at least one step; each condition is first tried
    // without the other.
    Sheet.SetCanPlay(true);
    EXPECT_FALSE(Button("btPlay")->isEnabled()) << "nothing to play";
    Sheet.SetScenario(ThreeRates());
    EXPECT_TRUE(Button("btPlay")->isEnabled());
    EXPECT_FALSE(Button("btPause")->isEnabled());
    EXPECT_FALSE(Button("btStop")->isEnabled());
    // The status is made by hand, without a player, so this checks only how the sheet turns a
    // status into buttons and a bold row.
    TScenarioPlayerStatus Status;
    Status.State = psPlaying;
    Status.StepIndex = 1;
    Sheet.ShowStatus(Status);
    EXPECT_FALSE(Button("btPlay")->isEnabled());
    EXPECT_TRUE(Button("btPause")->isEnabled());
    EXPECT_TRUE(Button("btStop")->isEnabled());
    const auto* Table = Child<QTableWidget>(Sheet, "tblSteps");
    EXPECT_TRUE(Table->item(1, 0)->font().bold()) << "the step in force stands out";
    EXPECT_FALSE(Table->item(0, 0)->font().bold());
    Status.State = psPaused;
    Sheet.ShowStatus(Status);
    EXPECT_TRUE(Button("btPlay")->isEnabled()) << "Play resumes";
    EXPECT_FALSE(Button("btPause")->isEnabled());
    // The status is still paused here, yet the end of the simulation alone takes Play away.
    Sheet.SetCanPlay(false);
    EXPECT_FALSE(Button("btPlay")->isEnabled());
}

TEST_F(ScenarioSheetTest, ImportReplacesTheStepsOrSaysWhyNot) {
    // The sheet is never shown, so isVisible would be false in any case. isVisibleTo asks whether
    // the button would appear if the sheet did.
    EXPECT_FALSE(Button("btImportTrace")->isVisibleTo(&Sheet)) << "no reader, no button";
    // The reader looks only at the path and opens nothing, so the files named below need not
    // exist.
    Sheet.SetImportTrace([](const QString& Path) {
        if (Path.endsWith("bad.csv"))
            throw std::runtime_error("line 3: the rate is not a number");
        return ThreeRates();
    });
    EXPECT_TRUE(Button("btImportTrace")->isVisibleTo(&Sheet));
    // A single step with a rate that ThreeRates does not use tells steps that were kept from steps
    // that were replaced.
    TScenario Before;
    Before.Steps = {RateStep(5, 1200)};
    Sheet.SetScenario(Before);
    EXPECT_FALSE(Sheet.ImportTraceFile("/traces/bad.csv"));
    ASSERT_EQ(Messages.Messages.size(), 1u);
    // The message carries the file name without its folder, followed by the text of the exception.
    EXPECT_EQ(Messages.Messages[0].Text, "bad.csv: line 3: the rate is not a number");
    EXPECT_EQ(Rates(Sheet.Scenario()), std::vector<int32_t>{1200});
    EXPECT_TRUE(Sheet.ImportTraceFile("/traces/good.csv"));
    EXPECT_EQ(Rates(Sheet.Scenario()), Rates(ThreeRates()));
}

// At the window's first size the tenth panel is a sliver; while a scenario
// plays it gets the room the step's text needs, and every other panel still
// holds its own text.
TEST(ScenarioStatusBarTest, TheStepInForceFitsBesideThePanels) {
    TStatusBar Bar([] { return false; });
    Bar.resize(ScaleForDpi(762), Bar.sizeHint().height());
    const QString Text = "Step 12 of 30 paused, 123.4 s left";
    const int Needed = Bar.fontMetrics().horizontalAdvance(Text);
    // Checks the precondition: from the last panel's left edge to the end of the bar there is less
    // room than the text needs. Without this the later width check could pass with no panel having
    // moved.
    EXPECT_LT(Bar.width() - Bar.PanelRect(StatusPanelCount - 1).left(), Needed)
        << "no room to make";
    Bar.SetScenarioText(Text);
    EXPECT_GE(Bar.FieldRect(StatusPanelCount - 1).width(), Needed + ScaleForDpi(6));
    EXPECT_LE(Bar.PanelRect(StatusPanelCount - 1).right(), Bar.width());
    for (int Panel = 0; Panel < StatusDrawnPanels; ++Panel)
        EXPECT_GE(Bar.FieldRect(Panel).width(), Bar.fontMetrics().horizontalAdvance(
                                                    QString::fromLatin1(StatusPanels[Panel].Text)))
            << StatusPanels[Panel].Text;
    // An empty text takes the extra room back, and the first panel returns to its table width.
    Bar.SetScenarioText({});
    EXPECT_EQ(Bar.PanelRect(0).width(), ScaleForDpi(StatusPanels[0].Width));
}

// A player whose steps go into a list instead of the engine.
class TRecordedSteps {
public:
    // The returned function keeps a pointer to this object, so the recorder must outlive the
    // player that calls it. A step with FailingRate throws before it is stored and so never
    // appears in Rates.
    TScenarioPlayer::TApplyStep Apply() {
        return [this](const TScenarioStep& Step) {
            std::lock_guard Lock(FLock);
            if (Step.Rate && Step.Rate->RateIn == FailingRate)
                throw std::runtime_error("Unable to set the transfer rate");
            FRates.push_back(Step.Rate ? Step.Rate->RateIn : -1);
        };
    }
    // Returns a copy made under the lock, so a test can poll the list while the player is still
    // adding to it.
    std::vector<int32_t> Rates() const {
        std::lock_guard Lock(FLock);
        return FRates;
    }
    // No other step in these tests uses this rate, so only a step meant to fail does.
    static constexpr int32_t FailingRate = 4321;

private:
    mutable std::mutex FLock;
    std::vector<int32_t> FRates;
};

class ScenarioControlTest : public ScenarioSheetTest {
protected:
    // The base runs first to set the locale and tuning values. The control then gets the real
    // sheet, graph and status bar, but a player that records steps, and a restore callback that
    // only counts its calls.
    void SetUp() override {
        ScenarioSheetTest::SetUp();
        Control = std::make_unique<TScenarioControl>(
            Sheet, Graph, StatusBar, [this] { ++Restored; },
            std::make_unique<TScenarioPlayer>(Steps.Apply()));
    }
    // Keeps the event loop running while it waits and gives up after 10 s. Restored is not reset
    // between plays, so the second condition means something only for the first play of a test.
    bool WaitUntilEnded() {
        return QTest::qWaitFor([this] { return !Control->Active() && Restored > 0; }, 10000);
    }

    TRecordedSteps Steps;
    THistogram Graph;
    TStatusBar StatusBar{[] { return false; }};
    int Restored = 0;
    // Declared last and so destroyed first, while the recorder, graph and status bar it works with
    // still exist.
    std::unique_ptr<TScenarioControl> Control;
};

TEST_F(ScenarioControlTest, PlaysEveryStepMarksTheGraphAndGivesTheWindowBack) {
    Sheet.SetScenario(ThreeRates());
    // Tells the control that a simulation runs; without it Play stays disabled and the click would
    // do nothing.
    Control->SimulationChanged(true);
    Button("btPlay")->click();
    EXPECT_TRUE(Control->Active());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !StatusBar.ScenarioText().isEmpty(); }, 10000));
    EXPECT_TRUE(StatusBar.ScenarioText().startsWith("Step "))
        << StatusBar.ScenarioText().toStdString();
    EXPECT_TRUE(Button("btStop")->isEnabled());
    ASSERT_TRUE(WaitUntilEnded());
    // The list includes the final 0, so a rate of 0 is applied like any other and not skipped.
    EXPECT_EQ(Steps.Rates(), Rates(ThreeRates()));
    EXPECT_EQ(Restored, 1);
    EXPECT_TRUE(StatusBar.ScenarioText().isEmpty());
    // No sample arrived meanwhile, so the three changes share one place.
    EXPECT_EQ(Graph.Samples().MarkIndexes(), std::vector<int>{0});
    Graph.AddSample(1, 1);
    // Index 0 is the newest sample. One more sample pushes the shared mark from 0 to 1.
    EXPECT_EQ(Graph.Samples().MarkIndexes(), std::vector<int>{1}) << "marks move with the samples";
    EXPECT_TRUE(Button("btPlay")->isEnabled());
    EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(ScenarioControlTest, StopAndTheEndOfTheSimulationEndThePlay) {
    TScenario Long;
    // The first step lasts ten minutes, so the play cannot reach the second one by itself. A 1200
    // in the recorded rates would mean that it had.
    Long.Steps = {RateStep(600000, 2000000), RateStep(1000, 1200)};
    Sheet.SetScenario(Long);
    Control->SimulationChanged(true);
    Button("btPlay")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !StatusBar.ScenarioText().isEmpty(); }, 10000));
    EXPECT_TRUE(StatusBar.ScenarioText().startsWith("Step 1 of 2, "))
        << StatusBar.ScenarioText().toStdString();
    Button("btPause")->click();
    // Pausing changes the text within the click, so no wait is needed; the same holds for the
    // restore after Stop.
    EXPECT_TRUE(StatusBar.ScenarioText().startsWith("Step 1 of 2 paused, "))
        << StatusBar.ScenarioText().toStdString();
    EXPECT_TRUE(Control->Active());
    Button("btStop")->click();
    EXPECT_FALSE(Control->Active());
    EXPECT_EQ(Restored, 1);
    EXPECT_TRUE(StatusBar.ScenarioText().isEmpty());

    Button("btPlay")->click();
    EXPECT_TRUE(Control->Active());
    // A second play starts again from the first step. Waiting for its second record makes sure
    // that step was applied before the simulation ends, so the end interrupts a play that is under
    // way.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Steps.Rates().size() == 2; }, 10000));
    Control->SimulationChanged(false);
    EXPECT_FALSE(Control->Active());
    EXPECT_EQ(Restored, 2);
    EXPECT_FALSE(Button("btPlay")->isEnabled());
    EXPECT_EQ(Steps.Rates(), (std::vector<int32_t>{2000000, 2000000}));
}

TEST_F(ScenarioControlTest, AFailedStepIsShownAndEndsThePlay) {
    TScenario Failing;
    // A good step comes first, so the failure happens in the middle of a play. The window must
    // still get its values back, exactly once.
    Failing.Steps = {RateStep(10, 2000000), RateStep(10, TRecordedSteps::FailingRate)};
    Sheet.SetScenario(Failing);
    Control->SimulationChanged(true);
    Button("btPlay")->click();
    ASSERT_TRUE(WaitUntilEnded());
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text, "Unable to set the transfer rate");
    EXPECT_EQ(Restored, 1);
}

// The real engine under the window: activation does not undo the step in
// force, and stopping the simulation brings the window's values back.
TEST(ScenarioWindowTest, AStepInForceOutlivesActivationAndEndsWithTheSimulation) {
    QLocale::setDefault(QLocale::c());
    ResetTuningValues();
    TMessageRecorder Messages;
    // The engine state is shared by the whole process, so what earlier tests left there is cleared
    // before the form is built.
    ClearEngineState();
    TMemoryDriver Driver;
    TSimulatorForm Form(&Driver);
    auto* Sheet = Child<TScenarioSheet>(Form, "tsScenario");
    auto* Window = Child<QDialog>(Form, "fmScenario");
    // The sheet sits in a dialog of its own, which exists from the start but stays hidden until
    // its action is triggered.
    EXPECT_TRUE(Window->isAncestorOf(Sheet));
    EXPECT_FALSE(Window->isVisible());
    Form.show();
    Child<QAction>(Form, "acScenario")->trigger();
    EXPECT_TRUE(Window->isVisible());
    EXPECT_FALSE(Window->isModal()) << "the window stays usable beside it";
    TScenario Scenario;
    TScenarioStep Step;
    // Ten minutes keeps the step in force through the activation and the stop, so neither check
    // can be met by the step running out.
    Step.DurationMs = 600000;
    Step.Latency = TLatencySettings{true, 100, lkFixed, 200, 200, 0};
    Scenario.Steps = {Step};
    Sheet->SetScenario(Scenario);
    auto* Play = Child<QPushButton>(*Sheet, "btPlay");
    EXPECT_FALSE(Play->isEnabled());
    Child<QAction>(Form, "acStartStop")->trigger();
    ASSERT_TRUE(Form.Running());
    ASSERT_TRUE(Play->isEnabled());
    constexpr int LatencyPanel = 2;
    // The window's own latency is off, so once the panel lights up the step must be the cause.
    EXPECT_FALSE(ReadStatusPanelStates(false)[LatencyPanel]);
    Play->click();
    // The step reaches the engine some time after the click returns, so the panel is polled.
    EXPECT_TRUE(QTest::qWaitFor([] { return ReadStatusPanelStates(false)[LatencyPanel]; }, 10000));
    Form.ApplyOnActivation();
    EXPECT_TRUE(ReadStatusPanelStates(false)[LatencyPanel]) << "activation undid the step";
    Form.StopSimulation();
    EXPECT_FALSE(ReadStatusPanelStates(false)[LatencyPanel]);
    EXPECT_FALSE(Play->isEnabled());
    for (const TShownMessage& Message : Messages.Messages)
        ADD_FAILURE() << Message.Text.toStdString();
}

// The window's editor reads trace files with the trace readers: a good CSV
// becomes its steps, a bad one is refused with its name, line and reason.
TEST(ScenarioWindowTest, ImportReadsTraceFiles) {
    QLocale::setDefault(QLocale::c());
    TMessageRecorder Messages;
    TMemoryDriver Driver;
    TSimulatorForm Form(&Driver);
    auto* Sheet = Child<TScenarioSheet>(Form, "tsScenario");
    // The form gives its sheet a trace reader, so the button that a bare sheet hides is offered
    // here.
    EXPECT_TRUE(Child<QPushButton>(*Sheet, "btImportTrace")->isVisibleTo(Sheet));
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    // The file is closed when the local QFile goes out of scope, so its text is on disk before the
    // import opens it.
    const auto Write = [&Folder](const QString& Name, const QByteArray& Text) {
        QFile File(Folder.filePath(Name));
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Text);
        return File.fileName();
    };
    // Each row holds from its time until the next row's time: 10000000 from 0 to 5000 ms, then
    // 2000000 from 5000 to 10000 ms. The last row has only a time and ends the second step, so
    // three rows give two steps.
    const QString Good =
        Write("steps.csv", "time_ms,rate_in_bps,rate_out_bps\n0,10000000,10000000\n"
                           "5000,2000000,2000000\n10000\n");
    ASSERT_TRUE(Sheet->ImportTraceFile(Good));
    const TScenario Read = Sheet->Scenario();
    EXPECT_EQ(Rates(Read), (std::vector<int32_t>{10000000, 2000000}));
    EXPECT_EQ(Read.Steps[0].DurationMs, 5000u);
    EXPECT_TRUE(Messages.Messages.empty());
    const QString Bad = Write("bad.csv", "0,10000000,10000000\n5000,fast,1\n");
    EXPECT_FALSE(Sheet->ImportTraceFile(Bad));
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_TRUE(Messages.Messages[0].Text.startsWith("bad.csv: "))
        << Messages.Messages[0].Text.toStdString();
    EXPECT_TRUE(Messages.Messages[0].Text.contains("line 2"))
        << Messages.Messages[0].Text.toStdString();
    EXPECT_EQ(Rates(Sheet->Scenario()), Rates(Read)) << "a refused file leaves the steps";
}

} // namespace
