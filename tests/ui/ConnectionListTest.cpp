// The window's connection list against real TCP connections between two
// network namespaces: the window lives in "Host", the far ends listen in
// "Peer". Refreshes are called directly, so nothing waits for the timer.
#include "platform/MemoryDriver.h"
#include "tests/support/NetNs.h"
#include "tests/support/TcpPairs.h"
#include "tests/ui/FormHarness.h"
#include "ui/MainView.h"

#include <QAction>
#include <QTreeWidget>
#include <cerrno>
#include <memory>
#include <sys/socket.h>

namespace {

// Runs the connection list against live sockets and checks its rows, its selection and its two
// terminate commands. Each test opens connections with Connect, calls RefreshConnections by hand
// and reads the tree widget, while the server ends of the sockets tell whether a connection was
// really cut. SetUp must address the network before listening and enter Host before it creates the
// form. Messages recorded along the way become test failures in TearDown.
const std::string HostV4 = "10.217.0.1", PeerV4 = "10.217.0.2";

class ConnectionList : public testing::Test {
protected:
    void SetUp() override {
        LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
        Host = std::make_unique<NetNs::TNamespace>("lbuh");
        Peer = std::make_unique<NetNs::TNamespace>("lbup");
        Veth = std::make_unique<NetNs::TVeth>(*Host, *Peer);
        Host->Exec("ip addr add " + HostV4 + "/24 dev " + Veth->NameA);
        Peer->Exec("ip addr add " + PeerV4 + "/24 dev " + Veth->NameB);
        // A socket can only listen on an address its namespace already has, so this follows the
        // address set-up above.
        Listener = std::make_unique<NetNs::TTcpListener>(Peer.get(), PeerV4);
        // Entered before the form exists, so that the form is created and refreshed inside Host
        // and sees that namespace's connections.
        Inside = std::make_unique<NetNs::TEnter>(*Host);
        Form = std::make_unique<TSimulatorForm>(&Driver);
        List = Child<QTreeWidget>(*Form, "lvConnections");
        Show = Child<QAction>(*Form, "acShowConnections");
        // Triggering toggles the action, so a checked one must be left alone or the list would be
        // switched off.
        if (!Show->isChecked())
            Show->trigger();
    }

    // The form goes while the thread is still inside Host. Reading the messages last also catches
    // those shown while the form is closing.
    void TearDown() override {
        Form.reset();
        Inside.reset();
        for (const TShownMessage& Message : Messages.Messages)
            ADD_FAILURE() << Message.Text.toStdString();
    }

    NetNs::TTcpPair Connect() { return NetNs::Connect(Host.get(), *Listener, PeerV4); }

    // The row showing the connection from this client port, or null.
    QTreeWidgetItem* RowOf(const NetNs::TTcpPair& Pair) const {
        const QString Local =
            QString::fromStdString(HostV4) + " : " + QString::number(Pair.ClientPort);
        for (int Row = 0; Row < List->topLevelItemCount(); ++Row)
            if (List->topLevelItem(Row)->text(1) == Local)
                return List->topLevelItem(Row);
        return nullptr;
    }

    TMessageRecorder Messages;
    std::unique_ptr<NetNs::TNamespace> Host, Peer;
    std::unique_ptr<NetNs::TVeth> Veth;
    std::unique_ptr<NetNs::TTcpListener> Listener;
    std::unique_ptr<NetNs::TEnter> Inside;
    // Declared before Form, which keeps working with its address, so it is destroyed after it.
    TMemoryDriver Driver;
    std::unique_ptr<TSimulatorForm> Form;
    // List and Show belong to Form and dangle once TearDown has reset it.
    QTreeWidget* List = nullptr;
    QAction* Show = nullptr;
};

// A reset, not an orderly close (which reads as 0).
bool SeesReset(const NetNs::TTcpPair& Pair) {
    return NetNs::ReadOutcome(Pair.Server.Get()) == -ECONNRESET;
}

// An idle live connection has nothing to read, so the non-blocking recv fails with EAGAIN. An
// orderly close returns 0 and a reset fails with another errno, and both give false. Waiting data
// would give false too, so the tests send nothing.
bool StillOpen(const NetNs::TTcpPair& Pair) {
    char Byte;
    return recv(Pair.Server.Get(), &Byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

TEST_F(ConnectionList, RowsShowTheColumnsTexts) {
    const NetNs::TTcpPair Pair = Connect();
    Form->RefreshConnections();
    // The listener is in Peer, so Host has just this one connection to show.
    ASSERT_EQ(List->topLevelItemCount(), 1);
    const QTreeWidgetItem* Row = List->topLevelItem(0);
    EXPECT_EQ(Row->text(0), "TCP");
    EXPECT_EQ(Row->text(1),
              QString::fromStdString(HostV4) + " : " + QString::number(Pair.ClientPort));
    EXPECT_EQ(Row->text(2),
              QString::fromStdString(PeerV4) + " : " + QString::number(Listener->Port()));
    EXPECT_EQ(Row->text(3), "ESTABLISHED");
    const QTreeWidgetItem* Header = List->headerItem();
    EXPECT_EQ(Header->text(0), "Protocol");
    EXPECT_EQ(Header->text(1), "Local Address");
    EXPECT_EQ(Header->text(2), "Remote Address");
    EXPECT_EQ(Header->text(3), "State");
}

TEST_F(ConnectionList, RowsKeepTheirPlaceAndSelectionWhileTerminatedOnesGo) {
    const NetNs::TTcpPair A = Connect(), B = Connect();
    Form->RefreshConnections();
    ASSERT_EQ(List->topLevelItemCount(), 2);
    // The pointer is kept to prove later that a refresh updates the list in place and does not
    // rebuild it.
    QTreeWidgetItem* RowB = RowOf(B);
    ASSERT_NE(RowB, nullptr);
    RowB->setSelected(true);

    const NetNs::TTcpPair C = Connect();
    Form->RefreshConnections();
    ASSERT_EQ(List->topLevelItemCount(), 3);
    EXPECT_EQ(RowOf(B), RowB) << "the same row, not a new one";
    EXPECT_TRUE(RowB->isSelected());
    EXPECT_EQ(List->topLevelItem(2), RowOf(C)) << "new connections come last";

    // Takes B out of the selection, so that the command has A alone to act on.
    List->clearSelection();
    RowOf(A)->setSelected(true);
    Child<QAction>(*Form, "acTerminateConnection")->trigger();
    EXPECT_TRUE(SeesReset(A));
    EXPECT_TRUE(StillOpen(B));
    EXPECT_TRUE(StillOpen(C));
    EXPECT_NE(RowOf(A), nullptr) << "rows go at the next refresh";

    RowB->setSelected(true);
    Form->RefreshConnections();
    EXPECT_EQ(RowOf(A), nullptr);
    ASSERT_EQ(List->topLevelItemCount(), 2);
    // C was added last, so whichever of A and B came first, B leads once A is gone.
    EXPECT_EQ(List->topLevelItem(0), RowB);
    EXPECT_TRUE(RowB->isSelected());
    // A was selected when it was terminated; its selection must vanish with its row and not pass
    // to a neighbour.
    EXPECT_EQ(List->selectedItems().size(), 1);
}

TEST_F(ConnectionList, TerminateAllCutsEveryConnection) {
    const NetNs::TTcpPair A = Connect(), B = Connect();
    Form->RefreshConnections();
    QAction* All = Child<QAction>(*Form, "acTerminateAll");
    ASSERT_TRUE(All->isEnabled());
    All->trigger();
    EXPECT_TRUE(SeesReset(A));
    EXPECT_TRUE(SeesReset(B));
    // The rows leave with this refresh, and the command is disabled again because nothing is left
    // to cut.
    Form->RefreshConnections();
    EXPECT_EQ(List->topLevelItemCount(), 0);
    EXPECT_FALSE(All->isEnabled());
}

TEST_F(ConnectionList, StaysEmptyWhileDisplayConnectionsIsUnchecked) {
    // Stays in scope to the end, so an empty list below comes from the setting and not from a
    // closed connection.
    const NetNs::TTcpPair A = Connect();
    Form->RefreshConnections();
    ASSERT_EQ(List->topLevelItemCount(), 1);
    // Unchecking empties the list at once, without waiting for a refresh.
    Show->trigger();
    EXPECT_EQ(List->topLevelItemCount(), 0);
    Form->RefreshConnections();
    EXPECT_EQ(List->topLevelItemCount(), 0);
}

} // namespace
