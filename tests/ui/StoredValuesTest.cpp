// Whatever is left in the user's settings file, the window starts: every
// stored value out of range, negative, too large for its type or not a number
// at all gives its default or the nearest value the window can use.
#include "engine/TuningValues.h"
#include "monitor/Histogram.h"
#include "platform/MemoryDriver.h"
#include "tests/ui/FormHarness.h"
#include "ui/MainView.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using TStored = std::vector<std::pair<const char*, QVariant>>;

struct TStoredCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* Name;
    TStored Values;
    // Runs once the window is built. Some checks ignore the form, because the value they look at
    // is global to the process.
    std::function<void(const TSimulatorForm&)> Check;
};

// Found by the test library through the namespace of TStoredCase; a failure then shows the case's
// name instead of the raw bytes of the struct.
void PrintTo(const TStoredCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// Opens the current user's own store, not a temporary one, which is why the fixture clears it both
// before and after each case.
QSettings& Raw() {
    static QSettings Settings(QSettings::NativeFormat, QSettings::UserScope, "Corvane",
                              "Corvane Linkbench");
    return Settings;
}

// Name must be that of a slider in the form, as the pointer is used without a test. The maximum is
// where a percentage resolution shows in the window.
int SliderMax(const TSimulatorForm& Form, const char* Name) {
    return Form.findChild<QSlider*>(QLatin1String(Name))->maximum();
}

// An unknown action name records a failure and returns false, so a misspelt name cannot pass as an
// unchecked action.
bool Checked(const TSimulatorForm& Form, const char* Action) {
    for (const QAction* A : Form.findChildren<QAction*>())
        if (A->objectName() == QLatin1String(Action))
            return A->isChecked();
    ADD_FAILURE() << Action;
    return false;
}

void ExpectQueueSize(int32_t Expected) {
    EXPECT_EQ(MaxQueueSize, Expected);
}

// Checks all four values in each graph case, so that a bad entry is also seen not to disturb its
// neighbours.
void ExpectGraph(const TSimulatorForm& Form, TMeasurementUnit Unit, TLineType Type, int Step,
                 uint64_t MaxValue) {
    const THistogram& Graph = Form.Graph();
    EXPECT_EQ(Graph.MeasurementUnit(), Unit);
    EXPECT_EQ(Graph.LineType(), Type);
    EXPECT_EQ(Graph.Options().LineStep, Step);
    EXPECT_EQ(Graph.Options().MaxValue, MaxValue);
}

void ExpectResolutions(const TSimulatorForm& Form, int Loss, int Duplication, int Reordering) {
    EXPECT_EQ(SliderMax(Form, "tbPacketLoss"), Loss);
    EXPECT_EQ(SliderMax(Form, "tbDuplication"), Duplication);
    EXPECT_EQ(SliderMax(Form, "tbReordering"), Reordering);
}

// 2 to the power of 40, whose low 32 bits are all zero. Cut down to 32 bits it would read as 0 and
// give a queue of 10; the expected 10000 shows that the full number is compared.
const QVariant Huge = QVariant::fromValue<qlonglong>(1LL << 40);

std::vector<TStoredCase> Cases() {
    // Queue sizes are held between 10 and 10000: -5 gives 10 and 99999 gives 10000. Text that is
    // no number gives 10000 as well, while the text "250" counts as 250.
    const auto Queue = [](int32_t Expected) {
        // Captured by value, because the check runs long after this call and its argument are
        // gone.
        return [Expected](const TSimulatorForm&) { ExpectQueueSize(Expected); };
    };
    const auto Bars = [](const TSimulatorForm& F) { ExpectGraph(F, muBits, ltBars, 5, 0); };
    // A polyline falls back to a step of 3, where bars have 5. A step out of range gives this
    // default and not the nearest limit: 100000 becomes 3.
    const auto Polyline = [](int Step) {
        return [Step](const TSimulatorForm& F) { ExpectGraph(F, muBits, ltPolyLine, Step, 0); };
    };
    // Here too a value out of range gives the default: 99 becomes 1000, although 100 is accepted.
    // A key that is not stored gives 1000 as well.
    const auto Resolutions = [](int Loss, int Duplication, int Reordering) {
        return
            [=](const TSimulatorForm& F) { ExpectResolutions(F, Loss, Duplication, Reordering); };
    };
    // A stored -1 turned straight into an unsigned 64-bit number would be 18446744073709551615;
    // the case expects 0. The 5000 counts only with GraphAutoScale stored as 0, not with the text
    // "yes".
    const auto FixedScale = [](uint64_t Max) {
        return [Max](const TSimulatorForm& F) { ExpectGraph(F, muBits, ltBars, 5, Max); };
    };
    return {
        {"QueueSizeZero", {{"MaxQueueSize", 0}}, Queue(10)},
        {"QueueSizeNegative", {{"MaxQueueSize", -5}}, Queue(10)},
        {"QueueSizeTooLarge", {{"MaxQueueSize", 99999}}, Queue(10000)},
        {"QueueSizeBeyondInt32", {{"MaxQueueSize", Huge}}, Queue(10000)},
        {"QueueSizeText", {{"MaxQueueSize", QString("many")}}, Queue(10000)},
        {"QueueSizeInRange", {{"MaxQueueSize", QString("250")}}, Queue(250)},
        {"GraphUnitTwo", {{"GraphUnit", 2}}, Bars},
        {"GraphUnitNegative", {{"GraphUnit", -1}}, Bars},
        {"GraphUnitText", {{"GraphUnit", QString("bytes")}}, Bars},
        {"GraphTypeThree", {{"GraphType", 3}}, Bars},
        {"GraphTypeNegative", {{"GraphType", -2}}, Bars},
        {"GraphTypeText", {{"GraphType", QString("polyline")}}, Bars},
        {"PolylineStepZero", {{"GraphType", 1}, {"PolylineStep", 0}}, Polyline(3)},
        {"PolylineStepNegative", {{"GraphType", 1}, {"PolylineStep", -4}}, Polyline(3)},
        {"PolylineStepTooLarge", {{"GraphType", 1}, {"PolylineStep", 100000}}, Polyline(3)},
        {"PolylineStepText", {{"GraphType", 1}, {"PolylineStep", QString("x")}}, Polyline(3)},
        {"PolylineStepInRange", {{"GraphType", 1}, {"PolylineStep", 7}}, Polyline(7)},
        {"ScaleValueNegative", {{"GraphAutoScale", 0}, {"AutoScaleValue", -1}}, FixedScale(0)},
        {"ScaleValueText",
         {{"GraphAutoScale", 0}, {"AutoScaleValue", QString("max")}},
         FixedScale(0)},
        {"ScaleValueInRange", {{"GraphAutoScale", 0}, {"AutoScaleValue", 5000}}, FixedScale(5000)},
        {"AutoScaleText",
         {{"GraphAutoScale", QString("yes")}, {"AutoScaleValue", 5000}},
         FixedScale(0)},
        {"ResolutionsZeroAndNegative",
         {{"LossPercentageResolution", 0},
          {"DuplicationPercentageResolution", -1000},
          {"ReorderingPercentageResolution", 99}},
         Resolutions(1000, 1000, 1000)},
        {"ResolutionsTooLargeOrText",
         {{"LossPercentageResolution", 10000000},
          {"DuplicationPercentageResolution", Huge},
          {"ReorderingPercentageResolution", QString("fine")}},
         Resolutions(1000, 1000, 1000)},
        {"ResolutionsInRange",
         {{"LossPercentageResolution", 100}, {"ReorderingPercentageResolution", 100000}},
         Resolutions(100, 1000, 100000)},
        {"DisplayFlagsText",
         {{"DisplayConnections", QString("on")}, {"DisplayEffectView", QString("off")}},
         [](const TSimulatorForm& F) {
             // The words are not interpreted: "on" leaves the connections hidden and "off" leaves
             // the effect view shown.
             EXPECT_FALSE(Checked(F, "acShowConnections"));
             EXPECT_TRUE(Checked(F, "acEffectView"));
         }},
        {"PreciseTimingOn",
         {{"PreciseTiming", 1}},
         [](const TSimulatorForm&) { EXPECT_TRUE(PreciseTiming.load()); }},
        {"PreciseTimingText",
         {{"PreciseTiming", QString("yes")}},
         [](const TSimulatorForm&) { EXPECT_FALSE(PreciseTiming.load()); }},
        {"PlacementNegativeAndEmpty",
         {{"Left", -300}, {"Top", QString("top")}, {"Width", 0}, {"Height", -20}},
         // Nothing usable: the window's designed size, centred on the screen
         // from top to bottom, its left edge moved onto the desktop.
         [](const TSimulatorForm& F) {
             const QSize Screen = QGuiApplication::primaryScreen()->geometry().size();
             const QSize Designed(ScaleForDpi(762), ScaleForDpi(685));
             // Each side is limited on its own: at a scale of 1, a screen of 800 by 600 gives a
             // window of 762 by 600.
             const QSize Size = Designed.boundedTo(Screen);
             EXPECT_EQ(F.width(), Size.width());
             EXPECT_EQ(F.height(), Size.height());
             EXPECT_EQ(F.x(), 0);
             // Centred by the designed height, not the limited one. On a screen 600 high, 300 -
             // 342 is negative and becomes 0; on one 1080 high, 540 - 342 gives 198.
             EXPECT_EQ(F.y(), std::max(Screen.height() / 2 - Designed.height() / 2, 0));
         }},
        {"BridgeOfTheWrongKind",
         {{"Bridge/AdapterA", 12}, {"Bridge/AdapterB", QString("eth1")}, {"Bridge/Enabled", "x"}},
         [](const TSimulatorForm& F) {
             EXPECT_FALSE(F.Bridge().Enabled);
             // A first character of 0 means an empty name. AdapterB must end up empty too,
             // although its stored value is text.
             EXPECT_EQ(F.Bridge().AdapterA[0], 0);
             EXPECT_EQ(F.Bridge().AdapterB[0], 0);
         }},
    };
}

class StoredValues : public testing::TestWithParam<TStoredCase> {
protected:
    // All of this has to happen before the test body builds the window, which reads its settings
    // as it starts.
    void SetUp() override {
        ResetTuningValues();
        // Leaves this case's keys as the only ones stored, so everything else in the window is at
        // its default.
        Raw().clear();
        for (const auto& [Key, Value] : GetParam().Values) {
            const QString Name = QLatin1String(Key);
            // A key with a group of its own, such as "Bridge/AdapterA", is used as it is;
            // "MaxQueueSize" becomes "Global/MaxQueueSize".
            Raw().setValue(Name.contains(u'/') ? Name : QStringLiteral("Global/") + Name, Value);
        }
        Raw().sync();
    }
    // The form is local to the test body and already destroyed here, so anything it stored while
    // closing is cleared too.
    void TearDown() override {
        Raw().clear();
        Raw().sync();
        ResetTuningValues();
    }

    TMessageRecorder Messages;
    // Belongs to the fixture and so outlives the form, which is given only a pointer to it.
    TMemoryDriver Driver;
};

TEST_P(StoredValues, StartCompletesWithTheDefaultOrNearestValue) {
    // Declared outside the assertion, whose statement has a scope of its own: a form declared in
    // there would be gone before the check.
    std::unique_ptr<TSimulatorForm> Form;
    ASSERT_NO_THROW(Form = std::make_unique<TSimulatorForm>(&Driver));
    GetParam().Check(*Form);
    // Bad values must be replaced silently, without a message to the user at the start.
    EXPECT_TRUE(Messages.Messages.empty());
}

// Cases() runs while tests are being registered, before the first one starts. It may therefore
// only build closures; whatever needs the screen or a window waits inside them.
INSTANTIATE_TEST_SUITE_P(EveryStoredValue, StoredValues, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<TStoredCase>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
