// The options, placement and bridge in the user's settings: defaults on a
// first start, values typed in by hand, the limits on placement and the
// rule that a maximised window keeps its last normal placement.
#include "persistence/RegistrySettings.h"

#include "persistence/SettingsStore.h"

#include <QSettings>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A first start centres this size in the first size of Screens: left is (1920 - 760) / 2 = 580 and
// top is (1080 - 680) / 2 = 200.
const QSize Designed(760, 680);
// The two areas differ in width, so a result shows which one was used: the default placement is
// centred in 1920 by 1080, while stored placements are limited by the 3840 by 1080 rectangle.
const TScreenArea Screens{QSize(1920, 1080), QRect(0, 0, 3840, 1080)};

class RegistrySettings : public testing::Test {
protected:
    // Works on the real per-user store, so keys left by a run that was cut short would otherwise
    // be read as stored values and spoil the tests of defaults.
    void SetUp() override { Raw().clear(); }
    void TearDown() override { Raw().clear(); }
    // The store as another program (or a person with an editor) sees it.
    static QSettings& Raw() {
        // One object serves all the tests of the run, so what a test writes stays until clear()
        // removes it.
        static QSettings Settings(QSettings::NativeFormat, QSettings::UserScope, "Corvane",
                                  "Corvane Linkbench");
        // Picks up what was saved through other QSettings objects. It runs before the caller's own
        // setValue, which is why tests call Raw().sync() once more after their last write.
        Settings.sync();
        return Settings;
    }
};

TEST_F(RegistrySettings, FirstStartGivesTheDefaults) {
    const TRegistryValues V = LoadRegistryValues(Designed, Screens);
    EXPECT_EQ(V.MaxQueueSize, 10000);
    EXPECT_EQ(std::tie(V.GraphUnit, V.GraphType, V.PolylineStep, V.AutoScaleValue),
              std::make_tuple(0, 0, 3, 0));
    EXPECT_TRUE(V.GraphAutoScale);
    EXPECT_FALSE(V.DisplayConnections);
    EXPECT_TRUE(V.DisplayEffectView);
    EXPECT_FALSE(V.PreciseTiming);
    // A resolution tests false as long as no usable value is stored for it.
    EXPECT_FALSE(V.LossPercentageResolution || V.DuplicationPercentageResolution ||
                 V.ReorderingPercentageResolution);
    EXPECT_FALSE(V.Maximized);
    EXPECT_EQ(V.Placement, QRect(QPoint(580, 200), Designed));
    EXPECT_FALSE(V.Bridge.Enabled);
    EXPECT_EQ(V.Bridge.AdapterA[0], 0);
}

TEST_F(RegistrySettings, SavedValuesComeBack) {
    TRegistryValues V;
    V.MaxQueueSize = 2500;
    V.GraphType = 2;
    V.GraphAutoScale = false;
    V.AutoScaleValue = 640;
    V.DisplayConnections = true;
    V.DisplayEffectView = false;
    V.Placement = QRect(30, 40, 900, 700);
    V.Bridge.Enabled = true;
    // The text must fit, with its terminator, into the 256 bytes of the field.
    std::strcpy(V.Bridge.AdapterA, "veth-a");
    std::strcpy(V.Bridge.AdapterB, "veth-b");
    SaveRegistryValues(V);

    // Switches are stored as the text "0" or "1", not as "false" or "true".
    EXPECT_EQ(Raw().value("Global/GraphAutoScale").toString(), "0");
    // The whole field is stored, not just the six characters of the name.
    EXPECT_EQ(Raw().value("Bridge/AdapterA").toByteArray().size(), 256);
    const TRegistryValues R = LoadRegistryValues(Designed, Screens);
    EXPECT_EQ(std::tie(R.MaxQueueSize, R.GraphType, R.AutoScaleValue),
              std::make_tuple(2500, 2, 640));
    EXPECT_FALSE(R.GraphAutoScale);
    EXPECT_TRUE(R.DisplayConnections);
    EXPECT_FALSE(R.DisplayEffectView);
    EXPECT_EQ(R.Placement, QRect(30, 40, 900, 700));
    EXPECT_TRUE(R.Bridge.Enabled);
    EXPECT_STREQ(R.Bridge.AdapterB, "veth-b");
}

TEST_F(RegistrySettings, HandTypedValuesAreReadAndKeptAsText) {
    Raw().setValue("Global/MaxQueueSize", QString("500"));
    // A number is stored here and text on the lines around it: both forms must be read alike.
    Raw().setValue("Global/GraphAutoScale", 0);
    Raw().setValue("Global/DisplayConnections", QString("1"));
    // Text that is no number gives the default, here 0, and does not disturb the other values.
    Raw().setValue("Global/GraphType", QString("two"));
    Raw().setValue("Global/LossPercentageResolution", QString("10000"));
    // An adapter name counts only as a byte array. The same name as a plain string leaves the
    // field empty; compare ShortAdapterNameFillsTheStartOfTheField.
    Raw().setValue("Bridge/AdapterA", QString("eth0"));
    Raw().sync();
    const TRegistryValues V = LoadRegistryValues(Designed, Screens);
    EXPECT_EQ(V.MaxQueueSize, 500);
    EXPECT_FALSE(V.GraphAutoScale);
    EXPECT_TRUE(V.DisplayConnections);
    EXPECT_EQ(V.GraphType, 0);
    EXPECT_EQ(V.LossPercentageResolution, 10000);
    EXPECT_EQ(V.Bridge.AdapterA[0], 0);

    TSettingsStore().WriteInteger(GlobalGroup, "MaxQueueSize", 600);
    const QVariant Written = Raw().value("Global/MaxQueueSize");
    // Comparing the text alone would not do, since toString() turns a stored integer 600 into
    // "600" as well.
    EXPECT_EQ(Written.typeId(), QMetaType::QString);
    EXPECT_EQ(Written.toString(), "600");
}

// The switch that makes the engine poll costs a core: whatever the file holds
// that is not a plain yes leaves it off, and each state saved comes back.
TEST_F(RegistrySettings, PreciseTimingIsOnOnlyWhenStoredSo) {
    // The invalid QVariant stands for a missing key. Only 1, as text or as a number, switches the
    // option on; even "true" leaves it off.
    const std::pair<QVariant, bool> Stored[] = {
        {QVariant(), false},      {QString("1"), true}, {1, true},
        {QString("0"), false},    {0, false},           {QString("on"), false},
        {QString("true"), false},
    };
    for (const auto& [Value, On] : Stored) {
        // Without this the first row would still be right, but a value from an earlier row could
        // remain under the key.
        Raw().clear();
        if (Value.isValid())
            Raw().setValue("Global/PreciseTiming", Value);
        Raw().sync();
        EXPECT_EQ(LoadRegistryValues(Designed, Screens).PreciseTiming, On)
            << Value.toString().toStdString();
    }
    // The second true follows a stored "0", so a save is seen to overwrite the old state in both
    // directions.
    for (const bool On : {true, false, true}) {
        TRegistryValues V;
        V.PreciseTiming = On;
        SaveRegistryValues(V);
        EXPECT_EQ(Raw().value("Global/PreciseTiming").toString(), On ? "1" : "0");
        EXPECT_EQ(LoadRegistryValues(Designed, Screens).PreciseTiming, On);
    }
}

TEST_F(RegistrySettings, ResolutionsBelowOneStepPerPercentKeepTheDefault) {
    // 100 is the lowest value accepted: 99 and 0 are dropped, each without affecting the other two
    // resolutions.
    Raw().setValue("Global/LossPercentageResolution", 99);
    Raw().setValue("Global/DuplicationPercentageResolution", 0);
    Raw().setValue("Global/ReorderingPercentageResolution", 100);
    Raw().sync();
    const TRegistryValues V = LoadRegistryValues(Designed, Screens);
    EXPECT_FALSE(V.LossPercentageResolution);
    EXPECT_FALSE(V.DuplicationPercentageResolution);
    EXPECT_EQ(V.ReorderingPercentageResolution, 100);
}

TEST_F(RegistrySettings, PlacementIsKeptOnTheDesktop) {
    // A negative corner moves to 0, 0 and the size stays. A size beyond the desktop is cut to its
    // full width or height, 3840 or 1080, and the corner stays at 10, 10.
    struct TCase {
        QRect Stored;
        QRect Expected;
    } Cases[] = {
        {QRect(-20, -5, 800, 600), QRect(0, 0, 800, 600)},
        {QRect(10, 10, 100000, 600), QRect(10, 10, 3840, 600)},
        {QRect(10, 10, 800, 5000), QRect(10, 10, 800, 1080)},
    };
    for (const TCase& Case : Cases) {
        TRegistryValues V;
        V.Placement = Case.Stored;
        SaveRegistryValues(V);
        // Checked after a save and a load together, so the test holds whichever of the two applies
        // the limit.
        EXPECT_EQ(LoadRegistryValues(Designed, Screens).Placement, Case.Expected)
            << Case.Stored.x();
    }
}

TEST_F(RegistrySettings, MaximisedWindowKeepsTheLastNormalPlacement) {
    TRegistryValues V;
    V.Placement = QRect(100, 120, 800, 700);
    SaveRegistryValues(V);
    V.Maximized = true;
    // This is what a maximised window covers. Saving it must change the Maximized flag only, or
    // restoring the window would give it the size of the desktop.
    V.Placement = QRect(0, 0, 3840, 1080);
    SaveRegistryValues(V);
    // Read from the store itself, to show that the save left the old keys in place.
    EXPECT_EQ(Raw().value("Global/Left").toInt(), 100);
    EXPECT_EQ(Raw().value("Global/Width").toInt(), 800);
    EXPECT_TRUE(LoadRegistryValues(Designed, Screens).Maximized);
    V.Maximized = false;
    // Once the window is normal again, its placement is written as before.
    V.Placement = QRect(5, 6, 900, 800);
    SaveRegistryValues(V);
    const TRegistryValues R = LoadRegistryValues(Designed, Screens);
    EXPECT_FALSE(R.Maximized);
    EXPECT_EQ(R.Placement, QRect(5, 6, 900, 800));
}

TEST_F(RegistrySettings, ShortAdapterNameFillsTheStartOfTheField) {
    Raw().setValue("Bridge/AdapterA", QByteArray("eth0"));
    // Longer than the field: the first 256 bytes are kept and the other 44 dropped.
    QByteArray Long(300, 'x');
    Raw().setValue("Bridge/AdapterB", Long);
    Raw().sync();
    const TRegistryValues V = LoadRegistryValues(Designed, Screens);
    // Both fields are compared over their full length: after "eth0" the other 252 bytes must be
    // zero, and AdapterB is filled to its last byte, with no terminator to end a C string.
    EXPECT_EQ(QByteArray(V.Bridge.AdapterA, 256), QByteArray("eth0") + QByteArray(252, '\0'));
    EXPECT_EQ(QByteArray(V.Bridge.AdapterB, 256), QByteArray(256, 'x'));
}

} // namespace
