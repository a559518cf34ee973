#include "app/InstanceServer.h"

#include "app/InstanceClient.h"
#include "app/InstanceDispatch.h"
#include "tests/app/TestDir.h"
#include "ui/MainView.h"

#include <QTest>
#include <atomic>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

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

// Waits, serving events, until Condition holds; false when it never does.
bool ServeUntil(const std::function<bool()>& Condition) {
    for (int Waited = 0; !Condition() && Waited < SafetyMs; Waited += 10)
        QTest::qWait(10);
    return Condition();
}

// A client written by hand, on a thread of its own: sends Bytes, waits for
// the answer if asked to, then goes away.
class TRawClient final {
public:
    TRawClient(const std::string& Name, std::string Bytes, bool ReadAnswer)
        : FThread([this, Name, Bytes = std::move(Bytes), ReadAnswer] {
              const int Fd = ConnectTo(Name);
              if (Fd >= 0 && send(Fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL) > 0 && ReadAnswer) {
                  pollfd Poll{Fd, POLLIN, 0};
                  char Answer = 0;
                  FAnswered = poll(&Poll, 1, SafetyMs) == 1 && recv(Fd, &Answer, 1, 0) == 1 &&
                              Answer == InstanceAnswer;
              }
              if (Fd >= 0)
                  close(Fd);
              FGone = true;
          }) {}
    ~TRawClient() { FThread.join(); }
    TRawClient(const TRawClient&) = delete;
    TRawClient& operator=(const TRawClient&) = delete;

    bool Gone() const { return FGone; }
    bool Answered() const { return FAnswered; }

private:
    std::atomic<bool> FGone{false};
    std::atomic<bool> FAnswered{false};
    std::thread FThread;
};

class InstanceServer : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&FServer, &TInstanceServer::MessageReceived,
                         [this](quint32 Code, const QString& CommandLine) {
                             FReceived.Code = Code;
                             FReceived.CommandLine = CommandLine;
                             ++FReceived.Count;
                             FOrder.push_back(CommandLine);
                             // A message box: a nested event loop that a
                             // person ends, here the test.
                             if (FBoxOpenUntil) {
                                 FBoxShown = true;
                                 ServeUntil(std::exchange(FBoxOpenUntil, {}));
                                 FBoxShown = false;
                             }
                         });
    }

    TTestDir FDir;
    const std::string FName = FDir.Path() + "/CorvaneLinkbench-test";
    TInstanceServer FServer;
    TReceived FReceived;
    QStringList FOrder;
    std::function<bool()> FBoxOpenUntil;
    bool FBoxShown = false;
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

// Whenever a sender goes away (before its message is complete, right after
// sending it, or while the instance handles it in a nested event loop) the
// instance carries on and serves the next start. A sender that stays learns
// at once that its message arrived, whatever the handling does after.
TEST_F(InstanceServer, SenderThatGoesAwayAtAnyMomentLeavesTheInstanceServing) {
    ASSERT_TRUE(FServer.Listen(QString::fromStdString(FName)));
    const std::string Whole = EncodeInstanceMessage({icCommandLine, u"linkbench missing.xml"});
    const struct {
        const char* What;
        std::string Bytes;
        bool WaitForAnswer;
        bool BoxOpen; // the handling shows a box until the sender has gone
        int Delivered;
    } Cases[] = {
        {"half a message", Whole.substr(0, Whole.size() / 2), false, false, 0},
        {"half a header", Whole.substr(0, 3), false, false, 0},
        {"whole message, gone at once", Whole, false, false, 1},
        {"whole message, gone at once while a box shows", Whole, false, true, 1},
        {"answered, then gone while a box shows", Whole, true, true, 1},
    };
    for (const auto& Case : Cases) {
        const int Before = FReceived.Count;
        {
            TRawClient Client(FName, Case.Bytes, Case.WaitForAnswer);
            if (Case.BoxOpen)
                // Some rounds of events after the sender went, so the
                // instance sees the connection close while the box shows.
                FBoxOpenUntil = [&Client, Rounds = 0]() mutable {
                    return Client.Gone() && ++Rounds > 20;
                };
            EXPECT_TRUE(ServeUntil([&] {
                return Client.Gone() && FReceived.Count == Before + Case.Delivered && !FBoxShown;
            })) << Case.What;
            EXPECT_EQ(Client.Answered(), Case.WaitForAnswer) << Case.What;
            FBoxOpenUntil = {};
        }
        QTest::qWait(50);
        EXPECT_EQ(FReceived.Count, Before + Case.Delivered) << Case.What;
        EXPECT_EQ(HandOverWhileServing(FName, {icBringToFront, {}}), hoHandled) << Case.What;
        EXPECT_EQ(FReceived.Code, 4001u) << Case.What;
    }
}

// A message that arrives while another is being handled (its box shows)
// is answered at once but handled only after the first, never inside it.
TEST_F(InstanceServer, MessagesAreHandledOneAfterAnotherInOrderOfArrival) {
    ASSERT_TRUE(FServer.Listen(QString::fromStdString(FName)));
    std::atomic<THandOverResult> Second{hoNoInstance};
    int DeliveredWhileBoxShown = -1;
    FBoxOpenUntil = [&] {
        if (Second != hoHandled)
            return false;
        DeliveredWhileBoxShown = FReceived.Count;
        return true;
    };
    std::thread Senders([&] {
        TInstanceLock FirstLock(FName);
        EXPECT_EQ(HandOver(FName, {icCommandLine, u"linkbench first.xml"}, FirstLock), hoHandled);
        TInstanceLock SecondLock(FName);
        Second = HandOver(FName, {icCommandLine, u"linkbench second.xml"}, SecondLock);
    });
    EXPECT_TRUE(ServeUntil([&] { return FReceived.Count == 2; }));
    Senders.join();
    EXPECT_EQ(Second, hoHandled);
    EXPECT_EQ(DeliveredWhileBoxShown, 1);
    EXPECT_EQ(FOrder, QStringList({QStringLiteral("linkbench first.xml"),
                                   QStringLiteral("linkbench second.xml")}));
}

// An instance that takes the connection but never answers (stuck, or not
// ours to trust) does not keep a later start waiting.
TEST_F(InstanceServer, StartGivesUpOnAnInstanceThatNeverAnswers) {
    const int Listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::strncpy(Address.sun_path, FName.c_str(), sizeof(Address.sun_path) - 1);
    ASSERT_EQ(bind(Listening, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)), 0);
    ASSERT_EQ(listen(Listening, 4), 0);
    TInstanceLock Lock(FName);
    EXPECT_EQ(HandOver(FName, {icBringToFront, {}}, Lock, std::chrono::milliseconds(200)),
              hoNoAnswer);
    EXPECT_FALSE(HandOverFailure(hoNoAnswer).empty());
    close(Listening);
}

// A start that holds the lock for ever (hung, or stopped in a debugger)
// makes later starts give up and name it, not wait with it. The lock
// belongs to an open file, so a second one in this process stands for
// another start.
TEST_F(InstanceServer, LockHeldTooLongIsGivenUpWithTheHolder) {
    std::optional<TInstanceLock> Held(std::in_place, FName);
    ASSERT_TRUE(Held->Taken());
    const TInstanceLock Waiting(FName, std::chrono::milliseconds(200));
    EXPECT_FALSE(Waiting.Taken());
    EXPECT_NE(Waiting.Failure().find("process " + std::to_string(getpid())), std::string::npos)
        << Waiting.Failure();
    EXPECT_NE(Waiting.Failure().find(FName + ".lock"), std::string::npos) << Waiting.Failure();
    Held.reset();
    const TInstanceLock After(FName, std::chrono::milliseconds(200));
    EXPECT_TRUE(After.Taken());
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
