// The helper as the program meets it, a process on a socket pair: it refuses
// malformed and out-of-order requests with a reason and goes on serving, and
// when the client's end closes it removes what it made at once, also taps
// whose holder made them persistent.
#include "platform/HelperClient.h"
#include "tests/support/NetNs.h"

#include <bpf/bpf.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_tun.h>
#include <memory>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string HostV4 = "10.77.41.1";
const std::string PeerV4 = "10.77.41.2";

// Two network namespaces joined by a veth pair, with the helper's client started in the Host one;
// Peer plays the neighbour that pings it. The tests reach the helper through Client, either with
// raw bytes or with well-formed requests.
class HelperProcess : public ::testing::Test {
protected:
    void SetUp() override {
        LB_REQUIRE(NetNs::Available(), "needs root for network namespaces");
        Host = std::make_unique<NetNs::TNamespace>("lbhh");
        Peer = std::make_unique<NetNs::TNamespace>("lbhp");
        Veth = std::make_unique<NetNs::TVeth>(*Host, *Peer);
        Host->Exec("ip addr add " + HostV4 + "/24 dev " + Veth->NameA);
        Peer->Exec("ip addr add " + PeerV4 + "/24 dev " + Veth->NameB);
        // Interface indexes belong to a namespace, so both the lookup and the start of the client
        // happen while this thread is inside Host. Inside leaves it again at the end of SetUp, and
        // the test bodies run outside.
        NetNs::TEnter Inside(*Host);
        Index = if_nametoindex(Veth->NameA.c_str());
        Client = std::make_unique<THelperClient>();
        ASSERT_EQ(Client->Failure(), "");
    }

    // Sends raw bytes (and descriptors) and answers the reply's error and
    // reason.
    std::pair<int, std::string> Raw(const void* Data, size_t Length, int Descriptor = -1) {
        iovec Part{const_cast<void*>(Data), Length};
        msghdr Message{};
        Message.msg_iov = &Part;
        Message.msg_iovlen = 1;
        alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int))] = {};
        // Without a descriptor the message carries no control data at all, so a plain request
        // differs from one with a descriptor in just this part.
        if (Descriptor >= 0) {
            Message.msg_control = Control;
            Message.msg_controllen = sizeof Control;
            cmsghdr* Header = CMSG_FIRSTHDR(&Message);
            Header->cmsg_level = SOL_SOCKET;
            Header->cmsg_type = SCM_RIGHTS;
            // CMSG_LEN is the header plus the payload without trailing padding, while the buffer
            // above was sized by CMSG_SPACE, which includes the padding.
            Header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(Header), &Descriptor, sizeof Descriptor);
        }
        EXPECT_EQ(sendmsg(Client->Fd(), &Message, 0), static_cast<ssize_t>(Length));
        Helper::TReply Reply;
        int Descriptors[2];
        EXPECT_EQ(Helper::ReceiveReply(Client->Fd(), Reply, Descriptors), 0);
        return {Reply.Error, Helper::ReasonOf(Reply)};
    }

    // Unlike Raw, this goes through the client's own Call, so it suits well-formed requests. The
    // array of two matches the two taps that hkOpenTaps answers with; the caller closes what it
    // receives.
    std::pair<int, std::string> Ask(const Helper::TRequest& Request, int (&Descriptors)[2]) {
        Helper::TReply Reply;
        std::string Reason;
        const int Error = Client->Call(Request, Reply, Descriptors, Reason);
        return {Error, Reason};
    }

    // Lists taps in Host by name, such as lbw7 or lbs7. grep exits with 1 when nothing matches, so
    // "|| true" turns having no taps into an empty answer with a successful status.
    std::string Taps() const {
        return Host->Output("ip -o link show | grep -o \" lb[ws][0-9]*[:@]\" || true");
    }

    // Members are destroyed in reverse order: the client goes first, then the veth pair, then the
    // namespaces they were set up in.
    std::unique_ptr<NetNs::TNamespace> Host, Peer;
    std::unique_ptr<NetNs::TVeth> Veth;
    unsigned Index = 0;
    std::unique_ptr<THelperClient> Client;
};

TEST_F(HelperProcess, RefusesMalformedRequestsWithTheReasonAndKeepsServing) {
    const Helper::TRequest Probe = Helper::MakeRequest(Helper::hkProbe);
    Helper::TRequest BadKind = Probe;
    BadKind.Kind = 77;
    // Starts with a complete valid request and adds eight zero bytes, so the length is the one
    // thing wrong with it.
    uint8_t Long[sizeof Probe + 8] = {};
    std::memcpy(Long, &Probe, sizeof Probe);
    const struct {
        const char* Name;
        const void* Data;
        size_t Length;
        bool WithDescriptor;
        const char* Reason;
    } Cases[] = {
        {"short", &Probe, 10, false, "a request of 10 bytes"},
        {"long", Long, sizeof Long, false, "longer than"},
        {"unknown kind", &BadKind, sizeof BadKind, false, "unknown request kind 77"},
        {"with a descriptor", &Probe, sizeof Probe, true, "with descriptors"},
    };
    for (const auto& Case : Cases) {
        // Standard input serves as the descriptor to pass; the refusal is about a descriptor being
        // there, not about what it refers to.
        const auto [Error, Reason] =
            Raw(Case.Data, Case.Length, Case.WithDescriptor ? STDIN_FILENO : -1);
        EXPECT_EQ(Error, EPROTO) << Case.Name;
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(Reason.rfind("refused: ", 0), 0u) << Case.Name << ": " << Reason;
        EXPECT_NE(Reason.find(Case.Reason), std::string::npos) << Case.Name << ": " << Reason;
    }
    int Descriptors[2];
    // A good request after four refusals shows that the helper still serves. The second Ask is
    // evaluated only if the first one failed, to print its reason.
    EXPECT_EQ(Ask(Probe, Descriptors).first, 0) << Ask(Probe, Descriptors).second;
}

TEST_F(HelperProcess, RefusesRequestsOutOfOrderAndInterfacesItMayNotDivert) {
    int Descriptors[2];
    // The mode is set before any taps were opened for this interface, which is the wrong order.
    const auto [ModeError, ModeReason] =
        Ask(Helper::MakeRequest(Helper::hkSetMode, Index, 3), Descriptors);
    EXPECT_EQ(ModeError, EPROTO);
    EXPECT_NE(ModeReason.find("are not open"), std::string::npos) << ModeReason;

    // Index 1 is the loopback interface of a network namespace.
    const auto [LoopbackError, LoopbackReason] =
        Ask(Helper::MakeRequest(Helper::hkOpenTaps, 1), Descriptors);
    EXPECT_NE(LoopbackError, 0);
    EXPECT_NE(LoopbackReason.find("is not an Ethernet adapter"), std::string::npos)
        << LoopbackReason;

    ASSERT_EQ(Ask(Helper::MakeRequest(Helper::hkOpenTaps, Index), Descriptors).first, 0);
    EXPECT_GE(Descriptors[0], 0);
    EXPECT_GE(Descriptors[1], 0);
    // Closing the received descriptors does not undo the opening on the helper's side: the same
    // request is still refused below as open already.
    close(Descriptors[0]);
    close(Descriptors[1]);
    const auto [AgainError, AgainReason] =
        Ask(Helper::MakeRequest(Helper::hkOpenTaps, Index), Descriptors);
    EXPECT_EQ(AgainError, EPROTO);
    EXPECT_NE(AgainReason.find("open already"), std::string::npos) << AgainReason;

    // Its own taps are no interface to divert.
    const unsigned Tap = if_nametoindex(("lbw" + std::to_string(Index)).c_str());
    EXPECT_EQ(Tap, 0u) << "the taps live in the host namespace only";
    // The test runs outside Host, where the tap's name finds nothing, so its index is read by a
    // command inside Host. With Index 7 the name would be lbw7. stoul stops at the first character
    // that is not a digit, so a line end after the number does no harm.
    const std::string TapIndex =
        Host->Output("cat /sys/class/net/lbw" + std::to_string(Index) + "/ifindex");
    const auto [TapError, TapReason] =
        Ask(Helper::MakeRequest(Helper::hkOpenTaps, static_cast<uint32_t>(std::stoul(TapIndex))),
            Descriptors);
    EXPECT_NE(TapError, 0);
    EXPECT_NE(TapReason.find("is not an Ethernet adapter"), std::string::npos) << TapReason;
}

// The holder of the taps makes them persistent and keeps them open; closing
// the socket still removes them and the diversion, so the interface works.
TEST_F(HelperProcess, AClosedSocketRemovesTheDiversionAndPersistentTapsAtOnce) {
    int Held[2];
    ASSERT_EQ(Ask(Helper::MakeRequest(Helper::hkOpenTaps, Index), Held).first, 0);
    // A persistent tap outlives the closing of its descriptors, so from here on it disappears only
    // if somebody removes it.
    for (const int Tap : Held)
        ASSERT_EQ(ioctl(Tap, TUNSETPERSIST, 1), 0);
    int Unused[2];
    ASSERT_EQ(Ask(Helper::MakeRequest(Helper::hkSetMode, Index, 3), Unused).first, 0);
    // Nobody reads the taps: the diversion swallows the ping.
    EXPECT_NE(Peer->Try("ping -c 1 -W 1 " + HostV4 + " >/dev/null"), 0);
    EXPECT_NE(Taps(), "");

    // Ends the client while the taps in Held are still open, the hardest case for the removal.
    Client.reset();
    const auto Start = std::chrono::steady_clock::now();
    // The removal happens in another process, so it is polled every 20 ms for up to one second;
    // the check after the loop decides.
    while (!Taps().empty() && std::chrono::steady_clock::now() - Start < std::chrono::seconds(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Taps(), "");
    EXPECT_EQ(Peer->Try("ping -c 1 -W 1 " + HostV4 + " >/dev/null"), 0);
    // Closed only now, so that the checks above ran with the taps still held.
    for (const int Tap : Held)
        close(Tap);
}

} // namespace

// The rule maps reach the program, in their order; the map that says where
// diverted frames go stays in the helper.
TEST_F(HelperProcess, OpenRulesPassesTheRuleMapsAndKeepsTheTapsMap) {
    Helper::TReply Reply;
    // One slot more than a reply can fill, so that there is an element to look at behind the last
    // descriptor even when the reply is full.
    int Maps[Helper::MaxReplyDescriptors + 1];
    std::string Reason;
    ASSERT_EQ(Client->Call(Helper::MakeRequest(Helper::hkOpenRules), Reply, Maps, std::size(Maps),
                           Reason),
              0)
        << Reason;
    EXPECT_EQ(Reply.Descriptors, 5u);
    const char* const Names[] = {"lb_control", "lb_filters", "lb_addresses", "lb_ports",
                                 "lb_counters"};
    // The maps are told apart by position alone, so the kernel is asked for each one's name and
    // compared with the expected order.
    for (size_t I = 0; I < std::size(Names); ++I) {
        bpf_map_info Info{};
        uint32_t Length = sizeof Info;
        ASSERT_EQ(bpf_obj_get_info_by_fd(Maps[I], &Info, &Length), 0) << "descriptor " << I;
        EXPECT_STREQ(Info.name, Names[I]);
        close(Maps[I]);
    }
    // A slot the reply did not fill reads -1, so a sixth map would show up here.
    EXPECT_EQ(Maps[std::size(Names)], -1);
}
