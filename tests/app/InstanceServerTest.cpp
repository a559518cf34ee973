#include "app/InstanceServer.h"

#include "app/InstanceClient.h"
#include "app/InstanceDispatch.h"
#include "tests/app/TestDir.h"
#include "ui/MainView.h"

#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int SafetyMs = 20000;

struct TReceived {
    quint32 Code = 0;
    QString CommandLine;
    int Count = 0;
};

// Hands a message over from another thread, as a second process would, while
// this thread runs the event loop that serves it.
THandOverResult HandOverWhileServing(const std::string& Name, const TInstanceMessage& Message) {
    std::atomic<bool> Done{false};
    THandOverResult Result = hoNoInstance;
    std::thread Sender([&] {
        TInstanceLock Lock(Name);
        Result = HandOver(Name, Message, Lock);
        Done = true;
    });
    for (int Waited = 0; !Done && Waited < SafetyMs; Waited += 10)
        QTest::qWait(10);
    Sender.join();
    return Result;
}

class InstanceServer : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&FServer, &TInstanceServer::MessageReceived,
                         [this](quint32 Code, const QString& CommandLine) {
                             FReceived.Code = Code;
                             FReceived.CommandLine = CommandLine;
                             ++FReceived.Count;
                         });
    }

    TTestDir FDir;
    const std::string FName = FDir.Path() + "/CorvaneLinkbench-test";
    TInstanceServer FServer;
    TReceived FReceived;
};

} // namespace

TEST_F(InstanceServer, EveryCodeReachesTheRunningInstance) {
    ASSERT_TRUE(FServer.Listen(QString::fromStdString(FName)));
    const QString Text =
        QStringLiteral("/usr/bin/linkbench \"/home/me/a b.xml\" /runtime:10 Prüfung");
    const struct {
        TInstanceMessage Message;
        QString Expected;
    } Cases[] = {
        {{icCommandLine, Text.toStdU16String()}, Text},
        {{icBringToFront, {}}, {}},
        {{icClose, {}}, {}},
        {{4711, {}}, {}}, // unknown codes are answered and left alone
    };
    for (const auto& Case : Cases) {
        const int Before = FReceived.Count;
        EXPECT_EQ(HandOverWhileServing(FName, Case.Message), hoHandled);
        EXPECT_EQ(FReceived.Count, Before + 1);
        EXPECT_EQ(FReceived.Code, Case.Message.Code);
        EXPECT_EQ(FReceived.CommandLine, Case.Expected);
    }
}

TEST_F(InstanceServer, SocketIsPrivateToTheUser) {
    ASSERT_TRUE(FServer.Listen(QString::fromStdString(FName)));
    struct stat Info {};
    ASSERT_EQ(stat(FName.c_str(), &Info), 0);
    EXPECT_TRUE(S_ISSOCK(Info.st_mode));
    EXPECT_EQ(Info.st_uid, geteuid());
    EXPECT_EQ(Info.st_mode & 077, 0u);
}

TEST_F(InstanceServer, NameOfACrashedInstanceIsTakenOver) {
    MakeStaleSocket(FName);
    TInstanceLock Lock(FName);
    EXPECT_EQ(HandOver(FName, {icBringToFront, {}}, Lock), hoNoInstance);
    ASSERT_TRUE(FServer.Listen(QString::fromStdString(FName)));
    Lock.Release();
    EXPECT_EQ(HandOverWhileServing(FName, {icBringToFront, {}}), hoHandled);
    EXPECT_EQ(FReceived.Code, 4001u);
}

TEST_F(InstanceServer, NoInstanceWithoutAServer) {
    TInstanceLock Lock(FName);
    EXPECT_EQ(HandOver(FName, {icBringToFront, {}}, Lock), hoNoInstance);
}

TEST_F(InstanceServer, OversizedMessageIsDroppedUnanswered) {
    ASSERT_TRUE(FServer.Listen(QString::fromStdString(FName)));
    const int Fd = ConnectTo(FName);
    ASSERT_GE(Fd, 0);
    const uint32_t Header[2] = {icCommandLine, MaxInstanceData + 1};
    ASSERT_EQ(send(Fd, Header, sizeof(Header), MSG_NOSIGNAL), static_cast<ssize_t>(sizeof(Header)));
    std::atomic<ssize_t> Read{-2};
    std::thread Reader([&] {
        char Answer;
        Read = recv(Fd, &Answer, 1, 0);
    });
    for (int Waited = 0; Read == -2 && Waited < SafetyMs; Waited += 10)
        QTest::qWait(10);
    Reader.join();
    close(Fd);
    EXPECT_EQ(Read, 0); // closed without an answer
    EXPECT_EQ(FReceived.Count, 0);
}

TEST(InstanceDispatch, RunningWindowHandlesEachCode) {
    TSimulatorForm Form;
    Form.show();
    HandleInstanceMessage(Form, icCommandLine, QStringLiteral("linkbench /runtime:7"));
    EXPECT_EQ(Form.RuntimeLimit(), 7u);
    HandleInstanceMessage(Form, icBringToFront, {});
    EXPECT_TRUE(Form.isVisible());
    HandleInstanceMessage(Form, 4711, {});
    EXPECT_TRUE(Form.isVisible());
    HandleInstanceMessage(Form, icClose, {});
    EXPECT_FALSE(Form.isVisible());
}
