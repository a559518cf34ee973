// A hundred later starts in a row, each handing a profile to an instance that
// runs a simulation on the in-memory driver: every command line arrives and
// is applied, in order, and the packet path keeps carrying frames all along,
// since the profile loads happen on the GUI thread and the engine's threads
// never wait for it. The running instance is this test process (its window
// and engine, serving the name the later starts look for); the later starts
// are the real program.
#include "app/InstanceDispatch.h"
#include "app/InstanceServer.h"
#include "engine/EngineAccess.h"
#include "platform/MemoryDriver.h"
#include "tests/app/ChildProcess.h"
#include "tests/app/TestDir.h"
#include "ui/MainView.h"

#include <QEventLoop>
#include <QFile>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr int Starts = 100;

// Nothing enabled; the loss slider's position tells which profile was applied.
std::string Profile(int LossImpact) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<simulator-profile>\n"
           "<general><direction>2</direction><cardindex>0</cardindex></general>\n"
           "<loss><enabled>false</enabled><impact>" +
           std::to_string(LossImpact) + "</impact></loss>\n</simulator-profile>\n";
}

void WriteFile(const std::string& Path, const std::string& Text) {
    QFile File(QString::fromStdString(Path));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Text.c_str());
}

int32_t AppliedLossImpact() {
    return CopySettings().Loss.Impact;
}

// A later start ends as soon as the instance has its command line, which the
// instance applies a moment later; an upper bound that only a lost command
// line reaches.
int32_t AppliedLossImpactOnceApplied(int32_t Expected) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (AppliedLossImpact() != Expected && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return AppliedLossImpact();
}

// Frames from the wire, about one a millisecond, never overflowing the ring.
class TTraffic {
public:
    TTraffic(TMemoryDriver& Driver, THandle Adapter)
        : FThread([this, &Driver, Adapter] {
              std::vector<uint8_t> Frame(100, 0);
              while (!FStop.load()) {
                  if (Driver.HeldCount(Adapter) < 1024)
                      Driver.PushFromWire(Adapter, Frame.data(), Frame.size());
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~TTraffic() {
        FStop = true;
        FThread.join();
    }

private:
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

TEST(SecondInstances, HundredStartsAllArriveWhileFramesKeepFlowing) {
    TTestDir Dir;
    TMemoryDriver Driver(TMemoryDriver::DefaultAdapters(), 4096);
    Driver.SetKeepDelivered(false);
    const THandle Adapter = Driver.FindAdapter("mem0");
    TInstanceServer Server;
    ASSERT_TRUE(Server.Listen(QString::fromStdString(Dir.InstanceSocket())));
    TSimulatorForm Form(&Driver);
    ServeInstanceMessages(Server, Form);
    const std::string First = Dir.Path() + "/first.xml";
    WriteFile(First, Profile(0));
    ASSERT_TRUE(Form.LoadProfile(QString::fromStdString(First)));
    Form.StartSimulation();
    ASSERT_TRUE(Form.Running());
    for (int I = 1; I <= Starts; ++I)
        WriteFile(Dir.Path() + "/p" + std::to_string(I) + ".xml", Profile(I));
    TTraffic Traffic(Driver, Adapter);

    // The later starts run from a thread of their own: this one serves them.
    std::vector<int> Statuses, Applied;
    std::vector<uint64_t> Carried;
    std::string Stderr;
    QEventLoop Loop;
    std::thread Starter([&] {
        for (int I = 1; I <= Starts; ++I) {
            TChildProcess Later({LINKBENCH_BINARY, Dir.Path() + "/p" + std::to_string(I) + ".xml"},
                                {"PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen",
                                 "LINKBENCH_DRIVER=none", "TMPDIR=" + Dir.Path(),
                                 "HOME=" + Dir.Path(), "XDG_RUNTIME_DIR=" + Dir.Path()},
                                Dir.Path() + "/stderr");
            Statuses.push_back(Later.Wait(20).value_or(-1));
            Applied.push_back(AppliedLossImpactOnceApplied(I));
            Carried.push_back(Driver.Counters(Adapter).SentToStack);
            if (Statuses.back() != 0)
                Stderr += Later.Stderr();
        }
        QMetaObject::invokeMethod(&Loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    Loop.exec();
    Starter.join();
    EXPECT_TRUE(Form.Running());
    Form.StopSimulation();

    ASSERT_EQ(Statuses.size(), static_cast<size_t>(Starts));
    int Stalled = 0;
    for (int I = 0; I < Starts; ++I) {
        EXPECT_EQ(Statuses[I], 0) << "start " << I + 1 << ": " << Stderr;
        EXPECT_EQ(Applied[I], I + 1) << "start " << I + 1;
        if (I > 0 && Carried[I] == Carried[I - 1])
            ++Stalled;
    }
    RecordProperty("FramesCarried", std::to_string(Carried.back() - Carried.front()));
    std::printf("%d later starts; %llu frames carried meanwhile; %d starts without a frame\n",
                Starts, static_cast<unsigned long long>(Carried.back() - Carried.front()), Stalled);
    EXPECT_EQ(Stalled, 0);
}

} // namespace
