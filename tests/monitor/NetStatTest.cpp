// The connection list's data against real TCP connections between two
// network namespaces joined by a veth pair. The list is read inside "Host";
// the connections' far ends listen in "Peer".
#include "monitor/NetStat.h"

#include "tests/support/NetNs.h"
#include "tests/support/TcpPairs.h"

#include <QString>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <ostream>

namespace {

// In each family both ends share one prefix, so they reach each other over the veth pair without
// further routes.
const std::string HostV4 = "10.216.0.1", PeerV4 = "10.216.0.2";
const std::string HostV6 = "fd00:216::1", PeerV6 = "fd00:216::2";

// Builds a fresh pair of namespaces for each test, so no connection from an earlier test can
// appear in the list.
class NetStatTest : public testing::Test {
protected:
    void SetUp() override {
        LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
        Host = std::make_unique<NetNs::TNamespace>("lbch");
        Peer = std::make_unique<NetNs::TNamespace>("lbcp");
        Veth = std::make_unique<NetNs::TVeth>(*Host, *Peer);
        Host->Exec("ip addr add " + HostV4 + "/24 dev " + Veth->NameA);
        // Without nodad the address would stay tentative while the kernel looks for duplicates,
        // and connections made right away could fail.
        Host->Exec("ip addr add " + HostV6 + "/64 nodad dev " + Veth->NameA);
        Peer->Exec("ip addr add " + PeerV4 + "/24 dev " + Veth->NameB);
        Peer->Exec("ip addr add " + PeerV6 + "/64 nodad dev " + Veth->NameB);
        // The thread enters Host before the list is created, because a socket belongs to the
        // namespace in which it was opened.
        Inside = std::make_unique<NetNs::TEnter>(*Host);
        Connections = std::make_unique<TNetStat>();
    }

    // Undoes the set-up in reverse: the list goes while the thread is still inside Host, and the
    // thread leaves before the namespaces are destroyed. Both pointers may be null if SetUp
    // stopped early, which reset accepts.
    void TearDown() override {
        Connections.reset();
        Inside.reset();
    }

    // The listed entry whose local port is Port, or null.
    const TNetStatEntry* Find(uint16_t Port) {
        // Reads the list anew on every call, so a pointer returned earlier must not be used after
        // the next Find or Reload.
        Connections->Reload();
        // Entries keep the port in network byte order, so Port is converted before the comparison.
        for (const TNetStatEntry& Entry : *Connections)
            if (Entry.LocalPort == htons(Port))
                return &Entry;
        return nullptr;
    }

    // Members are destroyed from the last to the first, so the veth pair goes before the two
    // namespaces it joins.
    std::unique_ptr<NetNs::TNamespace> Host, Peer;
    std::unique_ptr<NetNs::TVeth> Veth;
    std::unique_ptr<NetNs::TEnter> Inside;
    std::unique_ptr<TNetStat> Connections;
};

struct TListedCase {
    const char* Name;
    std::string Listen;
    // Where the client connects to, as the client's socket sees it.
    std::string Dial;
    // The addresses as the list should print them, which for a mapped address differ from what was
    // dialled.
    std::string Local;
    std::string Remote;
    bool IPv6;
};

void PrintTo(const TListedCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// Adds a parameter to the existing fixture, which itself stays usable with TEST_F.
class NetStatListed : public NetStatTest, public testing::WithParamInterface<TListedCase> {};

TEST_P(NetStatListed, ShowsTheConnectionWithItsTexts) {
    const TListedCase& Case = GetParam();
    const NetNs::TTcpListener Listener(Peer.get(), Case.Listen);
    const NetNs::TTcpPair Pair = NetNs::Connect(Host.get(), Listener, Case.Dial);
    // The client's own port picks out the connection, since the remote address and port are shared
    // by all clients of a listener.
    const TNetStatEntry* Entry = Find(Pair.ClientPort);
    ASSERT_NE(Entry, nullptr);
    const QString Port = QString::number(Pair.ClientPort);
    EXPECT_EQ(Entry->ProtocolText(), "TCP");
    EXPECT_EQ(Entry->LocalText(), QString::fromStdString(Case.Local) + " : " + Port);
    EXPECT_EQ(Entry->RemoteText(),
              QString::fromStdString(Case.Remote) + " : " + QString::number(Listener.Port()));
    EXPECT_EQ(Entry->StateText(), "ESTABLISHED");
    EXPECT_EQ(Entry->IsIPv6(), Case.IPv6);
}

// In the third case an IPv6 socket reaches an IPv4 address through the ::ffff: form. The traffic
// is IPv4, so the entry must show plain IPv4 addresses and not count as IPv6.
INSTANTIATE_TEST_SUITE_P(Families, NetStatListed,
                         testing::Values(TListedCase{"IPv4", PeerV4, PeerV4, HostV4, PeerV4, false},
                                         TListedCase{"IPv6", PeerV6, PeerV6, HostV6, PeerV6, true},
                                         TListedCase{"DualStackClientOverIPv4", PeerV4,
                                                     "::ffff:" + PeerV4, HostV4, PeerV4, false}),
                         [](const testing::TestParamInfo<TListedCase>& Info) {
                             return Info.param.Name;
                         });

TEST_F(NetStatTest, LoopbackAndListeningSocketsAreLeftOut) {
    // A null namespace leaves the socket where the thread already is, which is Host.
    const NetNs::TTcpListener V4(nullptr, "127.0.0.1");
    const NetNs::TTcpListener V6(nullptr, "::1");
    const NetNs::TTcpPair OverV4 = NetNs::Connect(nullptr, V4, "127.0.0.1");
    const NetNs::TTcpPair OverV6 = NetNs::Connect(nullptr, V6, "::1");
    // A connection from a local address to itself is not loopback.
    const NetNs::TTcpListener Own(nullptr, HostV4);
    const NetNs::TTcpPair ToSelf = NetNs::Connect(nullptr, Own, HostV4);
    Connections->Reload();
    // Both sockets of this connection live in Host, so it appears once from each end. The two
    // loopback connections and the three listeners add nothing.
    EXPECT_EQ(Connections->Count(), 2u) << "both ends of the connection to the own address";
    for (const TNetStatEntry& Entry : *Connections) {
        // Compares just the leading address, as the text goes on with a port that differs between
        // the two ends.
        EXPECT_EQ(Entry.LocalText().left(HostV4.size()), QString::fromStdString(HostV4));
        EXPECT_EQ(Entry.RemoteText().left(HostV4.size()), QString::fromStdString(HostV4));
    }
}

struct TTerminateCase {
    const char* Name;
    std::string Address;
};

void PrintTo(const TTerminateCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class NetStatTerminate : public NetStatTest, public testing::WithParamInterface<TTerminateCase> {};

TEST_P(NetStatTerminate, PeerSeesTheResetAndTheConnectionGoes) {
    const NetNs::TTcpListener Listener(Peer.get(), GetParam().Address);
    const NetNs::TTcpPair Cut = NetNs::Connect(Host.get(), Listener, GetParam().Address);
    // A second connection to the same listener differs from the first in its client port alone. It
    // must survive, which shows that Terminate matches the whole connection and not just the
    // remote side.
    const NetNs::TTcpPair Kept = NetNs::Connect(Host.get(), Listener, GetParam().Address);
    const TNetStatEntry* Entry = Find(Cut.ClientPort);
    ASSERT_NE(Entry, nullptr);
    Entry->Terminate();
    // A reset, not an orderly close: the far end must learn that the
    // connection was cut, not that its peer finished.
    EXPECT_EQ(NetNs::ReadOutcome(Cut.Server.Get()), -ECONNRESET);
    // Find reloads the list, so Entry is stale from here on.
    EXPECT_EQ(Find(Cut.ClientPort), nullptr);
    EXPECT_NE(Find(Kept.ClientPort), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Families, NetStatTerminate,
                         testing::Values(TTerminateCase{"IPv4", PeerV4},
                                         TTerminateCase{"IPv6", PeerV6}),
                         [](const testing::TestParamInfo<TTerminateCase>& Info) {
                             return Info.param.Name;
                         });

TEST_F(NetStatTest, TerminatingAConnectionThatHasGoneIsNoError) {
    const NetNs::TTcpListener Listener(Peer.get(), PeerV4);
    NetNs::TTcpPair Pair = NetNs::Connect(Host.get(), Listener, PeerV4);
    // A copy instead of a pointer, so the entry keeps describing the connection after it has gone.
    const TNetStatEntry Entry = *Find(Pair.ClientPort);
    Entry.Terminate();
    // A connection can end by itself between listing and terminating, so finding nothing to cut
    // counts as success.
    EXPECT_NO_THROW(Entry.Terminate());
}

// Goes through both conversions, from the kernel's state to the entry's own number and from there
// to the text. The value 200 is no kernel state and must give an empty text rather than a wrong
// name.
TEST(NetStatEntry, StateTextsFollowTheKernelStates) {
    const std::pair<uint8_t, const char*> Cases[] = {
        {TCP_CLOSE, "CLOSED"},
        {TCP_LISTEN, "LISTEN"},
        {TCP_SYN_SENT, "SYN_SENT"},
        {TCP_SYN_RECV, "SYN_RECEIVED"},
        {TCP_ESTABLISHED, "ESTABLISHED"},
        {TCP_FIN_WAIT1, "FIN_WAIT_1"},
        {TCP_FIN_WAIT2, "FIN_WAIT_2"},
        {TCP_CLOSE_WAIT, "CLOSE_WAIT"},
        {TCP_CLOSING, "CLOSING"},
        {TCP_LAST_ACK, "LAST_ACK"},
        {TCP_TIME_WAIT, "TIME_WAIT"},
        {200, ""},
    };
    for (const auto& [Kernel, Text] : Cases) {
        TNetStatEntry Entry;
        Entry.State = TcpStateNumber(Kernel);
        EXPECT_EQ(Entry.StateText(), QLatin1String(Text)) << int(Kernel);
    }
    TNetStatEntry Deleted;
    // Set directly, because none of the kernel states above leads to this text.
    Deleted.State = 12;
    EXPECT_EQ(Deleted.StateText(), "DELETE_TCB");
}

} // namespace
