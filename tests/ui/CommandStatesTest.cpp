// Commands follow what the window holds: Start only with an adapter chosen,
// also after a profile chose none, and the graph's step shortcuts from
// anywhere in the window, not only from its context menu.
#include "engine/TuningValues.h"
#include "monitor/Histogram.h"
#include "persistence/Profile.h"
#include "platform/MemoryDriver.h"
#include "tests/ui/FormHarness.h"
#include "ui/MainView.h"

#include <QAction>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

class CommandStates : public testing::Test {
protected:
    void SetUp() override {
        ResetTuningValues();
        ClearEngineState();
        // Built after the resets, so the window starts from default tuning values and a cleared
        // engine whatever ran before.
        Form = std::make_unique<TSimulatorForm>(&Driver);
    }
    void TearDown() override {
        Form.reset();
        ResetTuningValues();
    }
    // Writes a profile in which only the General group is filled, with the given adapter, and
    // returns its path. Each call overwrites the same file, so a profile has to be loaded before
    // the next one is made.
    QString ProfileNaming(const QString& Adapter) {
        TProfileValues Values;
        Values.General.emplace().CardIndex = Adapter;
        const QString Path = Dir.filePath(QStringLiteral("adapter.xml"));
        SaveProfileValues(Path, Values);
        return Path;
    }
    template <typename T> T* Get(const char* Name) { return Child<T>(*Form, Name); }

    TMessageRecorder Messages;
    // Has to outlive the form, which holds a pointer to it.
    TMemoryDriver Driver;
    QTemporaryDir Dir;
    std::unique_ptr<TSimulatorForm> Form;
};

TEST_F(CommandStates, StartFollowsTheAdapterAProfileChooses) {
    auto* Start = Get<QAction>("acStartStop");
    auto* EffectView = Get<QAction>("acEffectView");
    ASSERT_TRUE(Start->isEnabled());

    // A profile saved while no adapter was chosen chooses none.
    ASSERT_TRUE(Form->LoadProfile(ProfileNaming(QStringLiteral("-1"))));
    EXPECT_EQ(Get<QComboBox>("cmbInterface")->currentIndex(), -1);
    EXPECT_FALSE(Start->isEnabled());
    EXPECT_FALSE(EffectView->isEnabled());
    // Qt ignores a trigger on a disabled action, so the simulation must not start.
    Start->trigger();
    EXPECT_FALSE(Form->Running());

    ASSERT_TRUE(Form->LoadProfile(ProfileNaming(QStringLiteral("Memory 1"))));
    // The name is turned back into a position: "Memory 1" is the second entry.
    EXPECT_EQ(Get<QComboBox>("cmbInterface")->currentIndex(), 1);
    EXPECT_TRUE(Start->isEnabled());
    EXPECT_TRUE(EffectView->isEnabled());
}

TEST_F(CommandStates, GraphStepShortcutsWorkFromTheWindow) {
    Form->show();
    Form->activateWindow();
    // Window shortcuts fire only in the active window, so the keys have to wait for the
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    THistogram& Graph = Form->Graph();
    ASSERT_EQ(Graph.HistoryOffset(), 0);
    // Each Ctrl+B moves the offset on by 60 and Ctrl+F takes one step back: 0, 60, 120, then 60
    // again.
    QTest::keyClick(Form.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(Graph.HistoryOffset(), 60);
    QTest::keyClick(Form.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(Graph.HistoryOffset(), 120);
    QTest::keyClick(Form.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(Graph.HistoryOffset(), 60);
}

} // namespace
