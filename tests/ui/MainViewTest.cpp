/*
 * Drives the simulator's main window through its named child widgets and checks what arrives in
 * the engine, in the memory driver and on the screen. The fixture clears the shared engine state
 * and tuning values before a test, but the test itself calls Create, so it can first change a
 * tuning value, the locale or the driver the window is built on. Input goes in as clicks, typed
 * keys or values set on the controls. Results are read back from the widgets, from fresh copies of
 * the engine's settings and from the messages the recorder collected.
 */
#include "ui/MainView.h"

#include "engine/EngineAccess.h"
#include "engine/EngineState.h"
#include "engine/ErrorReport.h"
#include "engine/SimulationSettings.h"
#include "engine/TuningValues.h"
#include "monitor/Histogram.h"
#include "monitor/StatusBar.h"
#include "platform/MemoryDriver.h"
#include "tests/ui/FormHarness.h"
#include "ui/DataModule.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <thread>

namespace {

// Engine settings, counters and tuning values live outside the window and outlast it, so SetUp and
// TearDown must put them back or one test would leak into the next. The window does not exist
// until Create runs; Get, Text, Choose and SelectRate dereference Form and may only be called
// after it.
class MainViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The C locale gives the decimal point that texts such as "Loss 0.1% packets" expect. It
        // also undoes the German default that BerRatioUsesTheUsersNumberFormat leaves behind,
        // since TearDown does not touch the locale.
        QLocale::setDefault(QLocale::c());
        ResetTuningValues();
        ClearEngineState();
        Driver = std::make_unique<TMemoryDriver>();
    }
    void TearDown() override {
        // The window holds a plain pointer to the driver, so it has to go first.
        Form.reset();
        Driver.reset();
        // Undoes changes such as the LossPercentageResolution of 10000 that one test sets.
        ResetTuningValues();
    }

    void Create() { Form = std::make_unique<TSimulatorForm>(Driver.get()); }

    template <typename T> T* Get(const char* Name) { return Child<T>(*Form, Name); }
    QString Text(const char* Label) { return Get<QLabel>(Label)->text(); }
    // click() emits clicked as a user's press would, whereas setChecked() only reports the toggle.
    // Id is the button's number within its group, so Choose("rgLossType", 1) presses the button
    // registered under 1.
    void Choose(const char* Group, int Id) { Get<QButtonGroup>(Group)->button(Id)->click(); }
    // Qt emits activated only when a user picks an item, so after setting the index the helper
    // emits it by hand; that also covers picking the rate that is already current. The ASSERT
    // leaves just this helper when the name is not in the list, and the calling test goes on with
    // the failure recorded.
    void SelectRate(const QString& Name) {
        auto* Rates = Get<QComboBox>("cmbRates");
        const int Index = Rates->findText(Name);
        ASSERT_GE(Index, 0) << Name.toStdString();
        Rates->setCurrentIndex(Index);
        emit Rates->activated(Index);
    }
    // Returns a copy taken at the time of the call. A test that keeps one, as with Latency below,
    // has to take it after the last change it wants to see.
    static TSimulationSettings Engine() { return CopySettings(); }
    // Any non-zero result counts as blocked, so this does not tell a plain entry from one with a
    // prefix such as u161.
    static bool PortBlocked(uint16_t Port) { return Engine().PortBlocking.Ports.Find(Port) != 0; }

    // Members are destroyed in reverse order, so the recorder is there before the window is built
    // and until after it is gone, and Driver outlives Form.
    TMessageRecorder Messages;
    std::unique_ptr<TMemoryDriver> Driver;
    std::unique_ptr<TSimulatorForm> Form;
};

// The expected values are literals rather than values read from the program, so a changed default
// has to be changed here as well.
TEST_F(MainViewTest, FirstStartShowsTheDefaults) {
    Create();
    EXPECT_TRUE(Messages.Messages.empty());
    EXPECT_EQ(Form->windowTitle(), "Corvane Linkbench");
    auto* Interfaces = Get<QComboBox>("cmbInterface");
    ASSERT_EQ(Interfaces->count(), 2);
    EXPECT_EQ(Interfaces->itemText(0), "Memory 0");
    EXPECT_EQ(Interfaces->itemText(1), "Memory 1");
    // Which of the two adapters is preselected is left open; the test only needs one to be chosen.
    EXPECT_GE(Interfaces->currentIndex(), 0);
    EXPECT_EQ(Get<QTabWidget>("PageControl")->currentIndex(), 0);
    EXPECT_EQ(Get<QTabWidget>("PageControl")->tabText(0), "Transfer");
    EXPECT_EQ(Get<QComboBox>("cmbRates")->currentText(), "Unlimited");
    EXPECT_EQ(Get<QButtonGroup>("rgDirection")->checkedId(), 2);
    for (const char* Box : {"cbEnableLatency", "cbEnableLoss", "cbEnableDuplication",
                            "cbEnableReordering", "cbCorruption", "cbBlocking", "cbEnableCapture"})
        EXPECT_FALSE(Get<QCheckBox>(Box)->isChecked()) << Box;
    EXPECT_EQ(Get<QSpinBox>("udDelayFrom")->value(), 100);
    EXPECT_EQ(Get<QSpinBox>("udDelayTo")->value(), 500);
    EXPECT_EQ(Get<QSpinBox>("udLatencyCorrelation")->value(), 0);
    EXPECT_EQ(Get<QSlider>("tbLatency")->value(), 100);
    EXPECT_EQ(Text("lbApplyDelayOn"), "Simulate latency for 100% of packets");
    EXPECT_EQ(Text("lbLossPercent"), "Loss 0.1% packets");
    EXPECT_EQ(Text("lbDuplication"), "Duplicate 0.1% packets");
    EXPECT_EQ(Text("lbReordering"), "Reorder 0.1% packets");
    EXPECT_EQ(Text("lbCorruption"), "Corrupt 0.1% packets");
    // These sliders count in thousandths: position 1 of 1000 is the 0.1% in the labels above, and
    // 1000 would be 100%.
    for (const char* TrackBar : {"tbPacketLoss", "tbDuplication", "tbReordering", "tbCorruption"}) {
        EXPECT_EQ(Get<QSlider>(TrackBar)->minimum(), 1) << TrackBar;
        EXPECT_EQ(Get<QSlider>(TrackBar)->maximum(), 1000) << TrackBar;
        EXPECT_EQ(Get<QSlider>(TrackBar)->value(), 1) << TrackBar;
    }
    EXPECT_EQ(Get<QSpinBox>("udLossLo")->value(), 1);
    EXPECT_EQ(Get<QSpinBox>("udLossHi")->value(), 1);
    EXPECT_EQ(Get<QSpinBox>("udReorderingGap")->value(), 1);
    EXPECT_EQ(Get<QButtonGroup>("rgDelaySettings")->checkedId(), 0);
    EXPECT_EQ(Get<QButtonGroup>("rgLossType")->checkedId(), 0);
    EXPECT_EQ(Get<QButtonGroup>("rgDuplicationType")->checkedId(), 0);
    EXPECT_EQ(Get<QButtonGroup>("rgCorruption")->checkedId(), 0);
    EXPECT_EQ(Get<QComboBox>("cmbCorruptBerUnit")->currentText(), "per second");
    EXPECT_EQ(Get<QComboBox>("cmbCaptureMode")->currentText(), "Overwrite");
    EXPECT_EQ(Get<QLineEdit>("leBlocking")->placeholderText(),
              "e.g. 135-139, u161, t445 (press Enter to apply)");
}

// The window is never shown here, so isVisible() would be false for every control. isHidden()
// tells whether a control was itself hidden, which works without showing the window.
TEST_F(MainViewTest, FirstStartDisablesUncheckedTabsAndShowsTheFixedDelay) {
    Create();
    EXPECT_FALSE(Get<QSlider>("tbLatency")->isEnabled());
    EXPECT_FALSE(Get<QSpinBox>("udDelayFrom")->isEnabled());
    EXPECT_FALSE(Get<QSpinBox>("udLossLo")->isEnabled());
    EXPECT_FALSE(Get<QLineEdit>("beCaptureBefore")->isEnabled());
    // The box that switches a section on must stay usable while the rest of its tab is disabled,
    // or the section could never be switched on.
    EXPECT_TRUE(Get<QCheckBox>("cbEnableLatency")->isEnabled());
    EXPECT_EQ(Text("leDelayFrom"), "Delay (ms)");
    EXPECT_TRUE(Get<QSpinBox>("udDelayTo")->isHidden());
    EXPECT_TRUE(Get<QLabel>("leLatencyCorrelation")->isHidden());

    Get<QCheckBox>("cbEnableLatency")->click();
    EXPECT_TRUE(Get<QSlider>("tbLatency")->isEnabled());
    // Button 1 is the random delay, which needs two ends: the one label turns from "Delay (ms)"
    // into "Delay from (ms)" and the second field appears.
    Choose("rgDelaySettings", 1);
    EXPECT_EQ(Text("leDelayFrom"), "Delay from (ms)");
    EXPECT_FALSE(Get<QSpinBox>("udDelayTo")->isHidden());
}

TEST_F(MainViewTest, StatisticsStartAtZero) {
    Create();
    auto* Stats = Get<QTreeWidget>("ListViewStats");
    // Stops the test on a different row count, because topLevelItem() returns null for a row that
    // does not exist and the loop dereferences it.
    ASSERT_EQ(Stats->topLevelItemCount(), 6);
    const QStringList Captions = {"Bytes Received / Sent", "Packets Dropped",
                                  "Packets Delayed",       "Packets Duplicated",
                                  "Packets Reordered",     "Packets Corrupted"};
    for (int Row = 0; Row < 6; ++Row) {
        EXPECT_EQ(Stats->topLevelItem(Row)->text(0), Captions[Row]);
        // Row 0 holds a pair, received and sent; the other rows hold a single count.
        EXPECT_EQ(Stats->topLevelItem(Row)->text(1), Row == 0 ? "0 / 0" : "0");
    }
}

TEST_F(MainViewTest, FixedNumberLabelsUseOrdinals) {
    Create();
    Get<QCheckBox>("cbEnableLoss")->click();
    Get<QCheckBox>("cbEnableDuplication")->click();
    Choose("rgLossType", 1);
    auto* Loss = Get<QSlider>("tbPacketLoss");
    for (const auto& [Position, Label] :
         {std::pair{2, "Lose every 2nd packet"}, std::pair{11, "Lose every 11th packet"},
          std::pair{21, "Lose every 21st packet"}, std::pair{111, "Lose every 111st packet"}}) {
        // setValue() emits valueChanged at once, so the label can be read on the next line without
        // running the event loop. No position repeats the one before it, which matters because
        // setting an equal value emits nothing.
        Loss->setValue(Position);
        EXPECT_EQ(Text("lbLossPercent"), QLatin1String(Label));
    }
    Choose("rgDuplicationType", 1);
    Get<QSlider>("tbDuplication")->setValue(3);
    EXPECT_EQ(Text("lbDuplication"), "Duplicate every 3rd packet");
    // Changing the type keeps the slider where the loop left it, at 111. Read as a percentage that
    // is 111 of 1000, hence 11.1%.
    Choose("rgLossType", 0);
    EXPECT_EQ(Text("lbLossPercent"), "Loss 11.1% packets");
}

TEST_F(MainViewTest, LossResolutionOfTenThousandGivesTwoDecimals) {
    // Has to be set before Create, because the window takes the slider's range from it while it is
    // built. Position 1 of 10000 is then 0.01%, and the tick interval of 1000 is a tenth of the
    // range. The duplication label still says 0.1%, so the setting concerns loss alone.
    LossPercentageResolution = 10000;
    Create();
    auto* Loss = Get<QSlider>("tbPacketLoss");
    EXPECT_EQ(Loss->minimum(), 1);
    EXPECT_EQ(Loss->maximum(), 10000);
    EXPECT_EQ(Loss->tickInterval(), 1000);
    EXPECT_EQ(Text("lbLossPercent"), "Loss 0.01% packets");
    EXPECT_EQ(Text("lbDuplication"), "Duplicate 0.1% packets");
}

TEST_F(MainViewTest, BerValueTurnsRedWhenInvalid) {
    Create();
    Get<QCheckBox>("cbCorruption")->click();
    auto* Value = Get<QLineEdit>("leCorruptBerValue");
    // Reads the palette each time it is called, so the same lambda serves after every change of
    // text or method.
    const auto Red = [Value] { return Value->palette().color(QPalette::Base) == QColor(Qt::red); };
    Choose("rgCorruption", 1);
    EXPECT_EQ(Text("lbCorruptBerValue"), "Number of bit errors:");
    EXPECT_TRUE(Get<QComboBox>("cmbCorruptBerUnit")->isEnabled());
    EXPECT_FALSE(Get<QSlider>("tbCorruption")->isEnabled());
    // The limits are tested from both sides: 1 and 10000 are accepted, 0 and 10001 are not. The
    // accepted 10000 stands last because the check after the loop expects it to be the value left
    // in the engine.
    const struct {
        const char* Text;
        bool Valid;
    } Rates[] = {{"0", false}, {"10001", false}, {"x", false}, {"1", true}, {"10000", true}};
    for (const auto& Case : Rates) {
        Value->setText(Case.Text);
        EXPECT_EQ(Red(), !Case.Valid) << Case.Text;
    }
    EXPECT_EQ(Engine().Corruption.BerCount, 10000);
    // The field now shows 10001 in red while the engine keeps 10000, so field and engine may
    // differ for as long as the entry is invalid.
    Value->setText("10001");
    EXPECT_EQ(Engine().Corruption.BerCount, 10000) << "an invalid value is not applied";

    // With the ratio chosen, the same field is judged by another rule: 1 was a valid count but is
    // refused as a ratio, as is 0, while 1e-7 and 0.5 pass. The unit box is disabled because a
    // ratio has no time unit.
    Choose("rgCorruption", 2);
    EXPECT_EQ(Text("lbCorruptBerValue"), "Error ratio, e.g. 10e-7:");
    EXPECT_FALSE(Get<QComboBox>("cmbCorruptBerUnit")->isEnabled());
    const struct {
        const char* Text;
        bool Valid;
    } Ratios[] = {{"1", false}, {"0", false}, {"1e-7", true}, {"0.5", true}};
    // Ends on 0.5, which is the ratio the engine is expected to hold afterwards.
    for (const auto& Case : Ratios) {
        Value->setText(Case.Text);
        EXPECT_EQ(Red(), !Case.Valid) << Case.Text;
    }
    EXPECT_EQ(Engine().Corruption.Method, cmBitErrorRatio);
    EXPECT_DOUBLE_EQ(Engine().Corruption.BerRatio, 0.5);

    // Going back to the percentage takes away the field's label and leaves no red. No message has
    // appeared at any point: a wrong entry is shown by its colour, not by a dialog.
    Choose("rgCorruption", 0);
    EXPECT_FALSE(Red());
    EXPECT_EQ(Text("lbCorruptBerValue"), "");
    EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(MainViewTest, BerRatioUsesTheUsersNumberFormat) {
    // Set before Create so that the labels built with the window use the decimal comma too.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Create();
    Choose("rgCorruption", 2);
    auto* Value = Get<QLineEdit>("leCorruptBerValue");
    // The corruption box is not ticked in this test, yet the ratio is expected in the engine:
    // values are handed over even while their section is switched off.
    Value->setText("0,25");
    EXPECT_NE(Value->palette().color(QPalette::Base), QColor(Qt::red));
    EXPECT_DOUBLE_EQ(Engine().Corruption.BerRatio, 0.25);
    EXPECT_EQ(Text("lbCorruption"), "Corrupt 0,1% packets");
}

TEST_F(MainViewTest, EachSectionReachesTheEngine) {
    Create();
    SelectRate("Unlimited");
    Choose("rgDirection", 0);
    EXPECT_EQ(Engine().Direction, tdIncoming);

    Get<QCheckBox>("cbEnableLatency")->click();
    Choose("rgDelaySettings", 1);
    // Starting from 100 to 500, the fields go through 200 to 500 and then 200 to 300, so the lower
    // end never passes the upper one on the way.
    Get<QSpinBox>("udDelayFrom")->setValue(200);
    Get<QSpinBox>("udDelayTo")->setValue(300);
    Get<QSpinBox>("udLatencyCorrelation")->setValue(95);
    Get<QSlider>("tbLatency")->setValue(40);
    // The correlation field counts in percent and the engine in fractions, so 95 arrives as 0.95.
    // The latency impact stays a plain percentage, 40.
    const TLatencySettings Latency = Engine().Latency;
    EXPECT_TRUE(Latency.Enabled);
    EXPECT_EQ(Latency.Kind, lkRandom);
    EXPECT_EQ(Latency.DelayFrom, 200);
    EXPECT_EQ(Latency.DelayTo, 300);
    EXPECT_DOUBLE_EQ(Latency.Correlation, 0.95);
    EXPECT_EQ(Latency.Impact, 40);

    Get<QCheckBox>("cbEnableLoss")->click();
    // Given backwards, the two are refused (InvalidFieldTest).
    Get<QSpinBox>("udLossHi")->setValue(5);
    // The range goes from 1..1 over 1..5 to 3..5. Setting the low end first would pass through
    // 3..1.
    Get<QSpinBox>("udLossLo")->setValue(3);
    Get<QSlider>("tbPacketLoss")->setValue(250);
    // Impact is the raw slider position, not a percentage: 250 of 1000 stands for 25.0%.
    const TLossSettings Loss = Engine().Loss;
    EXPECT_TRUE(Loss.Enabled);
    EXPECT_EQ(Loss.BurstLo, 3);
    EXPECT_EQ(Loss.BurstHi, 5);
    EXPECT_EQ(Loss.Impact, 250);
    EXPECT_EQ(Loss.Mode, imPercentage);

    Get<QCheckBox>("cbEnableDuplication")->click();
    // In this mode the slider position is a packet interval, so 7 means every 7th packet and not
    // 0.7%.
    Choose("rgDuplicationType", 1);
    Get<QSlider>("tbDuplication")->setValue(7);
    EXPECT_TRUE(Engine().Duplication.Enabled);
    EXPECT_EQ(Engine().Duplication.Mode, imFixedNumber);
    EXPECT_EQ(Engine().Duplication.Impact, 7);

    Get<QCheckBox>("cbEnableReordering")->click();
    Get<QSlider>("tbReordering")->setValue(30);
    Get<QSpinBox>("udReorderingGap")->setValue(4);
    EXPECT_TRUE(Engine().Reordering.Enabled);
    EXPECT_EQ(Engine().Reordering.Impact, 30);
    EXPECT_EQ(Engine().Reordering.Gap, 4);

    Get<QCheckBox>("cbCorruption")->click();
    Get<QSlider>("tbCorruption")->setValue(12);
    EXPECT_TRUE(Engine().Corruption.Enabled);
    EXPECT_EQ(Engine().Corruption.Method, cmPercentage);
    EXPECT_EQ(Engine().Corruption.Impact, 12);
    // Any value refused on the way would have been reported here, so the order of the steps above
    // is part of what is tested.
    EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(MainViewTest, RateSelectionSetsTheByteRates) {
    Create();
    SelectRate("64 Kbps (single channel ISDN)");
    // Kilo is 1000 here and the engine counts bytes: 64000 bits / 8 = 8000 bytes per second. A
    // rate of 0 stands for unlimited, as the last check shows.
    EXPECT_EQ(CopyEngineSnapshot().ByteRateIn, 64000 / 8);
    EXPECT_EQ(CopyEngineSnapshot().ByteRateOut, 64000 / 8);
    SelectRate("Unlimited");
    EXPECT_EQ(CopyEngineSnapshot().ByteRateIn, 0);
}

TEST_F(MainViewTest, PortListAppliesOnlyOnEnter) {
    Create();
    Get<QCheckBox>("cbBlocking")->click();
    EXPECT_TRUE(Engine().PortBlocking.Enabled);
    auto* Ports = Get<QLineEdit>("leBlocking");
    // The keys are sent straight to the field, so the window need not be shown. Nothing is applied
    // until Return.
    QTest::keyClicks(Ports, "135-139, u161");
    EXPECT_FALSE(PortBlocked(135)) << "typing alone applies nothing";
    QTest::keyClick(Ports, Qt::Key_Return);
    // 137 is named nowhere in the text; it is blocked only if 135-139 was read as a range.
    EXPECT_TRUE(PortBlocked(137));
    EXPECT_TRUE(PortBlocked(161));

    // The new list lacks 161 and has one bad entry, x9. Had its good part been applied, 161 would
    // no longer be blocked, so the last check shows that a list is taken whole or not at all.
    Ports->setText("135-139, x9");
    QTest::keyClick(Ports, Qt::Key_Return);
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Kind, mkError);
    EXPECT_TRUE(PortBlocked(161)) << "a bad list leaves the engine's list as it was";
}

TEST_F(MainViewTest, StartWithoutAdaptersDoesNothing) {
    // Replacing the driver is possible only before Create, while no window points to the old one.
    // The empty list gives a driver without adapters.
    Driver = std::make_unique<TMemoryDriver>(std::vector<TMemoryAdapterConfig>{});
    Create();
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text, "Unable to find any network interfaces");
    auto* StartStop = Get<QAction>("acStartStop");
    EXPECT_FALSE(StartStop->isEnabled());
    EXPECT_FALSE(Get<QAction>("acBridging")->isEnabled());
    // Calls the method directly, past the disabled action, to show that StartSimulation itself
    // refuses to run without an adapter.
    Form->StartSimulation();
    EXPECT_FALSE(Form->Running());
    EXPECT_EQ(StartStop->text(), "&Start");
}

TEST_F(MainViewTest, StartAndStopSwitchCaptionAndImage) {
    Create();
    const TdmDefault Images;
    // QIcon has no comparison operator, so both icons are drawn at 16 pixels and compared as
    // images.
    const auto Shows = [&Images](const QAction* Action, int Image) {
        return Action->icon().pixmap(16).toImage() == Images.Image(Image).pixmap(16).toImage();
    };
    auto* StartStop = Get<QAction>("acStartStop");
    EXPECT_EQ(StartStop->text(), "&Start");
    EXPECT_EQ(StartStop->toolTip(), "Start Operation");
    EXPECT_TRUE(Shows(StartStop, iiStart));
    ASSERT_TRUE(StartStop->isEnabled());

    // The same action starts and stops, so triggering it again further down ends the run.
    StartStop->trigger();
    ASSERT_TRUE(Form->Running());
    EXPECT_EQ(StartStop->text(), "&Stop");
    EXPECT_EQ(StartStop->toolTip(), "Stop Operation");
    EXPECT_TRUE(Shows(StartStop, iiStop));
    EXPECT_TRUE(StartStop->isEnabled());
    EXPECT_FALSE(Get<QComboBox>("cmbInterface")->isEnabled());
    EXPECT_FALSE(Get<QAction>("acBridging")->isEnabled());
    // The preselected adapter is not fixed, so its driver name is derived from the current index:
    // 0 is "mem0", otherwise "mem1". The handle is kept and used again after the stop.
    const THandle Adapter =
        Driver->FindAdapter(Get<QComboBox>("cmbInterface")->currentIndex() == 0 ? "mem0" : "mem1");
    EXPECT_EQ(Driver->AdapterMode(Adapter), AdapterModeIntercept);

    StartStop->trigger();
    EXPECT_FALSE(Form->Running());
    EXPECT_EQ(StartStop->text(), "&Start");
    EXPECT_TRUE(Shows(StartStop, iiStart));
    EXPECT_TRUE(Get<QComboBox>("cmbInterface")->isEnabled());
    EXPECT_TRUE(Get<QAction>("acBridging")->isEnabled());
    EXPECT_EQ(Driver->AdapterMode(Adapter), AdapterModeStop);
}

TEST_F(MainViewTest, PerSecondTickFeedsGraphListAndStatistics) {
    Create();
    Form->StartSimulation();
    ASSERT_TRUE(Form->Running());
    // These counters feed the graph and the timed list, while CountSent and CountLost below feed
    // the statistics. The amounts differ, 1500 against 2048, so a mix-up of the two would show.
    TickBytesIn += 1500;
    TickBytesOut += 200;
    // No frame crosses the memory driver here, so no engine thread counts
    // beside the test.
    CountSent(false, 2048);
    CountLost(false);
    CountLost(false);
    // Two losses with false and one with true make the 3 expected in the dropped row, which adds
    // up both values of the flag.
    CountLost(true);
    // Called by hand instead of waiting a second for it. It moves the byte counters into the list
    // and leaves TickBytesIn at 0, so the next tick would count only new bytes.
    Form->PerSecondTick();
    ASSERT_EQ(Form->TimedList().size(), 1u);
    EXPECT_EQ(Form->TimedList()[0].BytesIn, 1500);
    EXPECT_EQ(Form->TimedList()[0].BytesOut, 200);
    EXPECT_EQ(TickBytesIn.load(), 0u);
    // The graph shows bits per second by default.
    EXPECT_EQ(Form->Graph().Samples().Sample(skIn, 0), 1500u * 8);
    auto* Stats = Get<QTreeWidget>("ListViewStats");
    // 2048 bytes appear as 2.00 KB, so a KB is 1024 bytes in this list.
    EXPECT_EQ(Stats->topLevelItem(0)->text(1), "2.00 KB / 0");
    EXPECT_EQ(Stats->topLevelItem(1)->text(1), "3");
    Form->StopSimulation();
    EXPECT_EQ(Form->TimedList().size(), 1u) << "a stop keeps the last run's values";
}

TEST_F(MainViewTest, StatusPanelsFollowTheEngineAndTheCaptureBox) {
    Create();
    Form->ApplySettings(ssAll);
    EXPECT_EQ(ReadStatusPanelStates(false), TStatusPanelStates{});
    SelectRate("64 Kbps (single channel ISDN)");
    Get<QCheckBox>("cbEnableLoss")->click();
    Get<QCheckBox>("cbEnableCapture")->click();
    auto* Bar = Form->findChild<TStatusBar*>();
    ASSERT_NE(Bar, nullptr);
    // The window has to be shown so that the bar has its final size before its panels are located
    // and its picture is taken.
    Form->show();
    const QImage Picture = Bar->grab().toImage();
    // Looks at one pixel per panel, 4 pixels in from the left edge and halfway down, and compares
    // it with the exact orange.
    const auto PanelColour = [&](int Panel) {
        const QRect Rect = Bar->PanelRect(Panel);
        return Picture.pixelColor(Rect.left() + 4, Rect.center().y());
    };
    const QColor Orange(255, 165, 0);
    for (int Panel = 0; Panel < StatusDrawnPanels; ++Panel) {
        // Rate, loss and capture were changed above, and these are the panels expected to light
        // up. Comparing both ways also catches a panel that is orange without reason.
        const bool Active = Panel == 1 || Panel == 3 || Panel == CapturePanel;
        EXPECT_EQ(PanelColour(Panel) == Orange, Active) << StatusPanels[Panel].Text;
    }
}

TEST_F(MainViewTest, EngineErrorsArriveOnTheGuiThreadWithoutWaiting) {
    Create();
    std::thread Reporter(
        [] { ShowEngineError("Error occured in TNormalThread: Failed to set filter"); });
    // While the GUI thread waits here it handles no events. If ShowEngineError waited for the
    // message to be shown, this join would never return.
    Reporter.join();
    EXPECT_TRUE(Messages.Messages.empty()) << "shown later, on the GUI thread";
    // Delivers what the other thread queued; only now may the message appear.
    QCoreApplication::processEvents();
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Kind, mkError);
    EXPECT_EQ(Messages.Messages[0].Text, "Error occured in TNormalThread: Failed to set filter");
}

TEST_F(MainViewTest, GraphStepsAreLimitedToHalfAnHour) {
    Create();
    auto* Back = Get<QAction>("acGraphGoBack");
    auto* Forward = Get<QAction>("acGraphGoForward");
    EXPECT_TRUE(Back->isEnabled());
    EXPECT_FALSE(Forward->isEnabled());
    // Thirty steps have to arrive at exactly 1800 seconds, the half hour, so a step covers a
    // minute or more. The offset must stop at that limit and the action must switch itself off
    // there.
    for (int Step = 0; Step < 30; ++Step)
        Back->trigger();
    EXPECT_EQ(Form->Graph().HistoryOffset(), 1800);
    EXPECT_FALSE(Back->isEnabled());
    EXPECT_TRUE(Forward->isEnabled());
}

TEST_F(MainViewTest, ViewActionsShowAndHideTheirPanels) {
    Create();
    // isVisible() is false for every child of a window that is not shown, so the checks below need
    // this.
    Form->show();
    auto* Connections = Get<QAction>("acShowConnections");
    EXPECT_FALSE(Connections->isChecked());
    EXPECT_FALSE(Get<QWidget>("gbConnections")->isVisible());
    EXPECT_FALSE(Get<QAction>("acTerminateAll")->isEnabled());
    Connections->trigger();
    EXPECT_TRUE(Get<QWidget>("gbConnections")->isVisible());
    // The effect view is already on without having been triggered, so triggering its action once
    // switches it off.
    EXPECT_TRUE(Get<QAction>("acEffectView")->isChecked());
    EXPECT_TRUE(Get<QWidget>("pnEffectView")->isVisible());
    Get<QAction>("acEffectView")->trigger();
    EXPECT_FALSE(Get<QWidget>("pnEffectView")->isVisible());
    EXPECT_TRUE(Get<QAction>("acCheckForUpdates")->isEnabled());
}

} // namespace

namespace {

TEST_F(MainViewTest, CaptureWritesTheBeforeFileWhenEnabled) {
    Create();
    // LINKBENCH_RENDER_DIR comes from the build and must be a string literal, as QStringLiteral
    // accepts nothing else.
    const QString File = QDir(QStringLiteral(LINKBENCH_RENDER_DIR)).filePath("before.pcap");
    // Removes the file of an earlier run, so that finding it afterwards proves this run wrote it.
    QFile::remove(File);
    Get<QCheckBox>("cbEnableCapture")->click();
    Get<QLineEdit>("beCaptureBefore")->setText(File);
    Form->StartSimulation();
    ASSERT_TRUE(Form->Running());
    Form->StopSimulation();
    ASSERT_TRUE(QFile::exists(File));
    EXPECT_EQ(QFileInfo(File).size(), 24) << "a classic libpcap header and no frames";
    EXPECT_TRUE(Messages.Messages.empty());
}

// Qt takes a plain function pointer as message handler, so the lambda below cannot capture a local
// list and reaches this one through a function instead. The list lives as long as the program,
// which is why its user clears it first.
QStringList& QtWarnings() {
    static QStringList Warnings;
    return Warnings;
}

TEST_F(MainViewTest, TabOrderFollowsTheControls) {
    QtWarnings().clear();
    // The handler is in place only while the window is built, as that is when the tab order is
    // set. Messages that are not warnings are dropped during that time.
    const QtMessageHandler Previous =
        qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext&, const QString& Text) {
            if (Type == QtWarningMsg)
                QtWarnings().push_back(Text);
        });
    Create();
    qInstallMessageHandler(Previous);
    // A tab order set between widgets of different windows is lost, with a warning.
    EXPECT_TRUE(QtWarnings().isEmpty()) << QtWarnings().join(u'\n').toStdString();
    const char* const Corruption[] = {"cbCorruption",     "rbCorruptPercent",  "tbCorruption",
                                      "rbCorruptBitRate", "rbCorruptBitRatio", "leCorruptBerValue",
                                      "cmbCorruptBerUnit"};
    // Tab skips what takes no keyboard focus, such as labels and group boxes.
    const auto NextTabStop = [](QWidget* Widget) {
        // Moves on before testing, so a widget is never its own successor at the first step. The
        // focus chain is a ring, so starting from a widget that takes Tab the loop ends there at
        // the latest. Only the focus policy counts, so disabled controls are found too.
        do
            Widget = Widget->nextInFocusChain();
        while (!(Widget->focusPolicy() & Qt::TabFocus));
        return Widget;
    };
    // Compares each name with the next one, so the last name is only ever a successor: seven names
    // give six comparisons.
    for (size_t I = 0; I + 1 < std::size(Corruption); ++I)
        EXPECT_EQ(NextTabStop(Get<QWidget>(Corruption[I])), Get<QWidget>(Corruption[I + 1]))
            << Corruption[I];
}

} // namespace
