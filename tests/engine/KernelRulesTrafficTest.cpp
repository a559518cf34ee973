// The kernel keeps what the engine would leave alone, on real traffic: a veth
// between two namespaces, the engine on the host's end with the linux driver.
// How many frames crossed into user space is read from the driver's taps: a
// frame diverted to a tap counts as one it sent.
#include "engine/ApplySettings.h"
#include "engine/EngineAccess.h"
#include "platform/DriverTaps.h"
#include "tests/engine/RealEngineHarness.h"

namespace {

struct TCounted {
    uint64_t ProcessedIn, ProcessedOut, SentPacketsIn, SentPacketsOut, SentBytesIn;
};

class KernelRulesTrafficTest : public TRealEngineHarness {
protected:
    KernelRulesTrafficTest() : TRealEngineHarness("lbk", "10.215.0.1", "10.215.0.2") {}

    void SetUp() override {
        TRealEngineHarness::SetUp();
        Values.DirectionIndex = tdBoth;
    }

    // Frames the diversion sent to user space so far, both taps together.
    uint64_t Diverted() const {
        uint64_t Sum = 0;
        for (const char* Prefix : {DriverTaps::PrefixFromWire, DriverTaps::PrefixFromStack})
            Sum +=
                std::stoull(Net->Host.Output("cat /sys/class/net/" + std::string(Prefix) +
                                             std::to_string(Adapter) + "/statistics/tx_packets"));
        return Sum;
    }

    // The counters as the window reads them, the kernel's counts included.
    static TCounted Counted() {
        const TEngineSnapshot S = CopyEngineSnapshot();
        return {S.ProcessedIn, S.ProcessedOut, S.SentPacketsIn, S.SentPacketsOut, S.SentBytesIn};
    }

    // A two-second TCP transfer from the peer to the host; answers the bytes
    // received.
    double TcpTransfer() {
        const std::string Out = Iperf("-t 2");
        const double Kbits = Number(Out, R"(([0-9.]+) Kbits/sec[^\n]*receiver)");
        if (Kbits < 0)
            ADD_FAILURE() << Out;
        return Kbits < 0 ? 0 : Kbits * 1000 / 8 * 2;
    }

    static double MinimumRtt(const std::string& Ping) { return Number(Ping, R"(= ([0-9.]+)/)"); }
};

// Only ICMP is simulated, with 50 ms each way: the pings get their latency,
// while a TCP transfer on the same interface never leaves the kernel and
// never reaches the engine's counters.
TEST_F(KernelRulesTrafficTest, FilteredOutTcpStaysInTheKernelWhileMatchedPingsGetTheirLatency) {
    TTrafficFilter IcmpOnly;
    IcmpOnly.Scope = fsMatching;
    IcmpOnly.Protocol = fpIPv4ICMP;
    InstallFilter(IcmpOnly);
    Values.LatencyEnabled = true;
    Values.LatencyImpact = 100;
    Values.DelayFrom = 50;
    Start();
    const std::string Ping = Net->Peer.Output("ping -q -c 10 -i 0.2 -W 2 " + HostV4);
    EXPECT_GE(MinimumRtt(Ping), 100.0) << Ping;

    const uint64_t DivertedBefore = Diverted();
    const TCounted Before = Counted();
    const double Bytes = TcpTransfer();
    const uint64_t DivertedDuring = Diverted() - DivertedBefore;
    const TCounted After = Counted();
    RecordProperty("TcpBytes", std::to_string(Bytes));
    EXPECT_GT(Bytes, 1e6) << "the transfer carried too little to tell";
    EXPECT_LT(DivertedDuring, 20u) << "TCP frames crossed into user space";
    EXPECT_EQ(After.SentPacketsIn, Before.SentPacketsIn);
    EXPECT_EQ(After.SentPacketsOut, Before.SentPacketsOut);
    EXPECT_EQ(After.ProcessedIn, Before.ProcessedIn);

    const std::string Again = Net->Peer.Output("ping -q -c 5 -i 0.2 -W 2 " + HostV4);
    EXPECT_GE(MinimumRtt(Again), 100.0) << Again;
}

// With nothing switched on, every frame is selected but nothing acts on it:
// the kernel passes and counts them, and the engine's counters show them as
// if they had crossed.
TEST_F(KernelRulesTrafficTest, DirectionsWithNothingInForceAreCountedInTheKernel) {
    Start();
    const uint64_t DivertedBefore = Diverted();
    const TCounted Before = Counted();
    const std::string Ping = Net->Peer.Output("ping -q -c 20 -i 0.05 -s 100 -W 2 " + HostV4);
    const uint64_t DivertedDuring = Diverted() - DivertedBefore;
    const TCounted After = Counted();
    EXPECT_LT(DivertedDuring, 5u) << Ping;
    EXPECT_GE(After.SentPacketsIn - Before.SentPacketsIn, 20u);
    EXPECT_GE(After.SentPacketsOut - Before.SentPacketsOut, 20u);
    EXPECT_EQ(After.ProcessedIn - Before.ProcessedIn, After.SentPacketsIn - Before.SentPacketsIn);
    // An echo request of 100 bytes of data is a frame of 14 + 20 + 8 + 100.
    EXPECT_GE(After.SentBytesIn - Before.SentBytesIn, 20u * 142);

    // Switching latency on brings the frames back to the engine at once.
    Values.LatencyEnabled = true;
    Values.LatencyImpact = 100;
    Values.DelayFrom = 20;
    ApplySettings(ssLatency, Values);
    const std::string Delayed = Net->Peer.Output("ping -q -c 5 -i 0.2 -W 2 " + HostV4);
    EXPECT_GE(MinimumRtt(Delayed), 40.0) << Delayed;
    EXPECT_GE(Diverted() - DivertedBefore, 10u);
}

} // namespace
