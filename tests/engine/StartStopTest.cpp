// Starting and stopping a simulation again and again while frames flow, with
// every queue of the engine in use: nothing leaks (descriptors, threads,
// memory), each run's counters start from zero, and what the driver sent is
// exactly what the runs handed on before their stops returned.
#include "EngineHarness.h"
#include "engine/AsyncSend.h"
#include "tests/support/ProcessUsage.h"

#include <atomic>
#include <cstdlib>

namespace {

// LINKBENCH_LONG_TESTS (set by the "long" ctest label's runs) turns the
// hundred runs into a thousand.
int Runs() {
    return std::getenv("LINKBENCH_LONG_TESTS") ? 1000 : 100;
}

class StartStopTest : public TEngineHarness {
protected:
    void SetUp() override {
        TEngineHarness::SetUp();
        Driver->SetKeepDelivered(false);
        Values.DirectionIndex = tdBoth;
        Values.Rate = Rate("2000000");
        Values.LatencyEnabled = true;
        Values.LatencyImpact = 100;
        Values.LatencyKindIndex = lkRandom;
        Values.DelayFrom = 1;
        Values.DelayTo = 20;
        Values.LossEnabled = true;
        Values.LossImpact = 10;
        Values.DuplicationEnabled = true;
        Values.DuplicationImpact = 50;
        Values.ReorderingEnabled = true;
        Values.ReorderingImpact = 100;
        Values.ReorderingGap = 5;
        Values.CorruptionEnabled = true;
        Values.CorruptionImpact = 10;
    }

    // Both directions, a few frames a millisecond, whether intercepted or not.
    void Traffic() {
        for (uint32_t I = 0; !FStop.load(); ++I) {
            if (Driver->HeldCount(Adapter) < 1024) {
                const auto Bytes = Frame(I);
                Driver->PushFromWire(Adapter, Bytes.data(), Bytes.size());
                Driver->PushFromStack(Adapter, Bytes.data(), Bytes.size());
            }
            if (I % 2 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    uint64_t DriverSent() const {
        const TMemoryAdapterCounters C = Driver->Counters(Adapter);
        return C.SentToWire + C.SentToStack;
    }

    static uint64_t EngineSent() {
        const TEngineSnapshot C = CopyEngineSnapshot();
        return C.SentPacketsIn + C.SentPacketsOut;
    }

    // One run: the counters it ends with are its own, and the driver sends
    // exactly the frames it handed on, once the re-injection queues drain.
    void RunOnce() {
        const uint64_t SentBefore = DriverSent();
        Start();
        ASSERT_TRUE(WaitUntil([] {
            const TEngineSnapshot C = CopyEngineSnapshot();
            return C.SentPacketsIn + C.SentPacketsOut > 0;
        }));
        Simulator->StopSimulation();
        const uint64_t Handed = EngineSent();
        ASSERT_TRUE(WaitUntil([&] { return DriverSent() - SentBefore >= Handed; }));
        ASSERT_EQ(DriverSent() - SentBefore, Handed);
    }

    // The re-injection queues and the driver's rings are touched page by page
    // as frames first cycle through them: one plain run sends a lap of each,
    // so what grows after it is the engine's.
    void FirstLap() {
        const TSettingsValues Impaired = Values;
        Values = TSettingsValues{};
        Values.Rate = Rate(SUnlimited);
        Start();
        const uint32_t Lap = TSendThread::SendQueueSize + 1024;
        for (uint32_t I = 0; I < Lap; ++I) {
            while (Driver->HeldCount(Adapter) > 1024)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            PushIn(I);
            PushOut(I);
        }
        ASSERT_TRUE(WaitUntil([&] { return DriverSent() == 2 * Lap; }));
        Simulator->StopSimulation();
        Values = Impaired;
    }

    std::atomic<bool> FStop{false};
};

TEST_F(StartStopTest, RunsWhileFramesFlowLeakNothingAndSendNothingAfterTheirStop) {
    // The first start also opens the process-wide token event for good.
    FirstLap();
    std::thread Sender([&] { Traffic(); });
    const size_t Fds = ProcessUsage::OpenFds();
    const size_t Threads = ProcessUsage::Threads();
    const size_t Warm = ProcessUsage::ResidentBytes();
    const int Total = Runs();
    for (int Run = 0; Run < Total && !HasFatalFailure(); ++Run)
        RunOnce();
    const size_t Resident = ProcessUsage::ResidentBytes();
    EXPECT_EQ(ProcessUsage::OpenFds(), Fds);
    EXPECT_EQ(ProcessUsage::Threads(), Threads);
    FStop = true;
    Sender.join();
    ASSERT_FALSE(HasFatalFailure());
    // Frames pushed now pass straight through; none is sent by the program.
    const uint64_t SentAtEnd = DriverSent();
    const uint64_t PassedAtEnd = Driver->Counters(Adapter).PassedThrough;
    for (uint32_t I = 0; I < 100; ++I)
        PushIn(I);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(DriverSent(), SentAtEnd);
    EXPECT_EQ(Driver->Counters(Adapter).PassedThrough, PassedAtEnd + 100);

    const long long Growth = static_cast<long long>(Resident) - static_cast<long long>(Warm);
    RecordProperty("Runs", Total);
    RecordProperty("ResidentGrowthKiB", std::to_string(Growth / 1024));
    std::printf("%d runs, resident memory before %zu KiB, after %zu KiB\n", Total, Warm / 1024,
                Resident / 1024);
    EXPECT_LT(Growth, 2ll << 20);
}

} // namespace
