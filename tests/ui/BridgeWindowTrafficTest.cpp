// The bridge as a user sets it up, on the real driver: three namespaces,
// "side A" — "middle" — "side B", joined by two veth pairs. The window runs
// in the middle; its two veth ends are chosen in the bridging dialog, and
// after Start a ping crosses from one side to the other. Before the start
// and after the stop nothing joins the sides.
#include "engine/TuningValues.h"
#include "platform/PacketDriver.h"
#include "tests/support/NetNs.h"
#include "tests/ui/FormHarness.h"
#include "tests/ui/ModalDialog.h"
#include "ui/Bridging.h"
#include "ui/MainView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

const std::string SideAV4 = "10.219.0.1";
const std::string SideBV4 = "10.219.0.2";
const std::string MiddleOnA = "10.219.0.3";
const std::string MiddleOnB = "10.220.0.3";

void ChooseAdapter(const QWidget& Dialog, const char* Combo, const std::string& Name) {
    auto* List = Child<QComboBox>(Dialog, Combo);
    const int Index = List->findText(QString::fromStdString(Name));
    ASSERT_GE(Index, 0) << Name;
    List->setCurrentIndex(Index);
}

// Pings until one answer comes back: the bridge threads take the adapters
// over after the start returns.
bool PingGetsThrough(const NetNs::TNamespace& From, const std::string& To) {
    for (int Try = 0; Try < 20; ++Try)
        if (From.Try("ping -c 1 -W 1 " + To + " >/dev/null") == 0)
            return true;
    return false;
}

TEST(BridgeWindowTraffic, ABridgeChosenInTheDialogCarriesAPingAfterStart) {
    LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
    QLocale::setDefault(QLocale::c());
    ResetTuningValues();
    ClearEngineState();
    TMessageRecorder Messages;
    NetNs::TNamespace SideA("lbda"), Middle("lbdm"), SideB("lbdb");
    NetNs::TVeth LinkA(SideA, Middle, "lda"), LinkB(Middle, SideB, "ldb");
    const std::string& MiddleA = LinkA.NameB;
    const std::string& MiddleB = LinkB.NameA;
    SideA.Exec("ip addr add " + SideAV4 + "/24 dev " + LinkA.NameA);
    SideB.Exec("ip addr add " + SideBV4 + "/24 dev " + LinkB.NameB);
    Middle.Exec("ip addr add " + MiddleOnA + "/24 dev " + MiddleA);
    Middle.Exec("ip addr add " + MiddleOnB + "/24 dev " + MiddleB);
    // The driver, the window and every engine thread live in the middle.
    NetNs::TEnter Inside(Middle);
    qputenv("LINKBENCH_DRIVER", "linux");
    const std::unique_ptr<TPacketDriver> Driver = OpenFilterDriver();
    ASSERT_TRUE(Driver->IsDriverLoaded());
    {
        TSimulatorForm Form(Driver.get());
        auto* Interfaces = Child<QComboBox>(Form, "cmbInterface");
        const int Selected = Interfaces->findText(QString::fromStdString(MiddleA));
        ASSERT_GE(Selected, 0);
        Interfaces->setCurrentIndex(Selected);
        EXPECT_NE(SideA.Try("ping -c 1 -W 1 " + SideBV4 + " >/dev/null"), 0)
            << "the sides are apart before the bridge";

        TWhenModal<TfmBridging> Bridging([&](TfmBridging& Dialog) {
            ChooseAdapter(Dialog, "cmbAdapterA", MiddleA);
            ChooseAdapter(Dialog, "cmbAdapterB", MiddleB);
            auto* Enable = Child<QCheckBox>(Dialog, "cbEnableBridge");
            if (!Enable->isChecked())
                QTest::mouseClick(Enable, Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(Dialog, "btOK"), Qt::LeftButton);
        });
        auto* Action = Child<QAction>(Form, "acBridging");
        ASSERT_TRUE(Action->isEnabled());
        Action->trigger();
        ASSERT_TRUE(Bridging.Opened());
        EXPECT_TRUE(Form.Bridge().Enabled);
        EXPECT_EQ(Form.Bridge().AdapterA, MiddleA);
        EXPECT_EQ(Form.Bridge().AdapterB, MiddleB);

        Form.StartSimulation();
        ASSERT_TRUE(Form.Running());
        EXPECT_FALSE(Action->isEnabled()) << "no bridge changes while running";
        EXPECT_TRUE(PingGetsThrough(SideA, SideBV4));
        EXPECT_EQ(SideB.Try("ping -c 3 -i 0.2 -W 2 " + SideAV4 + " >/dev/null"), 0);

        Form.StopSimulation();
        EXPECT_NE(SideA.Try("ping -c 1 -W 1 " + SideBV4 + " >/dev/null"), 0)
            << "nothing bridges after the stop";
    }
    qunsetenv("LINKBENCH_DRIVER");
    for (const TShownMessage& Message : Messages.Messages)
        ADD_FAILURE() << Message.Text.toStdString();
}

} // namespace
