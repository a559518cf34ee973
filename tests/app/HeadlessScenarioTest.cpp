// A profile's scenario in a scripted run: hidden, on the real driver in a
// network namespace, the scenario plays as the simulation starts (a peer's ping
// sees its first step, which the profile's own settings do not have). Without
// a run-time limit the run ends with a scenario that does not loop; with one,
// the limit decides, also for a scenario that ended or loops.
#include "tests/app/ChildProcess.h"
#include "tests/app/TestDir.h"
#include "tests/support/NetNs.h"

#include <QFile>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

const std::string HostV4 = "10.77.32.1";
const std::string PeerV4 = "10.77.32.2";

// No latency of its own; the scenario delays everything 100 ms each way for
// 3 s, then takes the delay away for 2 s.
std::string ScenarioProfile(bool Loop) {
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<simulator-profile>\n"
                       "<general><direction>2</direction><cardindex>0</cardindex></general>\n"
                       "<scenario loop=\"") +
           (Loop ? "true" : "false") +
           "\">\n<step duration=\"3000\"><latency><enabled>true</enabled><delayfrom>100"
           "</delayfrom><impact>100</impact></latency></step>\n"
           "<step duration=\"2000\"><latency><enabled>false</enabled></latency></step>\n"
           "</scenario>\n</simulator-profile>\n";
}

struct TScriptedCase {
    const char* Name;
    bool Loop;
    const char* Runtime; // empty: none
    int AtLeastSeconds;  // the run lasts this long at least
};

class HeadlessScenario : public ::testing::TestWithParam<TScriptedCase> {};

TEST_P(HeadlessScenario, PlaysAndEndsAsTheLimitOrTheScenarioSays) {
    LB_REQUIRE(NetNs::Available(), "needs root for network namespaces");
    const TScriptedCase& Case = GetParam();
    NetNs::TTwoHosts Net("lbsh", HostV4, PeerV4);
    auto& [Host, Peer, Veth] = Net;
    ASSERT_GT(NetNs::MinimumRtt(Peer, HostV4), 0);

    TTestDir Dir;
    const std::string Profile = Dir.Path() + "/scenario.xml";
    {
        QFile File(QString::fromStdString(Profile));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(ScenarioProfile(Case.Loop).c_str());
    }
    std::vector<std::string> Arguments = {"/usr/sbin/ip", "netns",          "exec",
                                          Host.Name(),    LINKBENCH_BINARY, "/hide"};
    if (*Case.Runtime)
        Arguments.emplace_back(Case.Runtime);
    Arguments.push_back(Profile);
    const auto Started = std::chrono::steady_clock::now();
    TChildProcess Program(Arguments,
                          {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "QT_QPA_PLATFORM=offscreen",
                           "LINKBENCH_DRIVER=linux", "TMPDIR=" + Dir.Path(), "HOME=" + Dir.Path()},
                          Dir.Path() + "/stderr");
    // Within the first step, which has surely begun by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_GE(NetNs::MinimumRtt(Peer, HostV4, 3), 190.0) << Program.Stderr();

    const std::optional<int> Status = Program.Wait(30);
    const auto Ran = std::chrono::steady_clock::now() - Started;
    ASSERT_TRUE(Status) << "still running: " << Program.Stderr();
    EXPECT_EQ(*Status, 0) << Program.Stderr();
    EXPECT_GE(Ran, std::chrono::seconds(Case.AtLeastSeconds));
    EXPECT_EQ(Program.Stderr().find("Error"), std::string::npos) << Program.Stderr();
    const double After = NetNs::MinimumRtt(Peer, HostV4);
    EXPECT_GT(After, 0);
    EXPECT_LT(After, 50.0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, HeadlessScenario,
    ::testing::Values(TScriptedCase{"OnceWithoutLimitEndsWithIt", false, "", 5},
                      TScriptedCase{"LoopWithLimit", true, "/runtime:8", 8},
                      TScriptedCase{"OnceWithLongerLimit", false, "/runtime:8", 8}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
