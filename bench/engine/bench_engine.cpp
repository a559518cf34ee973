// Engine benchmarks on the memory driver. Throughput: one thread pushes frames
// into the driver (not timed), reads them back in batches of 64 and runs each
// through ProcessPacket, as the read thread does (timed in that thread's CPU
// time), against a plain copy loop of the same frames in the same run: each
// frame copied into a packet buffer and from there into a second one, the read
// and the re-injection copy (counter "vs_copy" = pipeline frames/s divided by
// the copy loop's). Latency accuracy, rate accuracy and loss statistics report
// their measurements as counters.
#include "bench/engine/Percentile.h"
#include "bench/engine/StampingDriver.h"
#include "bench/engine/UdpFrame.h"
#include "engine/ApplySettings.h"
#include "engine/AsyncSend.h"
#include "engine/EngineAccess.h"
#include "engine/EngineState.h"
#include "engine/Impairments.h"
#include "engine/LatencySimulation.h"
#include "engine/Pipeline.h"
#include "engine/Random.h"
#include "engine/Simulation.h"
#include "engine/SimulationSettings.h"
#include "engine/TuningValues.h"
#include "platform/Clock.h"
#include "platform/MemoryDriver.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A thread object that is never started: ProcessPacket reports through it.
class TBenchCaller final : public TSimulatorThread {
public:
    TBenchCaller() : TSimulatorThread("TBenchCaller") {}
    ~TBenchCaller() override { Finish(); }

protected:
    void Execute() override {}
};

TShapingRate Unlimited() {
    TShapingRate Rate;
    Rate.Name = SUnlimited;
    return Rate;
}

enum TProfile { prAllOff = 0, prImpairments = 1, prZeroLatency = 2 };

TSettingsValues ProfileValues(TProfile Profile) {
    TSettingsValues Values;
    Values.Rate = Unlimited();
    if (Profile == prImpairments) {
        Values.LossEnabled = true;
        Values.LossImpact = 10;
        Values.DuplicationEnabled = true;
        Values.DuplicationImpact = 10;
        Values.ReorderingEnabled = true;
        Values.ReorderingImpact = 10;
        Values.CorruptionEnabled = true;
        Values.CorruptionImpact = 10;
    }
    if (Profile == prZeroLatency) {
        Values.LatencyEnabled = true;
        Values.DelayFrom = 0;
    }
    return Values;
}

// CPU time of the calling thread: the machine is shared, so wall time would
// also count the time other processes held the core.
uint64_t ThreadNs() {
    timespec Ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Ts);
    return static_cast<uint64_t>(Ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(Ts.tv_nsec);
}

// Frames pushed into the driver before each timed stretch of reading and
// processing: pushing plays the wire and is not timed, and the two clock
// readings around a stretch cost little against this many frames.
constexpr size_t BurstFrames = 1024;
constexpr size_t BurstBatches = BurstFrames / MaxPacketsPerRequest;

// The least any engine must do per frame: the read copy (the frame into a
// packet buffer, as the driver does) and the re-injection copy (that buffer's
// header fields and frame bytes into a second one, as the send queue does).
double CopyLoopRate(const std::vector<uint8_t>& Frame) {
    auto Read = std::make_unique<TIntermediateBuffer[]>(MaxPacketsPerRequest);
    auto Queued = std::make_unique<TIntermediateBuffer[]>(MaxPacketsPerRequest);
    const auto Length = static_cast<uint32_t>(Frame.size());
    constexpr int Rounds = 20000;
    const uint64_t Begin = ThreadNs();
    for (int Round = 0; Round < Rounds; ++Round)
        for (size_t I = 0; I < MaxPacketsPerRequest; ++I) {
            std::memcpy(Read[I].Data, Frame.data(), Length);
            Read[I].Length = Length;
            benchmark::ClobberMemory();
            std::memcpy(&Queued[I], &Read[I], offsetof(TIntermediateBuffer, Data) + Length);
            benchmark::ClobberMemory();
        }
    return Rounds * MaxPacketsPerRequest * 1e9 / static_cast<double>(ThreadNs() - Begin);
}

// One timed stretch: reads the burst in batches of 64 and runs each frame
// through ProcessPacket, as the read thread does. Answers its CPU time in ns.
uint64_t ProcessBurst(TMemoryDriver& Driver, THandle Adapter, TEtherMultiRequest& Request,
                      TSimulatorThread& Caller) {
    const uint64_t Begin = ThreadNs();
    for (size_t Batch = 0; Batch < BurstBatches; ++Batch) {
        Request.Adapter = Adapter;
        Request.Count = MaxPacketsPerRequest;
        Driver.ReadPackets(Request);
        for (uint32_t I = 0; I < Request.Filled; ++I)
            ProcessPacket(TPacketRef{Adapter, Request.Packets[I]}, dmAsIs, Caller);
    }
    return ThreadNs() - Begin;
}

// Frames per second of the reading thread's CPU time: the send threads' share
// of the work runs on their own threads and is not in it.
void BM_Pipeline(benchmark::State& State) {
    const auto Profile = static_cast<TProfile>(State.range(0));
    const auto Frame = UdpFrame(static_cast<size_t>(State.range(1)));
    ResetSettings();
    ResetTuningValues();
    SetRandomSeed(1);
    TMemoryDriver Driver(TMemoryDriver::DefaultAdapters(), BurstFrames);
    Driver.SetKeepDelivered(false);
    const THandle Adapter = Driver.FindAdapter("mem0");
    Driver.SetAdapterMode({Adapter, AdapterModeIntercept});
    TAsyncSend Send(Driver);
    CreateEngineQueues();
    ApplySettings(ssAll, ProfileValues(Profile));
    auto Latency = std::make_unique<TLatencySimulationThread>();
    Latency->Start();
    TBenchCaller Caller;
    auto Buffers = std::make_unique<TIntermediateBuffer[]>(MaxPacketsPerRequest);
    TEtherMultiRequest Request{};
    for (size_t I = 0; I < MaxPacketsPerRequest; ++I)
        Request.Packets[I] = &Buffers[I];
    const double CopyRate = CopyLoopRate(Frame);
    uint64_t PipelineNs = 0;
    for (auto _ : State) {
        for (size_t I = 0; I < BurstFrames; ++I)
            Driver.PushFromWire(Adapter, Frame.data(), static_cast<uint32_t>(Frame.size()));
        const uint64_t Ns = ProcessBurst(Driver, Adapter, Request, Caller);
        PipelineNs += Ns;
        State.SetIterationTime(static_cast<double>(Ns) / 1e9);
    }
    const auto Frames = static_cast<double>(State.iterations() * BurstFrames);
    const double Rate = Frames * 1e9 / static_cast<double>(PipelineNs);
    State.SetItemsProcessed(static_cast<int64_t>(Frames));
    State.counters["fps"] = Rate;
    State.counters["copy_fps"] = CopyRate;
    State.counters["vs_copy"] = Rate / CopyRate;
    Latency.reset();
    FreeEngineQueues();
}

BENCHMARK(BM_Pipeline)
    ->ArgNames({"profile", "bytes"})
    ->ArgsProduct({{prAllOff, prImpairments, prZeroLatency}, {64, 1514}})
    ->UseManualTime()
    ->MinTime(1.0);

// A running engine on the memory driver, for the measurements over time.
struct TRunningEngine {
    explicit TRunningEngine(const TSettingsValues& Values)
        : Driver(TMemoryDriver::DefaultAdapters(), 8192), Adapter(Driver.FindAdapter("mem0")),
          Simulator(Driver) {
        Simulator.StartSimulation(TSimulationStart{Adapter, nullptr, nullptr}, Values);
        while (Driver.AdapterMode(Adapter) != AdapterModeIntercept)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TRunningEngine() { Simulator.StopSimulation(); }

    TMemoryDriver Driver;
    THandle Adapter;
    TSimulator Simulator;
};

// 100 ms fixed latency at 10 000 frames/s for two seconds: the time from each
// push to its arrival at the stack, minus the 100 ms.
void BM_LatencyAccuracy(benchmark::State& State) {
    ResetSettings();
    ResetTuningValues();
    TSettingsValues Values = ProfileValues(prAllOff);
    Values.LatencyEnabled = true;
    Values.DelayFrom = 100;
    constexpr uint32_t Count = 20000;
    std::vector<uint64_t> Pushed(Count), Arrived(Count);
    for (auto _ : State) {
        TMemoryDriver Driver(TMemoryDriver::DefaultAdapters(), 8192);
        Driver.SetKeepDelivered(false);
        const THandle Adapter = Driver.FindAdapter("mem0");
        TStampingDriver Stamping(Driver, Arrived);
        TSimulator Simulator(Stamping);
        Simulator.StartSimulation(TSimulationStart{Adapter, nullptr, nullptr}, Values);
        while (Driver.AdapterMode(Adapter) != AdapterModeIntercept)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto Frame = UdpFrame(100);
        const uint64_t Begin = Clock::NowNs();
        for (uint32_t I = 0; I < Count; ++I) {
            const uint64_t Due = Begin + I * 100000ull;
            const timespec At{static_cast<time_t>(Due / 1000000000ull),
                              static_cast<long>(Due % 1000000000ull)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &At, nullptr);
            std::memcpy(Frame.data() + 40, &I, sizeof I);
            Pushed[I] = Clock::NowNs();
            Driver.PushFromWire(Adapter, Frame.data(), Frame.size());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Simulator.StopSimulation();
    }
    std::vector<double> Errors;
    for (uint32_t I = 0; I < Count; ++I)
        if (Arrived[I] != 0)
            Errors.push_back((static_cast<double>(Arrived[I] - Pushed[I]) - 100e6) / 1e6);
    std::sort(Errors.begin(), Errors.end());
    State.counters["frames"] = static_cast<double>(Errors.size());
    State.counters["min_ms"] = Errors.front();
    State.counters["p50_ms"] = Percentile(Errors, 0.5);
    State.counters["p99_ms"] = Percentile(Errors, 0.99);
    State.counters["max_ms"] = Errors.back();
}

BENCHMARK(BM_LatencyAccuracy)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Saturating 1514-byte frames through a limit for three seconds after one
// second of warm-up that empties the initial bucket: achieved / configured.
void BM_RateAccuracy(benchmark::State& State) {
    ResetSettings();
    ResetTuningValues();
    TSettingsValues Values = ProfileValues(prAllOff);
    Values.Rate = TShapingRate("rate", std::to_string(State.range(0)));
    double Achieved = 0;
    for (auto _ : State) {
        TRunningEngine Engine(Values);
        Engine.Driver.SetKeepDelivered(false);
        std::atomic<bool> Done{false};
        std::thread Pusher([&] {
            const auto Frame = UdpFrame(1514);
            while (!Done.load())
                if (Engine.Driver.HeldCount(Engine.Adapter) < 256)
                    Engine.Driver.PushFromWire(Engine.Adapter, Frame.data(), Frame.size());
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
        auto SentBytes = [] { return CopyEngineSnapshot().SentBytesIn; };
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const uint64_t Bytes0 = SentBytes();
        const uint64_t Time0 = Clock::NowNs();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const uint64_t Bytes1 = SentBytes();
        const uint64_t Time1 = Clock::NowNs();
        Done.store(true);
        Pusher.join();
        Achieved = (Bytes1 - Bytes0) * 8e9 / static_cast<double>(Time1 - Time0);
    }
    State.counters["achieved_bps"] = Achieved;
    State.counters["ratio"] = Achieved / static_cast<double>(State.range(0));
}

BENCHMARK(BM_RateAccuracy)
    ->Arg(64000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Arg(100000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One million frames through the loss decision: the share lost and the mean
// length of a run of consecutive losses, against the configured share and the
// mean of BurstLo..BurstHi.
void BM_LossStatistics(benchmark::State& State) {
    ResetSettings();
    ResetTuningValues();
    SetRandomSeed(99);
    CreateEngineQueues();
    TSettingsValues Values = ProfileValues(prAllOff);
    Values.LossEnabled = true;
    Values.LossImpact = static_cast<int32_t>(State.range(0));
    Values.LossA = static_cast<int32_t>(State.range(1));
    Values.LossB = static_cast<int32_t>(State.range(2));
    ApplySettings(ssAll, Values);
    constexpr uint64_t Count = 1000000;
    uint64_t Lost = 0, Runs = 0;
    const TLossSettings Loss = CopyFrameSettings().Loss;
    // The decisions run on this thread alone, so without RateLock.
    for (auto _ : State) {
        bool Previous = false;
        for (uint64_t I = 0; I < Count; ++I) {
            CountProcessed(false);
            const bool Now = LossDecision(false, Loss);
            Lost += Now;
            Runs += Now && !Previous;
            Previous = Now;
        }
    }
    FreeEngineQueues();
    State.counters["share"] = static_cast<double>(Lost) / Count;
    State.counters["configured"] = State.range(0) / 1000.0;
    State.counters["mean_run"] = Runs ? static_cast<double>(Lost) / Runs : 0;
    State.counters["mean_burst"] = (State.range(1) + State.range(2)) / 2.0;
}

BENCHMARK(BM_LossStatistics)
    ->ArgNames({"impact", "lo", "hi"})
    ->Args({100, 1, 1})
    ->Args({100, 3, 7})
    ->Args({10, 1, 10})
    ->Args({500, 2, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
