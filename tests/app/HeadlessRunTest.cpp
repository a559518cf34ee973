// The program scripted without a display: hidden, driven by a profile with
// a run-time limit, on the real driver in a network namespace. A peer's
// ping sees the profile's delay while it runs, the program ends by itself
// with status 0, and the adapter works as before afterwards. A run whose start
// cannot intercept the adapter ends at once with a failure status and the
// reason.
#include "tests/app/ChildProcess.h"
#include "tests/app/TestDir.h"
#include "tests/support/NetNs.h"

#include <QFile>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

const std::string HostV4 = "10.77.31.1";
const std::string PeerV4 = "10.77.31.2";

// 100 ms each way for every packet of either direction.
const char* const DelayProfile =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<simulator-profile>\n"
    "<general><direction>2</direction><cardindex>0</cardindex></general>\n"
    "<latency><enabled>true</enabled><type>0</type><delayfrom>100</delayfrom>"
    "<impact>100</impact></latency>\n</simulator-profile>\n";

TEST(HeadlessRun, ProfileWithRuntimeDelaysTrafficAndEnds) {
    LB_REQUIRE(NetNs::Available(), "needs root for network namespaces");
    NetNs::TTwoHosts Net("lbh", HostV4, PeerV4);
    auto& [Host, Peer, Veth] = Net;
    ASSERT_GT(NetNs::MinimumRtt(Peer, HostV4), 0);

    TTestDir Dir;
    const std::string Profile = Dir.Path() + "/delay.xml";
    {
        QFile File(QString::fromStdString(Profile));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(DelayProfile);
    }
    const auto Started = std::chrono::steady_clock::now();
    TChildProcess Program({"/usr/sbin/ip", "netns", "exec", Host.Name(), LINKBENCH_BINARY, "/hide",
                           "/runtime:10", Profile},
                          {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "QT_QPA_PLATFORM=offscreen",
                           "LINKBENCH_DRIVER=linux", "TMPDIR=" + Dir.Path(), "HOME=" + Dir.Path()},
                          Dir.Path() + "/stderr");
    // The first seconds of the run: the start has surely happened by then.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double Delayed = NetNs::MinimumRtt(Peer, HostV4);
    EXPECT_GE(Delayed, 190.0) << Program.Stderr();

    const std::optional<int> Status = Program.Wait(30);
    const auto Ran = std::chrono::steady_clock::now() - Started;
    ASSERT_TRUE(Status) << Program.Stderr();
    EXPECT_EQ(*Status, 0) << Program.Stderr();
    EXPECT_GE(Ran, std::chrono::seconds(9));
    EXPECT_EQ(Program.Stderr().find("Unable"), std::string::npos) << Program.Stderr();
    EXPECT_EQ(Program.Stderr().find("Error"), std::string::npos) << Program.Stderr();

    const double After = NetNs::MinimumRtt(Peer, HostV4);
    EXPECT_GT(After, 0);
    EXPECT_LT(After, 50.0);
}

// The driver names its taps after the interface's index; an interface that
// already has the name of one makes the diversion, and so the start, fail.
TEST(HeadlessRun, StartThatCannotInterceptEndsWithFailureAndTheReason) {
    LB_REQUIRE(NetNs::Available(), "needs root for network namespaces");
    NetNs::TNamespace Host("lbhh");
    NetNs::TNamespace Peer("lbhp");
    NetNs::TVeth Veth(Host, Peer);
    std::string Index = Host.Output("cat /sys/class/net/" + Veth.NameA + "/ifindex");
    Index.erase(Index.find_last_not_of("\n") + 1);
    const std::string Tap = "lbw" + Index;
    Host.Exec("ip link add " + Tap + " type veth peer name " + Tap + "p");

    TTestDir Dir;
    const std::string Profile = Dir.Path() + "/delay.xml";
    {
        QFile File(QString::fromStdString(Profile));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(DelayProfile);
    }
    TChildProcess Program({"/usr/sbin/ip", "netns", "exec", Host.Name(), LINKBENCH_BINARY, "/hide",
                           "/runtime:30", Profile},
                          {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "QT_QPA_PLATFORM=offscreen",
                           "LINKBENCH_DRIVER=linux", "TMPDIR=" + Dir.Path(), "HOME=" + Dir.Path()},
                          Dir.Path() + "/stderr");
    // Well before the run-time limit: the program ends by itself.
    const std::optional<int> Status = Program.Wait(20);
    ASSERT_TRUE(Status) << Program.Stderr();
    EXPECT_NE(*Status, 0) << Program.Stderr();
    const std::string Reason = "Failed to set filter: creating tap " + Tap + ": Invalid argument";
    const std::string Stderr = Program.Stderr();
    EXPECT_NE(Stderr.find(Reason), std::string::npos) << Stderr;
    EXPECT_EQ(Stderr.find(Reason), Stderr.rfind(Reason)) << "reported twice: " << Stderr;
    EXPECT_EQ(Stderr.find("Error occured in"), std::string::npos) << Stderr;
}

} // namespace
