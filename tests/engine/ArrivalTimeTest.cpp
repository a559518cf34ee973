// A frame's delay runs from the arrival time the driver read it with (the
// kernel's stamp on the linux driver), so the time it waited to be read is
// part of its delay; a time that cannot be the arrival (later than now, or
// from long before) is not believed, and the delay runs from the read.
#include "EngineHarness.h"
#include "engine/CaptureSink.h"

#include <climits>
#include <map>

namespace {

constexpr int32_t DelayMs = 100;

// The after-processing capture: when each frame was released.
class TReleaseTimes final : public TCaptureSink {
public:
    void Write(const uint8_t* Frame, int32_t) override {
        uint32_t Sequence = 0;
        std::memcpy(&Sequence, Frame + SequenceOffset, sizeof Sequence);
        std::lock_guard Lock(FLock);
        FTimes.emplace(Sequence, Clock::NowNs());
    }
    std::map<uint32_t, uint64_t> Times() const {
        std::lock_guard Lock(FLock);
        return FTimes;
    }

private:
    mutable std::mutex FLock;
    std::map<uint32_t, uint64_t> FTimes;
};

struct TArrivalCase {
    const char* Name;
    int64_t ArrivalMs;                    // relative to the push; LLONG_MIN = no arrival time
    int64_t LeavesFromMs, LeavesBeforeMs; // after the push
};

// Starts the simulation with DelayMs of latency on every frame, on top of
// what the test set in Values; answers the log of release times.
class ArrivalHarness : public TEngineHarness {
protected:
    TReleaseTimes* StartDelayed() {
        Values.LatencyEnabled = true;
        Values.LatencyImpact = 100;
        Values.DelayFrom = DelayMs;
        auto After = std::make_unique<TReleaseTimes>();
        TReleaseTimes* Released = After.get();
        Simulator->StartSimulation(TSimulationStart{Adapter, nullptr, std::move(After)}, Values);
        EXPECT_TRUE(
            WaitUntil([&] { return Driver->AdapterMode(Adapter) == AdapterModeIntercept; }));
        return Released;
    }
};

class ArrivalTimeTest : public ArrivalHarness,
                        public ::testing::WithParamInterface<TArrivalCase> {};

TEST_P(ArrivalTimeTest, DelayRunsFromABelievableArrival) {
    const TArrivalCase& Case = GetParam();
    TReleaseTimes* Released = StartDelayed();
    const auto Bytes = Frame(1);
    const uint64_t PushedAt = Clock::NowNs();
    const uint64_t Arrival =
        Case.ArrivalMs == LLONG_MIN ? 0 : PushedAt + Case.ArrivalMs * 1'000'000;
    ASSERT_TRUE(Driver->PushFromWire(Adapter, Bytes.data(), Bytes.size(), Arrival));
    ASSERT_TRUE(WaitUntil([&] { return Released->Times().count(1) == 1; }));
    const double LeftMs = (Released->Times().at(1) - PushedAt) / 1e6;
    EXPECT_GE(LeftMs, Case.LeavesFromMs);
    EXPECT_LT(LeftMs, Case.LeavesBeforeMs);
    Simulator->StopSimulation();
}

// A frame that waited for the speed limit starts its delay when it leaves the
// limit, whatever its arrival: at 4000 bytes/s, with the bucket empty at the
// start and holding no more than one frame, A and B (1514 bytes each) leave
// the shaper 378 and 757 ms after their push, and with both delayed from their
// exits B is released 378 ms after A; counted from B's arrival (80 ms before
// the push) it would leave 100 ms sooner.
using ArrivalShapingTest = ArrivalHarness;

TEST_F(ArrivalShapingTest, DelayOfAShapedFrameRunsFromLeavingTheShaper) {
    Values.DirectionIndex = tdBoth;
    Values.Rate = TShapingRate("32 kbit/s", "32000");
    TReleaseTimes* Released = StartDelayed();
    const auto A = Frame(1, MaxEtherFrame), B = Frame(2, MaxEtherFrame);
    ASSERT_TRUE(Driver->PushFromWire(Adapter, A.data(), A.size()));
    ASSERT_TRUE(Driver->PushFromWire(Adapter, B.data(), B.size(), Clock::NowNs() - 80'000'000));
    ASSERT_TRUE(WaitUntil([&] { return Released->Times().size() == 2; }));
    const auto Times = Released->Times();
    const double ApartMs = (Times.at(2) - Times.at(1)) / 1e6;
    EXPECT_GT(ApartMs, 340);
    EXPECT_LT(ApartMs, 430);
    Simulator->StopSimulation();
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, ArrivalTimeTest,
    ::testing::Values(TArrivalCase{"ArrivedEightyMsBeforeTheRead", -80, DelayMs - 80, DelayMs},
                      TArrivalCase{"NoArrivalTime", LLONG_MIN, DelayMs, int64_t{10} * DelayMs},
                      TArrivalCase{"ArrivalLaterThanNow", 200, DelayMs, DelayMs + 150},
                      TArrivalCase{"ArrivalTwoSecondsOld", -2000, DelayMs, int64_t{10} * DelayMs}),
    [](const ::testing::TestParamInfo<TArrivalCase>& Info) { return Info.param.Name; });

} // namespace
