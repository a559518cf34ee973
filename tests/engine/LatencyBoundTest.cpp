// The latency queue under a flood: it stops at MaxQueueSize frames, the rest
// are lost and counted, memory stays near the bound, and the frames inside
// it still leave in arrival order and never before their delay.
#include "EngineHarness.h"
#include "engine/CaptureSink.h"
#include "engine/EffectChartNotify.h"
#include "engine/LatencyQueue.h"
#include "tests/support/ProcessUsage.h"

#include <atomic>

namespace {

// The frame carries the moment it was pushed, after its sequence number.
constexpr size_t PushedAtOffset = SequenceOffset + sizeof(uint32_t);

class TLossCount final : public TEffectChartSink {
public:
    void PostEffect(TEffectMessage Message, uintptr_t) override {
        if (Message == CM_EFFECT_LOSS)
            ++Losses;
    }
    std::atomic<uint64_t> Losses{0};
};

// The after-processing sink sees each frame at the moment it is released.
class TReleaseLog final : public TCaptureSink {
public:
    struct TRelease {
        uint32_t Sequence;
        uint64_t PushedAt, ReleasedAt;
    };
    void Write(const uint8_t* Frame, int32_t) override {
        TRelease Release{0, 0, Clock::NowNs()};
        std::memcpy(&Release.Sequence, Frame + SequenceOffset, sizeof Release.Sequence);
        std::memcpy(&Release.PushedAt, Frame + PushedAtOffset, sizeof Release.PushedAt);
        std::lock_guard Lock(FLock);
        FReleases.push_back(Release);
    }
    std::vector<TRelease> Releases() const {
        std::lock_guard Lock(FLock);
        return FReleases;
    }

private:
    mutable std::mutex FLock;
    std::vector<TRelease> FReleases;
};

class LatencyBoundTest : public TEngineHarness {
protected:
    // A flood cycles through every slot of the driver's ring; a small ring
    // keeps its share of the memory measured apart from the queue's.
    void SetUp() override {
        TEngineHarness::SetUp();
        Simulator.reset();
        Driver = std::make_unique<TMemoryDriver>(TMemoryDriver::DefaultAdapters(), 1024);
        Adapter = Driver->FindAdapter("mem0");
        Simulator = std::make_unique<TSimulator>(*Driver);
    }
    void TearDown() override {
        SetEffectChartSink(nullptr);
        TEngineHarness::TearDown();
    }

    void StartDelayed(int32_t DelayMs, std::unique_ptr<TCaptureSink> After = nullptr) {
        Values.DirectionIndex = tdBoth;
        Values.LatencyEnabled = true;
        Values.LatencyImpact = 100;
        Values.DelayFrom = DelayMs;
        Simulator->StartSimulation(TSimulationStart{Adapter, nullptr, std::move(After)}, Values);
        ASSERT_TRUE(Simulator->Running());
        ASSERT_TRUE(
            WaitUntil([&] { return Driver->AdapterMode(Adapter) == AdapterModeIntercept; }));
    }

    // Pushes from the wire as fast as the read thread takes them, never
    // letting the driver's own ring overflow.
    void Flood(uint32_t Count) {
        for (uint32_t I = 0; I < Count; ++I) {
            while (Driver->HeldCount(Adapter) > 512)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            auto Bytes = Frame(I);
            const uint64_t Now = Clock::NowNs();
            std::memcpy(Bytes.data() + PushedAtOffset, &Now, sizeof Now);
            ASSERT_TRUE(Driver->PushFromWire(Adapter, Bytes.data(), Bytes.size()));
        }
        ASSERT_TRUE(WaitUntil([&] {
            const TEngineSnapshot C = CopyEngineSnapshot();
            return C.DelayedIn + C.LostIn == Count;
        }));
    }

    static size_t QueuedForDelay() { return CopyEngineSnapshot().LatencyQueued; }

    TLossCount Effects;
};

TEST_F(LatencyBoundTest, FloodUnderAMinuteOfDelayStopsAtTheBoundAndLosesTheRest) {
    SetEffectChartSink(&Effects);
    StartDelayed(60000);
    const size_t Bound = static_cast<size_t>(MaxQueueSize);
    const uint32_t Pushed = static_cast<uint32_t>(Bound) * 8;
    const size_t Before = ProcessUsage::ResidentBytes();
    Flood(Pushed);
    const size_t Grown =
        ProcessUsage::ResidentBytes() - std::min(Before, ProcessUsage::ResidentBytes());
    const TEngineSnapshot C = CopyEngineSnapshot();
    EXPECT_EQ(QueuedForDelay(), Bound);
    EXPECT_EQ(C.DelayedIn, Bound);
    EXPECT_EQ(C.LostIn, Pushed - Bound);
    EXPECT_EQ(C.SentPacketsIn, 0u);
    EXPECT_GT(Effects.Losses.load(), 0u);
    // Below the bound the queue grows by doubling, and the allocator may keep
    // the earlier arrays, which add up to less than twice the last one; every
    // frame held would take eight times the bound's memory.
    const size_t Slot = sizeof(TLatencySimulationQueueItem);
    RecordProperty("ResidentGrowthKiB", std::to_string(Grown / 1024));
    EXPECT_LT(Grown, Bound * Slot * 3) << Grown / 1024 << " KiB";
    Simulator->StopSimulation();
    EXPECT_TRUE(TakeAll(false).empty());
    EXPECT_EQ(Driver->Counters(Adapter).Dropped, 0u);
}

TEST_F(LatencyBoundTest, FramesInsideTheBoundLeaveInOrderAndNotBeforeTheirDelay) {
    MaxQueueSize = 100;
    const int32_t DelayMs = 1500;
    auto Log = std::make_unique<TReleaseLog>();
    TReleaseLog& Released = *Log;
    StartDelayed(DelayMs, std::move(Log));
    const auto Pushing = std::chrono::steady_clock::now();
    Flood(300);
    const bool PushedWithinDelay =
        std::chrono::steady_clock::now() - Pushing < std::chrono::milliseconds(DelayMs);
    const TEngineSnapshot Queued = CopyEngineSnapshot();
    EXPECT_EQ(Queued.DelayedIn + Queued.LostIn, 300u);
    // A machine too slow to push 300 frames within the delay frees room as
    // it goes; the exact split holds otherwise.
    if (PushedWithinDelay) {
        EXPECT_EQ(Queued.LostIn, 200u);
    }
    ASSERT_TRUE(WaitUntil([&] { return Released.Releases().size() == Queued.DelayedIn; }));
    const auto Releases = Released.Releases();
    for (size_t I = 0; I < Releases.size(); ++I) {
        if (I > 0) {
            EXPECT_GT(Releases[I].Sequence, Releases[I - 1].Sequence);
        }
        EXPECT_GE(Releases[I].ReleasedAt - Releases[I].PushedAt,
                  static_cast<uint64_t>(DelayMs) * 1000000)
            << Releases[I].Sequence;
    }
    if (PushedWithinDelay) {
        EXPECT_EQ(Releases.back().Sequence, 99u);
    }
    EXPECT_EQ(Collect(false, Releases.size()).size(), Releases.size());
}

} // namespace
