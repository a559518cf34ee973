// lb_soak: the engine on one interface of the current network namespace with
// every impairment on, for a number of seconds, as bench/soak/soak.sh runs it
// under a steady flood. Prints its resident memory and the counters every
// ten seconds; at the end, once the traffic has stopped and the delays have
// passed, it checks that every frame the engine took is accounted for: it
// was processed or counted lost, no frame is left waiting for tokens or for
// its delay, and each copy handed on was counted as sent. The exit status
// is 0 only when that holds.
#include "engine/AdapterList.h"
#include "engine/ApplySettings.h"
#include "engine/CaptureSink.h"
#include "engine/EngineAccess.h"
#include "engine/Simulation.h"
#include "engine/SimulationSettings.h"
#include "engine/TuningValues.h"
#include "platform/LinuxDriver.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

constexpr int SampleSeconds = 10;
// Longer than the longest delay, so the latency queue has emptied.
constexpr int DrainSeconds = 3;

class TCountingSink final : public TCaptureSink {
public:
    void Write(const uint8_t*, int32_t) override { Frames.fetch_add(1); }
    std::atomic<uint64_t> Frames{0};
};

TSettingsValues EveryImpairment() {
    TSettingsValues Values;
    Values.DirectionIndex = tdBoth;
    Values.Rate = TShapingRate("200 Mbit/s", "200000000");
    Values.LatencyEnabled = true;
    Values.LatencyImpact = 100;
    Values.LatencyKindIndex = lkRandom;
    Values.DelayFrom = 5;
    Values.DelayTo = 25;
    Values.CorrelationPercent = 25;
    Values.LossEnabled = true;
    Values.LossA = 1;
    Values.LossB = 3;
    Values.LossImpact = 10; // 1 %
    Values.DuplicationEnabled = true;
    Values.DuplicationImpact = 10;
    Values.ReorderingEnabled = true;
    Values.ReorderingImpact = 10;
    Values.ReorderingGap = 5;
    Values.CorruptionEnabled = true;
    Values.CorruptionImpact = 1;
    Values.BlockingEnabled = true;
    Values.BlockingText = "135-139, u161, t445";
    return Values;
}

size_t ResidentKiB() {
    std::ifstream Statm("/proc/self/statm");
    size_t Size = 0, Resident = 0;
    Statm >> Size >> Resident;
    return Resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) / 1024;
}

// Both directions together, as the soak prints and checks them.
struct TSnapshot {
    uint64_t Processed, Sent, Lost, Delayed, Duplicated, Reordered, Corrupted;
    size_t ShaperQueued, ReorderQueued, LatencyQueued;
};

TSnapshot Snapshot() {
    const TEngineSnapshot S = CopyEngineSnapshot();
    return {S.ProcessedIn + S.ProcessedOut,
            S.SentPacketsIn + S.SentPacketsOut,
            S.LostIn + S.LostOut,
            S.DelayedIn + S.DelayedOut,
            S.DuplicatedIn + S.DuplicatedOut,
            S.ReorderedIn + S.ReorderedOut,
            S.CorruptedIn + S.CorruptedOut,
            size_t(S.ShaperQueuedIn + S.ShaperQueuedOut),
            size_t(S.ReorderQueuedIn + S.ReorderQueuedOut),
            S.LatencyQueued};
}

void Print(int Second, const TSnapshot& S, uint64_t Taken) {
    std::printf("t=%d rss_kib=%zu taken=%llu processed=%llu sent=%llu lost=%llu delayed=%llu "
                "duplicated=%llu reordered=%llu corrupted=%llu queued_shaper=%zu "
                "queued_latency=%zu queued_reorder=%zu\n",
                Second, ResidentKiB(), (unsigned long long)Taken, (unsigned long long)S.Processed,
                (unsigned long long)S.Sent, (unsigned long long)S.Lost,
                (unsigned long long)S.Delayed, (unsigned long long)S.Duplicated,
                (unsigned long long)S.Reordered, (unsigned long long)S.Corrupted, S.ShaperQueued,
                S.LatencyQueued, S.ReorderQueued);
    std::fflush(stdout);
}

// Every frame taken in is processed or lost before the impairments, and
// every frame processed is lost, held for reordering, or sent (once, or
// twice when duplicated); nothing may still wait for tokens or a delay.
bool Balanced(const TSnapshot& S, uint64_t Taken, uint64_t HandedOn) {
    bool Ok = true;
    auto Check = [&Ok](bool Holds, const char* What) {
        std::printf("%s: %s\n", What, Holds ? "ok" : "FAILED");
        Ok = Ok && Holds;
    };
    Check(S.ShaperQueued == 0, "shaper queues empty");
    Check(S.LatencyQueued == 0, "latency queue empty");
    Check(S.Processed <= Taken && Taken <= S.Processed + S.Lost,
          "processed <= taken <= processed + lost");
    Check(S.Sent + S.Lost + S.ReorderQueued >= S.Processed,
          "sent + lost + held for reordering >= processed");
    Check(S.Sent <= S.Processed + S.Duplicated, "sent <= processed + duplicated");
    Check(HandedOn == S.Sent, "copies handed on == sent");
    return Ok;
}

} // namespace

int main(int Argc, char** Argv) {
    if (Argc != 3) {
        std::fprintf(stderr, "usage: lb_soak <interface> <seconds>\n");
        return 2;
    }
    const int Seconds = std::atoi(Argv[2]);
    try {
        TLinuxDriver Driver;
        if (!Driver.IsDriverLoaded()) {
            std::fprintf(stderr, "the packet driver cannot be used here\n");
            return 1;
        }
        TAdapterList Adapters;
        Adapters.Fill(Driver);
        const int Selected = Adapters.FindByInternalName(Argv[1]);
        if (Selected < 0) {
            std::fprintf(stderr, "no adapter %s\n", Argv[1]);
            return 1;
        }
        ResetSettings();
        ResetTuningValues();
        auto Before = std::make_unique<TCountingSink>();
        auto After = std::make_unique<TCountingSink>();
        TCountingSink& Taken = *Before;
        TCountingSink& HandedOn = *After;
        TSimulator Simulator(Driver);
        Simulator.StartSimulation(
            TSimulationStart{Adapters.Handle(static_cast<size_t>(Selected - 1)), std::move(Before),
                             std::move(After)},
            EveryImpairment());
        std::printf("ready\n");
        std::fflush(stdout);
        for (int Second = 0; Second < Seconds; Second += SampleSeconds) {
            Print(Second, Snapshot(), Taken.Frames.load());
            std::this_thread::sleep_for(std::chrono::seconds(SampleSeconds));
        }
        Print(Seconds, Snapshot(), Taken.Frames.load());
        std::this_thread::sleep_for(std::chrono::seconds(DrainSeconds));
        const TSnapshot Final = Snapshot();
        const uint64_t FinalTaken = Taken.Frames.load();
        const uint64_t FinalHandedOn = HandedOn.Frames.load();
        Print(Seconds + DrainSeconds, Final, FinalTaken);
        const bool Ok = Balanced(Final, FinalTaken, FinalHandedOn);
        Simulator.StopSimulation();
        std::printf("after stop rss_kib=%zu\n", ResidentKiB());
        return Ok ? 0 : 1;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }
}
