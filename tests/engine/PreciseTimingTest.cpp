// Precise timing on the memory driver: the reading thread, polling, releases
// the delayed frames itself, in order and never before their delay; and
// frames waiting when the switch changes, either way, still leave. How late
// they leave is a figure of bench/engine/bench_precise_timing, not of these
// tests.
#include "EngineHarness.h"
#include "engine/CaptureSink.h"
#include "engine/LatencyQueue.h"
#include "engine/Process.h"
#include "engine/TuningValues.h"

#include <map>

namespace {

// The frame carries the moment it was pushed, after its sequence number.
constexpr size_t PushedAtOffset = SequenceOffset + sizeof(uint32_t);
constexpr int32_t DelayMs = 20;

// The after-processing capture, noting when each frame was released.
class TReleaseLog final : public TCaptureSink {
public:
    struct TEntry {
        uint32_t Sequence;
        bool Outgoing;
        uint64_t PushedAt, WrittenAt;
    };
    void Write(const uint8_t* Frame, int32_t) override {
        TEntry Entry{0, false, 0, Clock::NowNs()};
        std::memcpy(&Entry.Sequence, Frame + SequenceOffset, sizeof Entry.Sequence);
        std::memcpy(&Entry.PushedAt, Frame + PushedAtOffset, sizeof Entry.PushedAt);
        Entry.Outgoing = Entry.Sequence >= OutgoingBase;
        std::lock_guard Lock(FLock);
        FEntries.push_back(Entry);
    }
    std::vector<TEntry> Entries() const {
        std::lock_guard Lock(FLock);
        return FEntries;
    }
    static constexpr uint32_t OutgoingBase = 1000000;

private:
    mutable std::mutex FLock;
    std::vector<TEntry> FEntries;
};

class PreciseTimingTest : public TEngineHarness {
protected:
    void TearDown() override {
        Simulator->StopSimulation();
        TEngineHarness::TearDown();
    }

    void StartDelayed() {
        Values.LatencyEnabled = true;
        Values.LatencyImpact = 100;
        Values.DelayFrom = DelayMs;
        auto After = std::make_unique<TReleaseLog>();
        Released = After.get();
        Simulator->StartSimulation(TSimulationStart{Adapter, nullptr, std::move(After)}, Values);
        ASSERT_TRUE(Simulator->Running());
        ASSERT_TRUE(
            WaitUntil([&] { return Driver->AdapterMode(Adapter) == AdapterModeIntercept; }));
    }

    // Frames in both directions, a millisecond apart.
    void PushBoth(uint32_t From, uint32_t Count) {
        for (uint32_t I = From; I < From + Count; ++I) {
            for (const bool Outgoing : {false, true}) {
                auto Bytes = Frame(Outgoing ? TReleaseLog::OutgoingBase + I : I);
                const uint64_t Now = Clock::NowNs();
                std::memcpy(Bytes.data() + PushedAtOffset, &Now, sizeof Now);
                ASSERT_TRUE(Outgoing ? Driver->PushFromStack(Adapter, Bytes.data(), Bytes.size())
                                     : Driver->PushFromWire(Adapter, Bytes.data(), Bytes.size()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Count frames of each direction released once, in the order pushed, none
    // before its delay, and Fresh more of each handed to the driver.
    void ExpectReleasedInTime(size_t Count, size_t Fresh) {
        EXPECT_TRUE(WaitUntil([&] { return Released->Entries().size() >= 2 * Count; }));
        const auto Entries = Released->Entries();
        EXPECT_EQ(Entries.size(), 2 * Count);
        std::map<bool, uint32_t> Next{{false, 0}, {true, TReleaseLog::OutgoingBase}};
        for (const auto& Entry : Entries) {
            EXPECT_EQ(Entry.Sequence, Next[Entry.Outgoing]++);
            EXPECT_GE(Entry.WrittenAt - Entry.PushedAt, static_cast<uint64_t>(DelayMs) * 1000000)
                << Entry.Sequence;
        }
        EXPECT_EQ(Collect(false, Fresh).size(), Fresh);
        EXPECT_EQ(Collect(true, Fresh).size(), Fresh);
    }

    static size_t QueuedForDelay() {
        std::lock_guard Lock(LatencyQueueLock);
        return LatencyQueue->Count();
    }

    TReleaseLog* Released = nullptr;
};

// A reading thread on its own, without the release thread: polling, it lets
// the delayed frames go itself, in order and on time; sleeping, it never does.
TEST_F(PreciseTimingTest, TheReaderAloneReleasesOnlyWhilePolling) {
    Values.LatencyEnabled = true;
    Values.LatencyImpact = 100;
    Values.DelayFrom = DelayMs;
    for (const bool Precise : {true, false}) {
        SCOPED_TRACE(Precise);
        PreciseTiming.store(Precise);
        CreateEngineQueues();
        ApplySettings(ssAll, Values);
        auto After = std::make_unique<TReleaseLog>();
        Released = After.get();
        {
            std::lock_guard Lock(RateLock);
            AfterWriter = Released;
        }
        {
            TNormalProcess::TNormalThread Reader(*Driver, Adapter);
            Reader.Start();
            ASSERT_EQ(Reader.WaitUntilReading(StartTimeoutMs), "");
            PushBoth(0, 50);
            if (Precise) {
                ExpectReleasedInTime(50, 50);
            } else {
                ASSERT_TRUE(WaitUntil([&] { return QueuedForDelay() == 100; }));
                std::this_thread::sleep_for(std::chrono::milliseconds(4 * DelayMs));
                EXPECT_TRUE(Released->Entries().empty());
                EXPECT_EQ(QueuedForDelay(), 100u);
            }
        }
        {
            std::lock_guard Lock(RateLock);
            AfterWriter = nullptr;
        }
        FreeEngineQueues();
    }
}

// Switched on while frames wait and none arrives, the reader still sleeps:
// the release thread lets them go. Switched off while the reader polls, the
// release thread takes over again.
TEST_F(PreciseTimingTest, FramesWaitingWhenTheSwitchChangesStillLeave) {
    StartDelayed();
    PushBoth(0, 20);
    PreciseTiming.store(true);
    ExpectReleasedInTime(20, 20);
    PushBoth(20, 20);
    PreciseTiming.store(false);
    ExpectReleasedInTime(40, 20);
}

} // namespace
