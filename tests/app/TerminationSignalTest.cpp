// The program ended from outside while it simulates, hidden: by a service
// manager (SIGTERM), Ctrl+C in its terminal (SIGINT) or the end of the
// session (SIGHUP). It ends as a closed window does: status 0, the
// configuration of this run stored for the next, and on the real driver the
// adapter given back, no tap left and traffic undelayed at once.
#include "app/TerminationSignals.h"
#include "tests/app/ChildProcess.h"
#include "tests/app/TestDir.h"
#include "tests/support/NetNs.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Upper bounds that only a hung program reaches.
constexpr int EndSeconds = 20;

std::string Profile(int DelayMs) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<simulator-profile>\n"
           "<general><direction>2</direction><cardindex>0</cardindex></general>\n"
           "<latency><enabled>true</enabled><type>0</type><delayfrom>" +
           std::to_string(DelayMs) +
           "</delayfrom><impact>100</impact></latency>\n</simulator-profile>\n";
}

class TerminationSignal : public ::testing::Test {
protected:
    std::string WriteProfile(int DelayMs) {
        std::string Path = FDir.Path() + "/p" + std::to_string(DelayMs) + ".xml";
        QFile File(QString::fromStdString(Path));
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Profile(DelayMs).c_str());
        return Path;
    }

    // Stored settings and the socket stay in the test's folder.
    std::vector<std::string> Environment(const std::string& Driver) const {
        return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                "QT_QPA_PLATFORM=offscreen",
                "LINKBENCH_DRIVER=" + Driver,
                "HOME=" + FDir.Path(),
                "XDG_CONFIG_HOME=" + FDir.Path() + "/config",
                "XDG_RUNTIME_DIR=" + FDir.Path()};
    }

    // The program serves later starts once it is ready to end properly.
    bool WaitUntilServing(TChildProcess& Program) const {
        const QString Socket = QString::fromStdString(FDir.InstanceSocket());
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(EndSeconds);
        while (!QFileInfo::exists(Socket) && Program.Running() &&
               std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return QFileInfo::exists(Socket);
    }

    QByteArray StoredConfiguration() const {
        const QSettings Stored(
            QString::fromStdString(FDir.Path() + "/config/Corvane/Corvane Linkbench.conf"),
            QSettings::IniFormat);
        return Stored.value("Configuration").toByteArray();
    }

    TTestDir FDir;
};

TEST_F(TerminationSignal, EndsAsClosingTheWindowDoes) {
    const struct {
        int Signal;
        int DelayMs;
    } Cases[] = {{SIGTERM, 251}, {SIGINT, 252}, {SIGHUP, 253}};
    for (const auto& Case : Cases) {
        TChildProcess Program({LINKBENCH_BINARY, "/hide", WriteProfile(Case.DelayMs)},
                              Environment("memory"), FDir.Path() + "/stderr");
        ASSERT_TRUE(WaitUntilServing(Program)) << Case.Signal << Program.Stderr();
        Program.Kill(Case.Signal);
        EXPECT_EQ(Program.Wait(EndSeconds), 0) << Case.Signal << Program.Stderr();
        EXPECT_TRUE(StoredConfiguration().contains(
            ("<delayfrom>" + std::to_string(Case.DelayMs) + "</delayfrom>").c_str()))
            << Case.Signal << StoredConfiguration().toStdString();
        EXPECT_EQ(Program.Stderr().find("Unable"), std::string::npos) << Program.Stderr();
        EXPECT_EQ(Program.Stderr().find("Error"), std::string::npos) << Program.Stderr();
    }
}

// The driver's taps are named lbw<index> and lbs<index>.
std::string Taps(const NetNs::TNamespace& Ns) {
    return Ns.Output("ip -o link show | grep -o \" lb[ws][0-9]*[:@]\" || true");
}

TEST_F(TerminationSignal, GivesTheAdapterBack) {
    LB_REQUIRE(NetNs::Available(), "needs root for network namespaces");
    NetNs::TTwoHosts Net("lbt", "10.77.33.1", "10.77.33.2");
    auto& [Host, Peer, Veth] = Net;
    ASSERT_GT(NetNs::MinimumRtt(Peer, "10.77.33.1"), 0);

    TChildProcess Program({"/usr/sbin/ip", "netns", "exec", Host.Name(), LINKBENCH_BINARY, "/hide",
                           WriteProfile(150)},
                          Environment("linux"), FDir.Path() + "/stderr");
    ASSERT_TRUE(WaitUntilServing(Program)) << Program.Stderr();
    // The taps come before the links that divert into them, and a busy
    // machine may answer a ping in between: wait for one that is delayed.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(EndSeconds);
    while (NetNs::MinimumRtt(Peer, "10.77.33.1", 1) < 290.0 &&
           std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(Taps(Host), "") << Program.Stderr();
    EXPECT_GE(NetNs::MinimumRtt(Peer, "10.77.33.1"), 290.0) << Program.Stderr();
    Program.Kill(SIGTERM);
    EXPECT_EQ(Program.Wait(EndSeconds), 0) << Program.Stderr();
    EXPECT_EQ(Taps(Host), "");
    const double After = NetNs::MinimumRtt(Peer, "10.77.33.1");
    EXPECT_GT(After, 0);
    EXPECT_LT(After, 50.0);
    EXPECT_TRUE(StoredConfiguration().contains("<delayfrom>150</delayfrom>"));
}

sighandler_t Disposition(int Signal) {
    struct sigaction Action {};
    sigaction(Signal, nullptr, &Action);
    return Action.sa_handler;
}

// In this process: a signal waits in the pair until the receivers are
// ready, arrives once, leaves the default action behind for a second one,
// and a signal ignored from the start (nohup) stays ignored.
TEST(TerminationSignals, SignalWaitsForTheReceiversAndIgnoredOnesStayIgnored) {
    signal(SIGHUP, SIG_IGN);
    int Received = 0;
    {
        TTerminationSignals Signals;
        QObject::connect(&Signals, &TTerminationSignals::Received, [&] { ++Received; });
        EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
        ASSERT_EQ(raise(SIGTERM), 0);
        QTest::qWait(50);
        EXPECT_EQ(Received, 0);
        Signals.Deliver();
        for (int Waited = 0; Received == 0 && Waited < EndSeconds * 1000; Waited += 10)
            QTest::qWait(10);
        EXPECT_EQ(Received, 1);
        EXPECT_EQ(Disposition(SIGTERM), SIG_DFL);
        ASSERT_EQ(raise(SIGHUP), 0);
        QTest::qWait(50);
        EXPECT_EQ(Received, 1);
    }
    EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
    EXPECT_EQ(Disposition(SIGINT), SIG_DFL);
    signal(SIGHUP, SIG_DFL);
}

} // namespace
