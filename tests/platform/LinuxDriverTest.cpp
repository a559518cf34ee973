#include "platform/LinuxDriver.h"

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/KernelRules.h"
#include "tests/platform/passthrough/PassThroughLoop.h"
#include "tests/support/NetNs.h"
#include "tests/support/Poll.h"
#include "tests/support/TcpPairs.h"
#include "tests/support/UdpFlood.h"

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/udp.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const std::string HostV4 = "10.213.0.1";
const std::string HostV6 = "fd13::1";

using TMac = std::array<uint8_t, 6>;

// Capabilities belong to a thread: this gives them up for the calling thread
// only, while the rest of the process keeps them. The bounding set loses them
// too, so a helper this thread starts cannot get them either, even as root.
void DropNetworkCapabilities() {
    for (const int Capability : {CAP_NET_ADMIN, CAP_BPF, CAP_SYS_ADMIN})
        ASSERT_EQ(prctl(PR_CAPBSET_DROP, Capability, 0, 0, 0), 0);
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct Data[2]{};
    ASSERT_EQ(syscall(SYS_capget, &Header, Data), 0);
    for (const int Capability : {CAP_NET_ADMIN, CAP_BPF, CAP_SYS_ADMIN})
        Data[Capability / 32].effective &= ~(1u << (Capability % 32));
    ASSERT_EQ(syscall(SYS_capset, &Header, Data), 0);
}

// One value of the Udp counters of /proc/net/snmp, as a namespace sees them.
uint64_t UdpCounter(const NetNs::TNamespace& Ns, const std::string& Name) {
    std::istringstream Lines(Ns.Output("grep ^Udp: /proc/net/snmp"));
    std::string NamesLine, ValuesLine;
    std::getline(Lines, NamesLine);
    std::getline(Lines, ValuesLine);
    std::istringstream Names(NamesLine), Values(ValuesLine);
    std::string Field, Value;
    while (Names >> Field && Values >> Value)
        if (Field == Name)
            return std::stoull(Value);
    ADD_FAILURE() << "no Udp counter " << Name;
    return 0;
}

TMac MacOf(const NetNs::TNamespace& Ns, const std::string& Interface) {
    const std::string Text = Ns.Output("cat /sys/class/net/" + Interface + "/address");
    TMac Mac{};
    std::sscanf(Text.c_str(), "%hhx:%hhx:%hhx:%hhx:%hhx:%hhx", &Mac[0], &Mac[1], &Mac[2], &Mac[3],
                &Mac[4], &Mac[5]);
    return Mac;
}

std::string MacText(const uint8_t* Mac) {
    char Text[18];
    std::snprintf(Text, sizeof Text, "%02x:%02x:%02x:%02x:%02x:%02x", Mac[0], Mac[1], Mac[2],
                  Mac[3], Mac[4], Mac[5]);
    return Text;
}

// Tells From, on its interface Via, the MAC address that Owner's Interface
// has for Address, so From sends there without asking: a diversion holds an
// ARP request like any other frame.
void KnowNeighbour(const NetNs::TNamespace& From, const std::string& Via,
                   const std::string& Address, const NetNs::TNamespace& Owner,
                   const std::string& Interface) {
    From.Exec("ip neigh replace " + Address + " lladdr " + MacText(MacOf(Owner, Interface).data()) +
              " dev " + Via);
}

// An Ethernet frame with one IPv4 UDP datagram (no UDP checksum) to port 9.
void BuildUdpFrame(TIntermediateBuffer& Packet, const TMac& To, const TMac& From,
                   const std::string& Source, const std::string& Destination) {
    static const char Payload[] = "linkbench";
    uint8_t* Frame = Packet.Data;
    std::memset(&Packet, 0, sizeof Packet);
    std::memcpy(Frame, To.data(), 6);
    std::memcpy(Frame + 6, From.data(), 6);
    Frame[12] = 0x08;
    uint8_t* Ip = Frame + 14;
    const uint16_t IpLength = 20 + 8 + sizeof Payload;
    Ip[0] = 0x45;
    Ip[2] = IpLength >> 8;
    Ip[3] = IpLength & 0xff;
    Ip[8] = 64;
    Ip[9] = 17;
    inet_pton(AF_INET, Source.c_str(), Ip + 12);
    inet_pton(AF_INET, Destination.c_str(), Ip + 16);
    uint32_t Sum = 0;
    for (int I = 0; I < 20; I += 2)
        Sum += Ip[I] << 8 | Ip[I + 1];
    Sum = (Sum & 0xffff) + (Sum >> 16);
    Sum = ~(Sum + (Sum >> 16)) & 0xffff;
    Ip[10] = Sum >> 8;
    Ip[11] = Sum & 0xff;
    uint8_t* Udp = Ip + 20;
    Udp[1] = 9;
    Udp[3] = 9;
    Udp[5] = 8 + sizeof Payload;
    std::memcpy(Udp + 8, Payload, sizeof Payload);
    Packet.Length = 14 + IpLength;
}

// A UDP socket on port 9 in a namespace; Received waits a second for a datagram.
class TUdpListener {
public:
    TUdpListener(const NetNs::TNamespace& Ns, const std::string& Address) {
        NetNs::TEnter Inside(Ns);
        FSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in Local{};
        Local.sin_family = AF_INET;
        Local.sin_port = htons(9);
        inet_pton(AF_INET, Address.c_str(), &Local.sin_addr);
        if (bind(FSocket, reinterpret_cast<sockaddr*>(&Local), sizeof Local) != 0)
            throw std::runtime_error("bind");
    }
    ~TUdpListener() { close(FSocket); }
    bool Received() {
        pollfd Wait{FSocket, POLLIN, 0};
        char Data[64];
        return poll(&Wait, 1, 1000) == 1 && recv(FSocket, Data, sizeof Data, 0) > 0;
    }

private:
    int FSocket = -1;
};

// Two namespaces joined by a veth pair: the driver works on the host's end,
// the peer sends and answers traffic.
class LinuxDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
        Host = std::make_unique<NetNs::TNamespace>("lbh");
        Peer = std::make_unique<NetNs::TNamespace>("lbp");
        Veth = std::make_unique<NetNs::TVeth>(*Host, *Peer);
        Host->Exec("ip addr add " + HostV4 + "/24 dev " + Veth->NameA + " && ip addr add " +
                   HostV6 + "/64 dev " + Veth->NameA + " nodad");
        Peer->Exec("ip addr add 10.213.0.2/24 dev " + Veth->NameB +
                   " && ip addr add fd13::2/64 dev " + Veth->NameB + " nodad");
    }

    bool PeerPings(const std::string& Address, const std::string& Options = "") const {
        return Peer->Try("ping " + Options + " -c 2 -i 0.2 -W 1 " + Address + " >/dev/null") == 0;
    }

    // One second of iperf3 TCP from the peer to the host, or back with Reverse.
    bool Transfer(bool Reverse) const {
        Host->Exec("timeout 10 iperf3 -s -1 -B " + HostV4 + " >/dev/null 2>&1 &");
        return Peer->Try("for i in 1 2 3 4 5 6 7 8 9 10; do iperf3 -c " + HostV4 + " -t 1 " +
                         (Reverse ? "-R" : "") +
                         " >/dev/null 2>&1 && exit 0; sleep 0.2; done; exit 1") == 0;
    }

    THandle FindAdapter(TPacketDriver& Driver, TTcpAdapterList& List) const {
        EXPECT_TRUE(Driver.GetTcpipBoundAdaptersInfo(List));
        for (uint32_t I = 0; I < List.Count; ++I)
            if (Veth->NameA == List.Names[I])
                return List.Handles[I];
        return 0;
    }

    std::unique_ptr<NetNs::TNamespace> Host, Peer;
    std::unique_ptr<NetNs::TVeth> Veth;
};

TEST_F(LinuxDriverTest, ListsEthernetInterfacesButNotLoopbackOrItsTaps) {
    TLinuxDriver Driver;
    ASSERT_TRUE(Driver.IsDriverLoaded());
    const NetNs::TVeth Second(*Host, *Peer);
    NetNs::TEnter Inside(*Host);
    TTcpAdapterList List;
    const THandle Adapter = FindAdapter(Driver, List);
    ASSERT_NE(Adapter, 0u);
    ASSERT_TRUE(Driver.SetAdapterMode({Adapter, AdapterModeIntercept}));
    ASSERT_EQ(FindAdapter(Driver, List), Adapter);
    ASSERT_EQ(List.Count, 2u);
    EXPECT_STREQ(List.Names[0], Veth->NameA.c_str());
    EXPECT_STREQ(List.Names[1], Second.NameA.c_str());
    EXPECT_EQ(List.Mtu[0], 1500);
    EXPECT_EQ(List.Medium[0], 0u);
    EXPECT_NE(NetNs::Output("ip link show " + Veth->NameA).find(MacText(List.CurrentAddress[0])),
              std::string::npos);
    EXPECT_NE(NetNs::Output("ip -o link").find("lbw"), std::string::npos);
    EXPECT_TRUE(Driver.SetAdapterMode({Adapter, AdapterModeStop}));
}

TEST_F(LinuxDriverTest, FriendlyNameIsTheInterfaceAlias) {
    TLinuxDriver Driver;
    Host->Exec("ip link set dev " + Veth->NameA + " alias \"Office LAN\"");
    NetNs::TEnter Inside(*Host);
    char Friendly[256] = "";
    ASSERT_TRUE(Driver.ConvertWindows2000AdapterName(Veth->NameA.c_str(), Friendly, 256));
    EXPECT_STREQ(Friendly, "Office LAN");
    EXPECT_FALSE(Driver.ConvertWindows2000AdapterName("lo", Friendly, 256));
    EXPECT_FALSE(Driver.ConvertWindows2000AdapterName("nonexistent0", Friendly, 256));
}

// Sending from the reading thread, or from send threads as the program does.
class LinuxDriverLoopTest : public LinuxDriverTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Senders, LinuxDriverLoopTest, ::testing::Bool());

TEST_P(LinuxDriverLoopTest, PassThroughLoopCarriesArpNeighbourDiscoveryPingAndTcp) {
    TLinuxDriver Driver;
    {
        TPassThroughLoop Loop(Driver, Veth->NameA, Host.get(), GetParam());
        ASSERT_TRUE(Loop.Ready());
        EXPECT_TRUE(PeerPings(HostV4));
        EXPECT_TRUE(PeerPings(HostV6, "-6"));
        EXPECT_TRUE(Transfer(false));
        EXPECT_TRUE(Transfer(true));
        const TPassThroughCounts& Counts = Loop.Counts();
        EXPECT_GE(Counts.Arp.load(), 2u);
        EXPECT_GE(Counts.NeighbourDiscovery.load(), 2u);
        // Two IPv4 pings, each an echo request and its reply, once each.
        EXPECT_EQ(Counts.IcmpEcho.load(), 4u);
        EXPECT_GT(Counts.Tcp.load(), 1000u);
        EXPECT_GT(Counts.FromWire.load(), 1000u);
        EXPECT_GT(Counts.FromStack.load(), 1000u);
    }
    EXPECT_TRUE(PeerPings(HostV4));
    EXPECT_TRUE(PeerPings(HostV6, "-6"));
}

// Sends Data from one end of a connection and reads it at the other until
// the sender closes; what arrived.
std::vector<uint8_t> Stream(int From, int To, const std::vector<uint8_t>& Data) {
    std::thread Writer([&] {
        for (size_t Sent = 0; Sent < Data.size();) {
            const ssize_t Written =
                send(From, Data.data() + Sent, Data.size() - Sent, MSG_NOSIGNAL);
            if (Written <= 0)
                break;
            Sent += static_cast<size_t>(Written);
        }
        shutdown(From, SHUT_WR);
    });
    std::vector<uint8_t> Received;
    uint8_t Chunk[65536];
    pollfd Ready{To, POLLIN, 0};
    while (poll(&Ready, 1, 10000) == 1) {
        const ssize_t Read = recv(To, Chunk, sizeof Chunk, 0);
        if (Read <= 0)
            break;
        Received.insert(Received.end(), Chunk, Chunk + Read);
    }
    Writer.join();
    return Received;
}

// TCP leaves the host and reaches it as super-frames that the driver cuts
// into wire frames for the program and joins again behind it: what crosses
// must arrive byte for byte both ways, and the receiving side must get the
// joined frames, fewer than the program carried.
TEST_F(LinuxDriverTest, TcpContentCrossesWholeAndLeavesJoined) {
    std::vector<uint8_t> Data(16 << 20);
    std::mt19937 Random(7);
    for (uint8_t& Byte : Data)
        Byte = static_cast<uint8_t>(Random());
    const auto PeerReceived = [&] {
        return std::stoull(
            Peer->Output("cat /sys/class/net/" + Veth->NameB + "/statistics/rx_packets"));
    };
    TLinuxDriver Driver;
    TPassThroughLoop Loop(Driver, Veth->NameA, Host.get());
    ASSERT_TRUE(Loop.Ready());
    const NetNs::TTcpListener Listener(Host.get(), HostV4);
    const NetNs::TTcpPair Pair = NetNs::Connect(Peer.get(), Listener, HostV4);
    EXPECT_TRUE(Stream(Pair.Client.Get(), Pair.Server.Get(), Data) == Data) << "to the host";
    const NetNs::TTcpPair Back = NetNs::Connect(Peer.get(), Listener, HostV4);
    const uint64_t CarriedBefore = Loop.Counts().FromStack.load();
    const uint64_t ReceivedBefore = PeerReceived();
    EXPECT_TRUE(Stream(Back.Server.Get(), Back.Client.Get(), Data) == Data) << "to the peer";
    const uint64_t Carried = Loop.Counts().FromStack.load() - CarriedBefore;
    const uint64_t Received = PeerReceived() - ReceivedBefore;
    EXPECT_GT(Carried, Data.size() / 1514);
    EXPECT_LT(Received, Carried / 2);
}

// Frames longer than a packet buffer holds pass the program by, unchanged.
TEST_F(LinuxDriverTest, JumboFramesPassTheProgramBy) {
    Host->Exec("ip link set " + Veth->NameA + " mtu 9000");
    Peer->Exec("ip link set " + Veth->NameB + " mtu 9000");
    TLinuxDriver Driver;
    TPassThroughLoop Loop(Driver, Veth->NameA, Host.get());
    ASSERT_TRUE(Loop.Ready());
    EXPECT_TRUE(PeerPings(HostV4, "-M do -s 8000"));
    EXPECT_TRUE(PeerPings(HostV4, "-s 1000"));
    // The 1000-byte pings only: the jumbo ones never reached the loop.
    EXPECT_EQ(Loop.Counts().IcmpEcho.load(), 4u);
}

TEST_F(LinuxDriverTest, FlushDiscardsHeldFramesAndModeZeroReleasesTheInterface) {
    TLinuxDriver Driver;
    NetNs::TEnter Inside(*Host);
    TTcpAdapterList List;
    const THandle Adapter = FindAdapter(Driver, List);
    TEvent Event;
    ASSERT_TRUE(Driver.SetPacketEvent(Adapter, &Event));
    ASSERT_TRUE(Driver.SetAdapterMode({Adapter, AdapterModeIntercept}));
    EXPECT_FALSE(PeerPings(HostV4));
    EXPECT_TRUE(Event.Wait(1000));
    EXPECT_TRUE(Driver.FlushAdapterPacketQueue(Adapter));
    EXPECT_FALSE(Event.Wait(0));
    TIntermediateBuffer Buffer;
    TEtherMultiRequest Request{Adapter, 1, 0, {&Buffer}};
    EXPECT_FALSE(Driver.ReadPackets(Request));
    EXPECT_EQ(Request.Filled, 0u);
    ASSERT_TRUE(Driver.SetAdapterMode({Adapter, AdapterModeStop}));
    // What the peer still sent (its ARP retries, IPv6 multicast) until the
    // stop took effect, which takes a round trip to the helper, is discarded:
    // after the stop nothing may arrive.
    EXPECT_TRUE(Driver.FlushAdapterPacketQueue(Adapter));
    EXPECT_TRUE(PeerPings(HostV4));
    EXPECT_FALSE(Event.Wait(0));
    EXPECT_TRUE(Driver.SetPacketEvent(Adapter, nullptr));
}

// Frames held by the driver with kernel rules in force, read 50 ms after they
// were sent.
class LinuxDriverArrivalTest : public LinuxDriverTest {
protected:
    // The peer sends straight to the host's MAC: an ARP request would be held
    // like every other frame, and never answered.
    void SetUp() override {
        LinuxDriverTest::SetUp();
        KnowNeighbour(*Peer, Veth->NameB, HostV4, *Host, Veth->NameA);
    }

    // Diverts the host's interface with rules in force, runs Send, reads what
    // the driver holds 50 ms later and answers the lengths of the frames Kept
    // picks, each checked to carry an arrival time from while Send ran.
    std::vector<uint32_t>
    LengthsReadLate(const std::function<void()>& Send,
                    const std::function<bool(const TIntermediateBuffer&)>& Kept) {
        TLinuxDriver Driver;
        NetNs::TEnter Inside(*Host);
        TTcpAdapterList List;
        const THandle Adapter = FindAdapter(Driver, List);
        EXPECT_TRUE(Driver.SetAdapterMode({Adapter, AdapterModeIntercept}));
        EXPECT_TRUE(Driver.SetKernelRules(Adapter, TKernelRuleSet{})) << Driver.LastError();
        const uint64_t Before = Clock::NowNs();
        Send();
        const uint64_t Sent = Clock::NowNs();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::vector<TIntermediateBuffer> Buffers(16);
        TEtherMultiRequest Request{Adapter, 16, 0, {}};
        for (size_t I = 0; I < Buffers.size(); ++I)
            Request.Packets[I] = &Buffers[I];
        EXPECT_TRUE(Driver.ReadPackets(Request));
        std::vector<uint32_t> Lengths;
        for (uint32_t I = 0; I < Request.Filled; ++I) {
            const TIntermediateBuffer& Frame = *Request.Packets[I];
            if (!Kept(Frame))
                continue;
            Lengths.push_back(Frame.Length);
            EXPECT_GE(ArrivalNs(Frame), Before);
            EXPECT_LE(ArrivalNs(Frame), Sent);
        }
        EXPECT_TRUE(Driver.SetAdapterMode({Adapter, AdapterModeStop}));
        return Lengths;
    }
};

class LinuxDriverOutgoingTest : public LinuxDriverArrivalTest {
protected:
    // The host too sends straight to the peer's MAC.
    void SetUp() override {
        LinuxDriverArrivalTest::SetUp();
        KnowNeighbour(*Host, Veth->NameA, "10.213.0.2", *Peer, Veth->NameB);
    }

    static bool IsEchoRequest(const TIntermediateBuffer& Frame) {
        return Frame.Length >= 35 && Frame.Data[23] == 1 && Frame.Data[34] == 8;
    }
};

// What the host sends carries the moment it left the stack, as what it
// receives carries the moment it arrived.
TEST_F(LinuxDriverOutgoingTest, FramesTheHostSendsCarryTheirArrivalTime) {
    const auto Lengths =
        LengthsReadLate([&] { Host->Try("ping -c 1 -W 0.1 -s 100 10.213.0.2 >/dev/null"); },
                        [](const TIntermediateBuffer& Frame) {
                            return Frame.DeviceFlags == PacketFlagOnSend && IsEchoRequest(Frame);
                        });
    EXPECT_EQ(Lengths, (std::vector<uint32_t>{14 + 20 + 8 + 100}));
}

// Frames waiting in both directions are read in the order they arrived: the
// host's three echo requests first, though the two taps are read in turns.
TEST_F(LinuxDriverOutgoingTest, FramesOfBothDirectionsAreReadInTheOrderTheyArrived) {
    const auto Lengths = LengthsReadLate(
        [&] {
            Host->Try("ping -c 3 -i 0.01 -W 0.05 -s 100 10.213.0.2 >/dev/null");
            Peer->Try("ping -c 1 -W 0.05 -s 200 " + HostV4 + " >/dev/null");
        },
        IsEchoRequest);
    constexpr uint32_t FromHost = 14 + 20 + 8 + 100, FromPeer = 14 + 20 + 8 + 200;
    EXPECT_EQ(Lengths, (std::vector<uint32_t>{FromHost, FromHost, FromHost, FromPeer}));
}

// A frame read late carries the moment it arrived, not the moment it was
// read, and exactly its own bytes: the stamp the kernel added on the way is
// taken off again, also from a full-sized frame, whose stamp lies beyond the
// packet buffer.
TEST_F(LinuxDriverArrivalTest, FramesReadLateCarryTheirArrivalTimeAndOnlyTheirOwnBytes) {
    const auto Lengths = LengthsReadLate(
        [&] {
            // ICMP payloads: the smallest frame and the largest a 1500-byte MTU allows.
            for (const int Payload : {0, 1472})
                Peer->Try("ping -c 1 -W 0.1 -s " + std::to_string(Payload) + " " + HostV4 +
                          " >/dev/null");
        },
        [](const TIntermediateBuffer& Frame) {
            return Frame.Length >= 35 && Frame.Data[23] == 1 && Frame.Data[34] == 8;
        });
    EXPECT_EQ(Lengths, (std::vector<uint32_t>{14 + 20 + 8, 14 + 20 + 8 + 1472}));
}

// A UDP datagram sent as one GSO super-frame of four segments reaches the
// driver as four frames, each with its arrival time and its own bytes only.
TEST_F(LinuxDriverArrivalTest, SegmentsOfASuperFrameEachCarryTheArrivalTime) {
    const auto Lengths = LengthsReadLate(
        [&] {
            // With UDP_SEGMENT the kernel keeps the 4000 bytes one frame until
            // it must cut them for a device that cannot take them whole.
            std::thread([&] {
                NetNs::TEnter InPeer(*Peer);
                const int Socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                const int Segment = 1000;
                EXPECT_EQ(setsockopt(Socket, IPPROTO_UDP, UDP_SEGMENT, &Segment, sizeof Segment),
                          0);
                sockaddr_in To{};
                To.sin_family = AF_INET;
                To.sin_port = htons(9);
                inet_pton(AF_INET, HostV4.c_str(), &To.sin_addr);
                const std::vector<uint8_t> Payload(4000);
                EXPECT_EQ(sendto(Socket, Payload.data(), Payload.size(), 0,
                                 reinterpret_cast<sockaddr*>(&To), sizeof To),
                          4000);
                close(Socket);
            }).join();
        },
        [](const TIntermediateBuffer& Frame) {
            return Frame.Length >= 24 && Frame.Data[12] == 0x08 && Frame.Data[23] == 17;
        });
    EXPECT_EQ(Lengths, std::vector<uint32_t>(4, 14 + 20 + 8 + 1000));
}

TEST_F(LinuxDriverTest, PromiscuousFilterIsSetAndCleared) {
    TLinuxDriver Driver;
    NetNs::TEnter Inside(*Host);
    TTcpAdapterList List;
    const THandle Adapter = FindAdapter(Driver, List);
    const std::string Show = "ip -d link show " + Veth->NameA;
    uint32_t Filter = 0;
    ASSERT_TRUE(Driver.GetHwPacketFilter(Adapter, Filter));
    EXPECT_EQ(Filter, HwFilterDefault);
    ASSERT_TRUE(Driver.SetHwPacketFilter(Adapter, Filter | HwFilterPromiscuous));
    EXPECT_NE(NetNs::Output(Show).find("promiscuity 1"), std::string::npos);
    ASSERT_TRUE(Driver.GetHwPacketFilter(Adapter, Filter));
    EXPECT_EQ(Filter, HwFilterDefault | HwFilterPromiscuous);
    ASSERT_TRUE(Driver.SetHwPacketFilter(Adapter, HwFilterDefault));
    EXPECT_NE(NetNs::Output(Show).find("promiscuity 0"), std::string::npos);
}

// Frames handed back while the adapter is not intercepted, before the first
// interception and after one, still reach the wire or the stack.
TEST_F(LinuxDriverTest, FramesSentWithoutInterceptionReachTheirWay) {
    const TMac HostMac = MacOf(*Host, Veth->NameA), PeerMac = MacOf(*Peer, Veth->NameB);
    TUdpListener AtHost(*Host, HostV4), AtPeer(*Peer, "10.213.0.2");
    TLinuxDriver Driver;
    NetNs::TEnter Inside(*Host);
    TTcpAdapterList List;
    const THandle Adapter = FindAdapter(Driver, List);
    TIntermediateBuffer ToPeer, ToHost;
    BuildUdpFrame(ToPeer, PeerMac, HostMac, HostV4, "10.213.0.2");
    BuildUdpFrame(ToHost, HostMac, PeerMac, "10.213.0.2", HostV4);
    TEtherMultiRequest ToWire{Adapter, 1, 0, {&ToPeer}}, ToStack{Adapter, 1, 0, {&ToHost}};
    for (const char* Stage : {"never intercepted", "after interception"}) {
        EXPECT_TRUE(Driver.SendPacketsToAdapter(ToWire)) << Stage;
        EXPECT_TRUE(AtPeer.Received()) << Stage;
        EXPECT_TRUE(Driver.SendPacketsToMstcp(ToStack)) << Stage;
        EXPECT_TRUE(AtHost.Received()) << Stage;
        ASSERT_TRUE(Driver.SetAdapterMode({Adapter, AdapterModeIntercept}));
        ASSERT_TRUE(Driver.SetAdapterMode({Adapter, AdapterModeStop}));
    }
}

// The pass-through program, started inside the host namespace; its standard
// output comes back through a pipe.
class TPassThroughProcess {
public:
    TPassThroughProcess(const NetNs::TNamespace& Ns, const std::string& Interface) {
        int Pipe[2];
        if (pipe2(Pipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
        const std::string Name = Ns.Name();
        const char* Args[] = {
            "ip", "netns", "exec", Name.c_str(), LB_PASSTHROUGH_PATH, Interface.c_str(), nullptr};
        const int Error =
            posix_spawnp(&FPid, "ip", &Actions, nullptr, const_cast<char**>(Args), environ);
        posix_spawn_file_actions_destroy(&Actions);
        close(Pipe[1]);
        FOutput = Pipe[0];
        if (Error != 0)
            FPid = -1;
    }
    ~TPassThroughProcess() {
        Kill(SIGKILL);
        close(FOutput);
    }

    bool WaitReady() {
        pollfd Wait{FOutput, POLLIN, 0};
        char Text[16] = "";
        return poll(&Wait, 1, 5000) == 1 && read(FOutput, Text, sizeof Text - 1) > 0 &&
               std::strncmp(Text, "ready", 5) == 0;
    }
    void Kill(int Signal) {
        if (FPid <= 0)
            return;
        kill(FPid, Signal);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

private:
    pid_t FPid = -1;
    int FOutput = -1;
};

TEST_F(LinuxDriverTest, KilledProgramLeavesTheInterfaceWorking) {
    TPassThroughProcess Program(*Host, Veth->NameA);
    ASSERT_TRUE(Program.WaitReady());
    EXPECT_NE(Host->Output("ip -o link").find("lbw"), std::string::npos);
    EXPECT_TRUE(PeerPings(HostV4));
    Program.Kill(SIGKILL);
    // The helper undoes the diversion once it sees the program gone, which a
    // machine busy with other tests' namespaces can hold up for a moment.
    EXPECT_TRUE(WithinSeconds(3, [&] { return PeerPings(HostV4); }));
    EXPECT_TRUE(PeerPings(HostV6, "-6"));
    EXPECT_EQ(Host->Output("ip -o link").find("lbw"), std::string::npos);
}

// A helper without the capabilities makes the driver refuse to load, and says
// why.
TEST(LinuxDriver, IsNotLoadedWithoutCapabilities) {
    bool Loaded = true;
    std::string Reason;
    std::thread Unprivileged([&] {
        DropNetworkCapabilities();
        const TLinuxDriver Driver;
        Loaded = Driver.IsDriverLoaded();
        Reason = Driver.LastError();
    });
    Unprivileged.join();
    EXPECT_FALSE(Loaded);
    EXPECT_EQ(Reason, "linkbench-helper lacks CAP_NET_ADMIN, CAP_BPF");
}

// Loading tries a diversion on a scratch tap, which is gone again afterwards.
TEST(LinuxDriver, IsLoadedWithCapabilitiesAndLeavesNoScratchTap) {
    LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
    const NetNs::TNamespace Ns("lbl");
    NetNs::TEnter Inside(Ns);
    const TLinuxDriver Driver;
    EXPECT_TRUE(Driver.IsDriverLoaded()) << Driver.LastError();
    EXPECT_EQ(Ns.Output("ip -o link").find("lbq"), std::string::npos);
}

enum TRefusal { rfTapNameTaken, rfInterfaceDeleted, rfNoCapabilities };

struct TRefusalCase {
    const char* Name;
    TRefusal Refusal;
    // The reason expected; {tap} stands for the "from wire" tap's name,
    // {interface} for the intercepted interface's.
    const char* Reason;
};

std::string Expand(std::string Text, const std::string& Tap, const std::string& Interface) {
    for (const auto& [Key, Value] :
         {std::pair{std::string("{tap}"), Tap}, std::pair{std::string("{interface}"), Interface}})
        if (const size_t At = Text.find(Key); At != std::string::npos)
            Text.replace(At, Key.size(), Value);
    return Text;
}

class LinuxDriverRefusalTest : public LinuxDriverTest,
                               public ::testing::WithParamInterface<TRefusalCase> {};

INSTANTIATE_TEST_SUITE_P(
    Causes, LinuxDriverRefusalTest,
    ::testing::Values(TRefusalCase{"TapNameTaken", rfTapNameTaken,
                                   "creating tap {tap}: Invalid argument"},
                      TRefusalCase{"InterfaceDeleted", rfInterfaceDeleted,
                                   "attaching to ingress of {interface}: No such device"},
                      TRefusalCase{"NoCapabilities", rfNoCapabilities,
                                   "loading the diversion programs: Operation not permitted"}),
    [](const ::testing::TestParamInfo<TRefusalCase>& Info) { return Info.param.Name; });

// A diversion the system refuses fails with the step and the system's reason,
// on the thread that asked for it.
TEST_P(LinuxDriverRefusalTest, FailedDiversionSaysWhy) {
    const TRefusalCase& Case = GetParam();
    TLinuxDriver Driver;
    TTcpAdapterList List;
    THandle Adapter = 0;
    {
        NetNs::TEnter Inside(*Host);
        Adapter = FindAdapter(Driver, List);
    }
    ASSERT_NE(Adapter, 0u);
    const std::string Tap = "lbw" + std::to_string(Adapter);
    if (Case.Refusal == rfTapNameTaken)
        Host->Exec("ip link add " + Tap + " type veth peer name " + Tap + "p");
    if (Case.Refusal == rfInterfaceDeleted) {
        NetNs::TEnter Inside(*Host);
        ASSERT_TRUE(Driver.SetAdapterMode({Adapter, AdapterModeIntercept}));
        ASSERT_TRUE(Driver.SetAdapterMode({Adapter, AdapterModeStop}));
        Host->Exec("ip link del " + Veth->NameA);
    }
    bool Diverted = true;
    std::string Reason;
    std::thread Asking([&] {
        NetNs::TEnter Inside(*Host);
        if (Case.Refusal == rfNoCapabilities)
            DropNetworkCapabilities();
        Diverted = Driver.SetAdapterMode({Adapter, AdapterModeIntercept});
        Reason = Driver.LastError();
    });
    Asking.join();
    EXPECT_FALSE(Diverted);
    EXPECT_EQ(Reason, Expand(Case.Reason, Tap, Veth->NameA));
    EXPECT_NE(Driver.LastError(), Reason) << "the reason belongs to the thread that failed";
}

// Reads and flushes of one adapter at once, while jumbo frames, which reads
// pass by, stream in: every frame passed on arrives whole (the host counts no
// checksum errors) and every frame kept fits a packet buffer.
TEST_F(LinuxDriverTest, ReadAndFlushAtOnceKeepPassedFramesWhole) {
    Host->Exec("ip link set " + Veth->NameA + " mtu 9000");
    Peer->Exec("ip link set " + Veth->NameB + " mtu 9000");
    // The reader keeps the peer's ARP requests, so the peer knows the host
    // beforehand.
    KnowNeighbour(*Peer, Veth->NameB, HostV4, *Host, Veth->NameA);
    TLinuxDriver Driver;
    NetNs::TEnter Inside(*Host);
    TTcpAdapterList List;
    const THandle Adapter = FindAdapter(Driver, List);
    ASSERT_TRUE(Driver.SetAdapterMode({Adapter, AdapterModeIntercept}));
    const uint64_t ErrorsBefore = UdpCounter(*Host, "InCsumErrors");
    const uint64_t ArrivedBefore = UdpCounter(*Host, "NoPorts");
    std::atomic<bool> Done{false};
    std::atomic<uint64_t> Kept{0}, BadLengths{0};
    std::thread Reader([&] {
        auto Buffers = std::make_unique<TIntermediateBuffer[]>(MaxPacketsPerRequest);
        TEtherMultiRequest Request{Adapter, MaxPacketsPerRequest, 0, {}};
        for (size_t I = 0; I < MaxPacketsPerRequest; ++I)
            Request.Packets[I] = &Buffers[I];
        while (!Done.load()) {
            Request.Count = MaxPacketsPerRequest;
            Driver.ReadPackets(Request);
            for (uint32_t I = 0; I < Request.Filled; ++I) {
                const uint32_t Length = Request.Packets[I]->Length;
                BadLengths += Length < 14 || Length > MaxEtherFrame;
            }
            Kept += Request.Filled;
        }
    });
    std::thread Flusher([&] {
        while (!Done.load())
            Driver.FlushAdapterPacketQueue(Adapter);
    });
    {
        NetNs::TUdpFlood Flood(*Peer, HostV4, 8000, std::chrono::seconds(3));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    Done.store(true);
    Reader.join();
    Flusher.join();
    EXPECT_TRUE(Driver.SetAdapterMode({Adapter, AdapterModeStop}));
    EXPECT_GT(UdpCounter(*Host, "NoPorts"), ArrivedBefore);
    EXPECT_EQ(UdpCounter(*Host, "InCsumErrors"), ErrorsBefore);
    EXPECT_EQ(BadLengths.load(), 0u);
}

} // namespace
