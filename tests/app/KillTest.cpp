// The program killed outright (SIGKILL) in the middle of a simulation that
// holds frames for a minute behind a 64 kbit/s limit: its privileged helper
// must undo the diversion on its own, so the adapter carries traffic within
// a second, no tap and no process stays behind, and the next start works as
// configured. The helper killed instead: the kernel detaches its links, so
// the adapter works as quickly, and the program says that its driver
// stopped.
#include "tests/app/ChildProcess.h"
#include "tests/app/TestDir.h"
#include "tests/support/NetNs.h"
#include "tests/support/Poll.h"

#include <QFile>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

const std::string HostV4 = "10.77.32.1";
const std::string PeerV4 = "10.77.32.2";

std::string Profile(int DelayMs) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<simulator-profile>\n"
           "<general><rates><item><name>64 kbit/s</name><rate>64000</rate></item></rates>"
           "<direction>2</direction><rateindex>1</rateindex><cardindex>0</cardindex>"
           "</general>\n<latency><enabled>true</enabled><type>0</type><delayfrom>" +
           std::to_string(DelayMs) +
           "</delayfrom><impact>100</impact></latency>\n</simulator-profile>\n";
}

// The driver's taps are named lbw<index> and lbs<index>.
std::string Taps(const NetNs::TNamespace& Ns) {
    return Ns.Output("ip -o link show | grep -o \" lb[ws][0-9]*[:@]\" || true");
}

template <typename TCondition> bool WithinASecond(TCondition Condition) {
    return WithinSeconds(1, Condition);
}

// A ping may first have to resolve the host's address again, which the
// neighbour timers (a second apart) delay further on a machine busy with
// other tests' namespaces.
constexpr int PingSeconds = 3;

class Kill : public ::testing::Test {
protected:
    void SetUp() override {
        LB_REQUIRE(NetNs::Available(), "needs root for network namespaces");
        Net = std::make_unique<NetNs::TTwoHosts>("lbk", HostV4, PeerV4);
    }

    std::unique_ptr<TChildProcess> Run(int DelayMs, int Runtime) {
        const std::string Path = Dir.Path() + "/profile" + std::to_string(++FRuns) + ".xml";
        QFile File(QString::fromStdString(Path));
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Profile(DelayMs).c_str());
        File.close();
        return std::make_unique<TChildProcess>(
            std::vector<std::string>{"/usr/sbin/ip", "netns", "exec", Net->Host.Name(),
                                     LINKBENCH_BINARY, "/hide",
                                     "/runtime:" + std::to_string(Runtime), Path},
            std::vector<std::string>{
                "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "QT_QPA_PLATFORM=offscreen",
                "LINKBENCH_DRIVER=linux", "TMPDIR=" + Dir.Path(), "HOME=" + Dir.Path(),
                "XDG_CONFIG_HOME=" + Dir.Path() + "/config", "XDG_RUNTIME_DIR=" + Dir.Path()},
            Dir.Path() + "/stderr" + std::to_string(FRuns));
    }

    // Bounded: only a program that never intercepts reaches the end.
    bool WaitForTaps(TChildProcess& Program) {
        for (int Try = 0; Try < 200 && Program.Running(); ++Try) {
            if (!Taps(Net->Host).empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::unique_ptr<NetNs::TTwoHosts> Net;
    TTestDir Dir;
    int FRuns = 0;
};

TEST_F(Kill, KilledMidSimulationLeavesTheAdapterWorkingAndTheNextStartWorks) {
    auto Program = Run(60000, 600);
    ASSERT_TRUE(WaitForTaps(*Program)) << Program->Stderr();
    // Frames held for the minute and more waiting for tokens when it dies.
    EXPECT_NE(Net->Peer.Try("ping -q -c 40 -i 0.01 -s 1400 -w 2 " + HostV4 + " >/dev/null"), 0);
    Program->Kill(SIGKILL);
    ASSERT_EQ(Program->Wait(10), 128 + SIGKILL) << Program->Stderr();

    EXPECT_TRUE(WithinSeconds(PingSeconds, [&] {
        return Net->Peer.Try("ping -c 1 -W 0.2 " + HostV4 + " >/dev/null") == 0;
    }));
    EXPECT_TRUE(WithinASecond([&] { return Taps(Net->Host).empty(); })) << Taps(Net->Host);
    EXPECT_TRUE(
        WithinASecond([&] { return NetNs::Output("ip netns pids " + Net->Host.Name()).empty(); }));

    auto Again = Run(300, 12);
    ASSERT_TRUE(WaitForTaps(*Again)) << Again->Stderr();
    // The taps come a moment before the diversion, so the first replies may
    // still come straight back; once one is delayed, all must be.
    int Tries = 10;
    while (Tries-- > 0 && NetNs::MinimumRtt(Net->Peer, HostV4, 1) < 590.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double Rtt = NetNs::MinimumRtt(Net->Peer, HostV4);
    EXPECT_GE(Rtt, 590.0) << Again->Stderr();
    EXPECT_EQ(Again->Wait(30), 0) << Again->Stderr();
    EXPECT_EQ(Taps(Net->Host), "");
    EXPECT_GT(NetNs::MinimumRtt(Net->Peer, HostV4), 0);
}

TEST_F(Kill, AKilledHelperLeavesTheAdapterWorkingAndTheProgramReportsIt) {
    auto Program = Run(60000, 600);
    ASSERT_TRUE(WaitForTaps(*Program)) << Program->Stderr();
    ASSERT_TRUE(WithinASecond(
        [&] { return Net->Peer.Try("ping -c 1 -W 0.2 " + HostV4 + " >/dev/null") != 0; }));
    // The program's only child; the kernel keeps 15 characters of its name.
    const std::string Helper =
        NetNs::Output("pgrep -x -P " + std::to_string(Program->Pid()) + " linkbench-helpe || true");
    ASSERT_NE(Helper, "") << "no helper among the program's children";
    ASSERT_EQ(kill(std::stoi(Helper), SIGKILL), 0);

    EXPECT_TRUE(WithinSeconds(PingSeconds, [&] {
        return Net->Peer.Try("ping -c 1 -W 0.2 " + HostV4 + " >/dev/null") == 0;
    }));
    for (int Try = 0;
         Try < 50 && Program->Stderr().find("linkbench-helper ended") == std::string::npos; ++Try)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(Program->Stderr().find("The network driver stopped: the privileged helper "
                                     "linkbench-helper ended"),
              std::string::npos)
        << Program->Stderr();
    EXPECT_TRUE(Program->Running()) << "the program ends only when asked";
    Program->Kill(SIGTERM);
    EXPECT_TRUE(Program->Wait(10).has_value());
}

} // namespace
