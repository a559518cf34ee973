// The adapter list follows the system, on the real driver inside a network
// namespace: a veth added while the window runs appears in the selector and
// in an open bridging dialog, one deleted goes, the chosen adapter stays
// chosen while it exists, and deleting the adapter being simulated on stops
// the simulation with a message that names it.
#include "platform/PacketDriver.h"
#include "tests/support/NetNs.h"
#include "tests/ui/FormHarness.h"
#include "tests/ui/ModalDialog.h"
#include "ui/Bridging.h"
#include "ui/MainView.h"

#include <QAction>
#include <QComboBox>
#include <QTest>
#include <memory>

namespace {

// findText matches the whole text and its letter case by default, so a name that is only part of
// another does not count as listed.
bool Lists(const QComboBox& Combo, const std::string& Name) {
    return Combo.findText(QString::fromStdString(Name)) >= 0;
}

// qWaitFor runs the event loop while it polls, which lets the window update its list in the
// meantime. It returns as soon as the state is reached and gives up after five seconds; Listed
// says whether to wait for the name to come or to go.
bool ListedWithin(const QComboBox& Combo, const std::string& Name, bool Listed) {
    return QTest::qWaitFor([&] { return Lists(Combo, Name) == Listed; }, 5000);
}

class AdapterWatch : public ::testing::Test {
protected:
    void SetUp() override {
        LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
        QLocale::setDefault(QLocale::c());
        ClearEngineState();
        Host = std::make_unique<NetNs::TNamespace>("lbah");
        Peer = std::make_unique<NetNs::TNamespace>("lbap");
        First = std::make_unique<NetNs::TVeth>(*Host, *Peer, "laf");
        // The driver, the window and its watch are made inside the host
        // namespace, so they see its links only.
        Inside = std::make_unique<NetNs::TEnter>(*Host);
        // Must be set before the driver is opened. TearDown removes it again so that later tests
        // in the process do not inherit it.
        qputenv("LINKBENCH_DRIVER", "linux");
        Driver = OpenFilterDriver();
        ASSERT_TRUE(Driver->IsDriverLoaded());
        Form = std::make_unique<TSimulatorForm>(Driver.get());
        Interfaces = Child<QComboBox>(*Form, "cmbInterface");
    }
    // Undoes SetUp in reverse: the form goes before the driver it points to, and both go while the
    // thread is still inside the host namespace. It also runs when SetUp stopped early, where
    // resetting an empty pointer does nothing.
    void TearDown() override {
        Form.reset();
        Driver.reset();
        qunsetenv("LINKBENCH_DRIVER");
        Inside.reset();
    }
    void Select(const std::string& Name) {
        const int Index = Interfaces->findText(QString::fromStdString(Name));
        ASSERT_GE(Index, 0) << Name;
        Interfaces->setCurrentIndex(Index);
    }

    TMessageRecorder Messages;
    // Declared before the veth pair that is built from them, so the pair is destroyed first.
    std::unique_ptr<NetNs::TNamespace> Host, Peer;
    std::unique_ptr<NetNs::TVeth> First;
    std::unique_ptr<NetNs::TEnter> Inside;
    std::unique_ptr<TPacketDriver> Driver;
    std::unique_ptr<TSimulatorForm> Form;
    // Owned by the form, so it dangles once TearDown has reset Form.
    QComboBox* Interfaces = nullptr;
};

TEST_F(AdapterWatch, AddedAndDeletedAdaptersComeAndGoKeepingTheChoice) {
    ASSERT_TRUE(Lists(*Interfaces, First->NameA));
    Select(First->NameA);
    const std::string A = NetNs::UniqueName("law"), B = NetNs::UniqueName("lax");
    // Both ends are created in the host namespace, unlike those of First, so both names have to
    // appear in the selector.
    Host->Exec("ip link add " + A + " type veth peer name " + B);
    EXPECT_TRUE(ListedWithin(*Interfaces, A, true)) << "an added adapter appears";
    EXPECT_TRUE(ListedWithin(*Interfaces, B, true));
    EXPECT_EQ(Interfaces->currentText().toStdString(), First->NameA) << "the choice stays";

    Select(A);
    Host->Exec("ip link del " + A);
    EXPECT_TRUE(ListedWithin(*Interfaces, A, false)) << "a deleted adapter goes";
    // Needs no wait of its own: deleting one end of a veth pair removes the other with it, so the
    // list that lost A must have lost B too.
    EXPECT_FALSE(Lists(*Interfaces, B)) << "with its peer";
    EXPECT_GE(Interfaces->currentIndex(), 0) << "another adapter is chosen";
    EXPECT_TRUE(Child<QAction>(*Form, "acStartStop")->isEnabled());
    for (const TShownMessage& Message : Messages.Messages)
        ADD_FAILURE() << Message.Text.toStdString();
}

TEST_F(AdapterWatch, AnOpenBridgingDialogFollowsTooKeepingItsChoices) {
    const std::string A = NetNs::UniqueName("lbw"), B = NetNs::UniqueName("lbx");
    // The handler only records what it saw, and the checks follow once the dialog has closed. All
    // three start as false, so a step that was not reached counts as a failure.
    bool Appeared = false, Kept = false, Gone = false;
    TWhenModal<TfmBridging> Bridging([&](TfmBridging& Dialog) {
        auto* ListA = Child<QComboBox>(Dialog, "cmbAdapterA");
        ListA->setCurrentIndex(ListA->findText(QString::fromStdString(First->NameA)));
        Host->Exec("ip link add " + A + " type veth peer name " + B);
        Appeared = ListedWithin(*ListA, A, true);
        Kept = ListA->currentText().toStdString() == First->NameA;
        Host->Exec("ip link del " + A);
        Gone = ListedWithin(*ListA, A, false);
        // Closes the dialog without accepting anything, which lets the trigger below return.
        Dialog.reject();
    });
    Child<QAction>(*Form, "acBridging")->trigger();
    ASSERT_TRUE(Bridging.Opened());
    EXPECT_TRUE(Appeared);
    EXPECT_TRUE(Kept);
    EXPECT_TRUE(Gone);
}

TEST_F(AdapterWatch, DeletingTheSimulatedAdapterStopsAndSaysSo) {
    Select(First->NameA);
    Form->StartSimulation();
    ASSERT_TRUE(Form->Running());
    Host->Exec("ip link del " + First->NameA);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->Running(); }, 5000));
    EXPECT_FALSE(Lists(*Interfaces, First->NameA));
    // Guards the calls to front() below. Only the first message is checked, so further ones would
    // not fail the test.
    ASSERT_FALSE(Messages.Messages.empty());
    EXPECT_EQ(Messages.Messages.front().Kind, mkError);
    EXPECT_EQ(Messages.Messages.front().Text.toStdString(),
              "The adapter \"" + First->NameA +
                  "\" is no longer present. The simulation has stopped.");
}

} // namespace
