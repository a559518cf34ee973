// The effect chart fed by a real run: the window on the real driver inside a
// network namespace, latency, loss and duplication on, pings from the peer.
// The picture is saved beside the test binary for a person to look at.
#include "monitor/EffectChart.h"
#include "platform/PacketDriver.h"
#include "tests/support/NetNs.h"
#include "tests/ui/FormHarness.h"
#include "ui/MainView.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <memory>

namespace {

const std::string HostV4 = "10.218.0.1";
const std::string PeerV4 = "10.218.0.2";

// Drives the window's own controls, so the settings go the way a user's would. The packet loss
// slider counts tenths of a percent, so 100 drops about 10 percent, or some 60 of the 600 pings
// sent below.
void SwitchOnImpairments(TSimulatorForm& Form) {
    Child<QCheckBox>(Form, "cbEnableLatency")->setChecked(true);
    Child<QButtonGroup>(Form, "rgDelaySettings")->button(1)->click();
    Child<QSpinBox>(Form, "udDelayFrom")->setValue(10);
    Child<QSpinBox>(Form, "udDelayTo")->setValue(150);
    Child<QCheckBox>(Form, "cbEnableLoss")->setChecked(true);
    Child<QSlider>(Form, "tbPacketLoss")->setValue(100);
    Child<QCheckBox>(Form, "cbEnableDuplication")->setChecked(true);
    Child<QSlider>(Form, "tbDuplication")->setValue(150);
}

// Columns of a row's plot area with any lit pixel.
int LitColumns(const QImage& Image, const QRect& Plot) {
    int Lit = 0;
    // QRect's right and bottom are the last coordinates inside the rectangle, hence the inclusive
    // bounds.
    for (int X = Plot.left(); X <= Plot.right(); ++X) {
        bool Any = false;
        // The scan of a column ends at its first pixel that is not black, so a column counts once
        // however much is drawn in it.
        for (int Y = Plot.top(); Y <= Plot.bottom() && !Any; ++Y)
            Any = Image.pixelColor(X, Y) != Qt::black;
        Lit += Any;
    }
    return Lit;
}

TEST(EffectChartRealTraffic, PingsShowDelaysLossesAndDuplicates) {
    LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
    // Installed before the window exists, so messages shown while it is built are recorded too.
    TMessageRecorder Messages;
    NetNs::TNamespace Host("lbeh"), Peer("lbep");
    NetNs::TVeth Veth(Host, Peer);
    Host.Exec("ip addr add " + HostV4 + "/24 dev " + Veth.NameA);
    Peer.Exec("ip addr add " + PeerV4 + "/24 dev " + Veth.NameB);
    // Entered before the driver is opened and the window built, because a Linux socket belongs to
    // the network namespace its thread is in when it is created.
    NetNs::TEnter Inside(Host);
    qputenv("LINKBENCH_DRIVER", "linux");
    const std::unique_ptr<TPacketDriver> Driver = OpenFilterDriver();
    ASSERT_TRUE(Driver->IsDriverLoaded());
    {
        // The form lives in an inner block: it is gone before the driver it points to, and before
        // the messages are checked at the end.
        TSimulatorForm Form(Driver.get());
        Form.resize(900, 760);
        Form.show();
        // Triggering a checkable action toggles it, so a chart that is already on must be left
        // alone.
        if (!Child<QAction>(Form, "acEffectView")->isChecked())
            Child<QAction>(Form, "acEffectView")->trigger();
        auto* Interfaces = Child<QComboBox>(Form, "cmbInterface");
        // findText gives -1 for an interface that is not listed, and the next check stops the test
        // there.
        Interfaces->setCurrentIndex(Interfaces->findText(QString::fromStdString(Veth.NameA)));
        ASSERT_GE(Interfaces->currentIndex(), 0);
        SwitchOnImpairments(Form);
        Form.StartSimulation();
        ASSERT_TRUE(Form.Running());
        // 600 requests 5 ms apart take about 3 s.
        Peer.Try("ping -q -i 0.005 -c 600 -W 1 " + HostV4 + " >/dev/null");
        // A tick of the window's own timer repaints the chart.
        QTest::qWait(1300);
        Form.StopSimulation();

        TEffectChart& Chart = Form.EffectChart();
        ASSERT_TRUE(Chart.isVisible());
        const QImage Image = Chart.grab().toImage();
        const QString FileName = QStringLiteral(LINKBENCH_RENDER_DIR "/effect_chart_real.png");
        EXPECT_TRUE(Image.save(FileName)) << FileName.toStdString();
        // The bounds are loose because the impairments are random: many columns for latency, only
        // a few for loss and duplication.
        EXPECT_GT(LitColumns(Image, Chart.RowRect(0)), 100) << "latency";
        EXPECT_GT(LitColumns(Image, Chart.RowRect(1)), 5) << "loss";
        EXPECT_GT(LitColumns(Image, Chart.RowRect(2)), 5) << "duplication";
        // Rows of effects left off must be black throughout, so anything else drawn inside a row's
        // rectangle would fail here too.
        EXPECT_EQ(LitColumns(Image, Chart.RowRect(3)), 0) << "reordering is off";
        EXPECT_EQ(LitColumns(Image, Chart.RowRect(4)), 0) << "corruption is off";
    }
    qunsetenv("LINKBENCH_DRIVER");
    for (const TShownMessage& Message : Messages.Messages)
        ADD_FAILURE() << Message.Text.toStdString();
}

} // namespace
