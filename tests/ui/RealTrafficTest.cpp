// The window on the real driver inside a network namespace: a ping flood
// from the peer shows in the statistics and in the graph, and Stop gives the
// adapter back to the stack.
#include "engine/EngineAccess.h"
#include "monitor/Histogram.h"
#include "monitor/Statistics.h"
#include "platform/PacketDriver.h"
#include "tests/support/NetNs.h"
#include "tests/ui/FormHarness.h"
#include "ui/MainView.h"

#include <QComboBox>
#include <QTest>
#include <QTreeWidget>
#include <memory>

namespace {

const std::string HostV4 = "10.215.0.1";
const std::string PeerV4 = "10.215.0.2";

TEST(WindowRealTraffic, PingFloodShowsInStatisticsAndGraph) {
    LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
    QLocale::setDefault(QLocale::c());
    TMessageRecorder Messages;
    NetNs::TNamespace Host("lbwh"), Peer("lbwp");
    NetNs::TVeth Veth(Host, Peer);
    Host.Exec("ip addr add " + HostV4 + "/24 dev " + Veth.NameA);
    Peer.Exec("ip addr add " + PeerV4 + "/24 dev " + Veth.NameB);
    // The driver and every engine thread are made inside the host namespace.
    NetNs::TEnter Inside(Host);
    qputenv("LINKBENCH_DRIVER", "linux");
    const std::unique_ptr<TPacketDriver> Driver = OpenFilterDriver();
    ASSERT_TRUE(Driver->IsDriverLoaded());
    {
        TSimulatorForm Form(Driver.get());
        auto* Interfaces = Child<QComboBox>(Form, "cmbInterface");
        const int Index = Interfaces->findText(QString::fromStdString(Veth.NameA));
        ASSERT_GE(Index, 0);
        Interfaces->setCurrentIndex(Index);
        Form.StartSimulation();
        ASSERT_TRUE(Form.Running());

        // The read thread takes the adapter over after the start returns: wait
        // until a ping has gone through it.
        for (int Try = 0; Try < 50 && CopyEngineSnapshot().SentBytesIn == 0; ++Try)
            Peer.Try("ping -c 1 -W 1 " + HostV4 + " >/dev/null");
        ASSERT_GT(CopyEngineSnapshot().SentBytesIn, 0u);
        ASSERT_EQ(Peer.Try("ping -f -c 300 -W 1 " + HostV4 + " >/dev/null"), 0);
        // Two ticks of the window's own timer.
        QTest::qWait(2300);
        ASSERT_GE(Form.TimedList().size(), 1u);
        int64_t In = 0, Out = 0;
        for (const TTimedData& Second : Form.TimedList()) {
            In += Second.BytesIn;
            Out += Second.BytesOut;
        }
        EXPECT_GT(In, 300 * 98);
        EXPECT_GT(Out, 300 * 98);
        uint64_t Graphed = 0;
        for (int I = 0; I < static_cast<int>(Form.TimedList().size()); ++I)
            Graphed += Form.Graph().Samples().Sample(skIn, I);
        EXPECT_EQ(Graphed, static_cast<uint64_t>(In) * 8);
        const QString Bytes = Child<QTreeWidget>(Form, "ListViewStats")->topLevelItem(0)->text(1);
        EXPECT_NE(Bytes, "0 / 0");

        Form.StopSimulation();
        EXPECT_FALSE(Form.Running());
        EXPECT_EQ(Peer.Try("ping -c 1 -W 5 " + HostV4 + " >/dev/null"), 0)
            << "the adapter works without the program";
    }
    qunsetenv("LINKBENCH_DRIVER");
    for (const TShownMessage& Message : Messages.Messages)
        ADD_FAILURE() << Message.Text.toStdString();
}

} // namespace
