// Renders the main window to PNG files beside the test binary so that a
// person can look at the layout: the first start, and each tab sheet with
// its impairment switched on. Each picture must show every control inside
// the window and none squeezed below the size it needs, and the graph its
// traffic.
#include "engine/EngineState.h"
#include "monitor/Histogram.h"
#include "monitor/StatusBar.h"
#include "platform/MemoryDriver.h"
#include "tests/support/RenderCheck.h"
#include "tests/ui/FormHarness.h"
#include "ui/MainView.h"
#include "ui/ScenarioSheet.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QTabWidget>
#include <cmath>

namespace {

QString RenderPath(const QString& Name) {
    return QDir(QStringLiteral(LINKBENCH_RENDER_DIR)).filePath(Name + QStringLiteral(".png"));
}

QImage Save(QWidget& Window, const QString& Name) {
    QImage Picture = Window.grab().toImage();
    EXPECT_FALSE(Picture.isNull());
    EXPECT_TRUE(Picture.save(RenderPath(Name))) << RenderPath(Name).toStdString();
    ExpectControlsInside(Window, Name.toUtf8().constData());
    ExpectControlsWhole(Window, Name.toUtf8().constData());
    return Picture;
}

// A train through a tunnel: full speed, the outage, the way back.
TScenario ExampleScenario() {
    TScenario Scenario;
    Scenario.Loop = true;
    TScenarioStep Open;
    Open.DurationMs = 20000;
    Open.Rate = TScenarioRate{20000000, 5000000};
    Open.Latency = TLatencySettings{true, 100, lkRandom, 40, 80, 0.25};
    TScenarioStep Tunnel;
    Tunnel.DurationMs = 4000;
    Tunnel.Loss = TLossSettings{true, 1, 1, 0, imPercentage, 1000};
    TScenarioStep Back;
    Back.DurationMs = 6000;
    Back.Rate = TScenarioRate{2000000, 500000};
    Back.Loss = TLossSettings{false, 1, 1, 0, imPercentage, 1};
    Scenario.Steps = {Open, Tunnel, Back};
    return Scenario;
}

TEST(RenderTest, MainWindowToPng) {
    QLocale::setDefault(QLocale::c());
    TMessageRecorder Messages;
    ClearEngineState();
    TMemoryDriver Driver;
    TSimulatorForm Form(&Driver);
    Form.show();
    EXPECT_GE(Form.width(), 760);
    EXPECT_GE(Form.height(), 680);
    // A minute of made-up traffic so the graph has something to show.
    // Conditions changed every minute and a half.
    for (int Second = 0; Second < 300; ++Second) {
        Form.Graph().AddSample(static_cast<uint64_t>(40000 + 30000 * std::sin(Second / 9.0)),
                               static_cast<uint64_t>(20000 + 15000 * std::cos(Second / 13.0)));
        if (Second % 90 == 0)
            Form.Graph().AddMark();
    }
    // A scenario playing: its window, and its step in the status bar.
    Child<TScenarioSheet>(Form, "tsScenario")->SetScenario(ExampleScenario());
    auto* Scenario = Child<QDialog>(Form, "fmScenario");
    Scenario->show();
    Save(*Scenario, "Scenario");
    Scenario->hide();
    static_cast<TStatusBar*>(Form.statusBar())
        ->SetScenarioText(QStringLiteral("Step 2 of 3, 3.4 s left"));
    const QImage Window = Save(Form, "MainWindow");
    // The graph draws the traffic in its colours for incoming, outgoing and
    // the part common to both.
    const QRect Graph(Form.Graph().mapTo(&Form, QPoint(0, 0)), Form.Graph().size());
    for (const QColor& Colour : {QColor(255, 10, 10), QColor(128, 255, 0), QColor(255, 151, 40)})
        EXPECT_GT(CountColour(Window, Colour, Graph), 100) << Colour.name().toStdString();

    auto* Pages = Child<QTabWidget>(Form, "PageControl");
    const char* const Boxes[] = {nullptr,
                                 "cbEnableLatency",
                                 "cbEnableLoss",
                                 "cbEnableDuplication",
                                 "cbEnableReordering",
                                 "cbCorruption",
                                 "cbBlocking",
                                 "cbEnableCapture"};
    for (int Page = 1; Page < Pages->count(); ++Page) {
        Pages->setCurrentIndex(Page);
        Child<QCheckBox>(Form, Boxes[Page])->click();
        Save(*Pages, QStringLiteral("Tab%1").arg(Page));
    }
    // The random delay shows the most rows of any sheet.
    Pages->setCurrentIndex(1);
    Child<QButtonGroup>(Form, "rgDelaySettings")->button(1)->click();
    Save(*Pages, QStringLiteral("Tab1Random"));
    for (const TShownMessage& Message : Messages.Messages)
        ADD_FAILURE() << Message.Text.toStdString();
}

} // namespace
