// A later start (the real program) hands over a profile that cannot be
// opened to an instance that runs a simulation, and the instance's error box
// waits for a click. The later start ends at once with status 0, since the
// error is the instance's to show; the box is closed only after it has gone,
// and the instance goes on simulating and serves the next start. The running
// instance is this test process: its window and engine on the in-memory
// driver, with a message handler that holds each box open until told.
#include "app/InstanceDispatch.h"
#include "app/InstanceServer.h"
#include "gui/Common.h"
#include "platform/MemoryDriver.h"
#include "tests/app/ChildProcess.h"
#include "tests/app/TestDir.h"
#include "ui/MainView.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Upper bounds that only a hung program reaches.
constexpr int EndSeconds = 20;

// A box open until Close() is called from any thread, as a person would
// leave it standing; the texts are read after the boxes are gone.
class TBoxes final {
public:
    TBoxes() {
        SetMessageHandler([this](TMessageKind, const QString& Text) {
            FTexts << Text;
            QEventLoop Loop;
            FLoop = &Loop;
            FOpen = true;
            Loop.exec();
            FOpen = false;
            FLoop = nullptr;
            return false;
        });
    }
    ~TBoxes() { SetMessageHandler({}); }
    TBoxes(const TBoxes&) = delete;
    TBoxes& operator=(const TBoxes&) = delete;

    bool WaitUntilOpen() const {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(EndSeconds);
        while (!FOpen && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return FOpen;
    }
    bool Open() const { return FOpen; }
    void Close() {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this] {
                if (FLoop)
                    FLoop->quit();
            },
            Qt::QueuedConnection);
    }
    const QStringList& Texts() const { return FTexts; }

private:
    std::atomic<bool> FOpen{false};
    QEventLoop* FLoop = nullptr;
    QStringList FTexts;
};

TEST(HandOverDuringMessageBox, LaterStartEndsAtOnceAndTheInstanceOutlivesIt) {
    TTestDir Dir;
    TMemoryDriver Driver(TMemoryDriver::DefaultAdapters(), 4096);
    TInstanceServer Server;
    ASSERT_TRUE(Server.Listen(QString::fromStdString(Dir.InstanceSocket())));
    TSimulatorForm Form(&Driver);
    ServeInstanceMessages(Server, Form);
    Form.StartSimulation();
    ASSERT_TRUE(Form.Running());
    TBoxes Boxes;

    const std::vector<std::string> Environment{
        "PATH=/usr/bin:/bin",   "QT_QPA_PLATFORM=offscreen", "LINKBENCH_DRIVER=none",
        "TMPDIR=" + Dir.Path(), "HOME=" + Dir.Path(),        "XDG_RUNTIME_DIR=" + Dir.Path()};
    std::optional<int> Handed, Next;
    bool BoxShown = false, EndedWhileBoxShown = false;
    std::string Stderr;
    QEventLoop Loop;
    // The later starts run from a thread of their own: this one serves them.
    std::thread Starter([&] {
        {
            TChildProcess Later({LINKBENCH_BINARY, Dir.Path() + "/missing.xml"}, Environment,
                                Dir.Path() + "/stderr1");
            Handed = Later.Wait(EndSeconds);
            BoxShown = Boxes.WaitUntilOpen();
            EndedWhileBoxShown = Handed && Boxes.Open();
            // A start still waiting is given up on, as a script's time-out does.
            Later.Kill(SIGTERM);
            Later.Wait(EndSeconds);
            Stderr = Later.Stderr();
        }
        Boxes.Close();
        TChildProcess Following({LINKBENCH_BINARY}, Environment, Dir.Path() + "/stderr2");
        Next = Following.Wait(EndSeconds);
        QMetaObject::invokeMethod(&Loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    Loop.exec();
    Starter.join();

    EXPECT_EQ(Handed, 0) << Stderr;
    EXPECT_TRUE(BoxShown);
    EXPECT_TRUE(EndedWhileBoxShown);
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_TRUE(Boxes.Texts().front().startsWith(QStringLiteral("Unable to open the profile: ")))
        << Boxes.Texts().front().toStdString();
    EXPECT_EQ(Next, 0);
    EXPECT_TRUE(Form.Running());
    Form.StopSimulation();
}

} // namespace
