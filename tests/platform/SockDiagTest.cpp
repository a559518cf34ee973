// Socket diagnostics against a real TCP connection between two network
// namespaces: the records as the kernel gives them, and the answers of
// SOCK_DESTROY.
#include "platform/SockDiag.h"

#include "tests/support/NetNs.h"
#include "tests/support/TcpPairs.h"

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* HostV4 = "10.220.0.1";
const char* PeerV4 = "10.220.0.2";

std::array<uint8_t, 16> V4Bytes(const char* Text) {
    std::array<uint8_t, 16> Bytes{};
    inet_pton(AF_INET, Text, Bytes.data());
    return Bytes;
}

// One established TCP connection from Host to a listener in Peer, over a
// veth pair between the two namespaces.
class SockDiagConnection : public testing::Test {
protected:
    void SetUp() override {
        LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
        Net.emplace("lbs", HostV4, PeerV4);
        Listener.emplace(&Net->Peer, PeerV4);
        Pair = NetNs::Connect(&Net->Host, *Listener, PeerV4);
    }

    std::optional<NetNs::TTwoHosts> Net;
    std::optional<NetNs::TTcpListener> Listener;
    NetNs::TTcpPair Pair;
};

TEST_F(SockDiagConnection, ListsEstablishedConnectionsAndDestroysThem) {
    const NetNs::TEnter Inside(Net->Host);
    // A listening socket in the same namespace is not established.
    const NetNs::TTcpListener Idle(nullptr, HostV4);
    Netlink::TSocket Socket(NETLINK_SOCK_DIAG);

    std::vector<SockDiag::TTcpSocket> Sockets;
    ASSERT_EQ(SockDiag::ListEstablished(Socket, AF_INET, Sockets), 0);
    ASSERT_EQ(Sockets.size(), 1u);
    const SockDiag::TTcpSocket& Found = Sockets[0];
    EXPECT_EQ(Found.Family, AF_INET);
    EXPECT_EQ(Found.LocalAddr, V4Bytes(HostV4));
    EXPECT_EQ(Found.RemoteAddr, V4Bytes(PeerV4));
    EXPECT_EQ(Found.LocalPort, htons(Pair.ClientPort));
    EXPECT_EQ(Found.RemotePort, htons(Listener->Port()));
    EXPECT_EQ(Found.State, TCP_ESTABLISHED);
    ASSERT_EQ(SockDiag::ListEstablished(Socket, AF_INET6, Sockets), 0);
    EXPECT_EQ(Sockets.size(), 1u);

    ASSERT_EQ(SockDiag::Destroy(Socket, Found), 0);
    const int Outcome = NetNs::ReadOutcome(Pair.Server.Get());
    EXPECT_EQ(Outcome, -ECONNRESET);
    EXPECT_EQ(SockDiag::Destroy(Socket, Found), ENOENT);
    Sockets.clear();
    ASSERT_EQ(SockDiag::ListEstablished(Socket, AF_INET, Sockets), 0);
    EXPECT_TRUE(Sockets.empty());
}

// Checking a connection's owner names its socket by cookie, so the destroy
// that follows the check ends that socket and no other.
TEST_F(SockDiagConnection, OwnerPinsTheSocketThatWasChecked) {
    const NetNs::TEnter Inside(Net->Host);
    Netlink::TSocket Socket(NETLINK_SOCK_DIAG);
    std::vector<SockDiag::TTcpSocket> Sockets;
    ASSERT_EQ(SockDiag::ListEstablished(Socket, AF_INET, Sockets), 0);
    ASSERT_EQ(Sockets.size(), 1u);

    SockDiag::TTcpSocket Checked = Sockets[0];
    uint32_t Uid = ~0u;
    ASSERT_EQ(SockDiag::Owner(Socket, Checked, Uid), 0);
    EXPECT_EQ(Uid, getuid());
    EXPECT_NE(Checked.Cookie, (std::array<uint32_t, 2>{SockDiag::NoCookie, SockDiag::NoCookie}));
    SockDiag::TTcpSocket Another = Checked;
    Another.Cookie[0] ^= 1;
    EXPECT_NE(SockDiag::Destroy(Socket, Another), 0);
    std::vector<SockDiag::TTcpSocket> Still;
    ASSERT_EQ(SockDiag::ListEstablished(Socket, AF_INET, Still), 0);
    EXPECT_EQ(Still.size(), 1u);

    ASSERT_EQ(SockDiag::Destroy(Socket, Checked), 0);
    EXPECT_EQ(NetNs::ReadOutcome(Pair.Server.Get()), -ECONNRESET);
}

TEST(SockDiag, ErrorTextIsTheSystemsWording) {
    EXPECT_EQ(SockDiag::ErrorText(EPERM), "Operation not permitted");
    EXPECT_EQ(SockDiag::ErrorText(EOPNOTSUPP), "Operation not supported");
}

} // namespace
