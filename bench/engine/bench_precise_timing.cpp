// How late delayed frames leave the engine on the memory driver, with precise
// timing off and on. 10 000 frames with 10 ms latency, one every half
// millisecond, are pushed as if from the wire; a frame's lateness is the
// moment the driver is asked to send it up to the stack, minus the moment it
// was pushed and the delay. Beside them stands the host's own timer wake-up
// latency, measured here as cyclictest does (a real-time thread sleeping to
// absolute times every millisecond), the floor under any thread that sleeps.
// Each row carries its target and PASS or FAIL; the exit status is 1 when any
// row is off. Precise timing on: no frame later than 0.2 ms, none early, and
// the polling stops with the simulation. Off: none early; its tail is the
// host's and is shown, not judged.
#include "bench/engine/Percentile.h"
#include "bench/engine/StampingDriver.h"
#include "bench/engine/UdpFrame.h"
#include "engine/ApplySettings.h"
#include "engine/Simulation.h"
#include "engine/SimulationSettings.h"
#include "engine/TuningValues.h"
#include "platform/Clock.h"
#include "platform/MemoryDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t FrameCount = 10000;
constexpr uint64_t FrameSpacingNs = 500000;
constexpr int32_t DelayMs = 10;
constexpr double MaxLateMs = 0.2;
constexpr int ProbeSeconds = 5;
constexpr uint64_t ProbePeriodNs = 1000000;
// While stopped, a process with nothing to do uses next to no CPU.
constexpr double StoppedCpuShare = 0.05;

struct TRow {
    std::string What, Measured, Target, Result;
};

std::vector<TRow> Rows;

void Row(std::string What, std::string Measured, std::string Target, bool Pass) {
    Rows.push_back(
        {std::move(What), std::move(Measured), std::move(Target), Pass ? "PASS" : "FAIL"});
}

void Info(std::string What, std::string Measured) {
    Rows.push_back({std::move(What), std::move(Measured), "none (info)", "INFO"});
}

std::string Format(const char* Pattern, double A, double B = 0, double C = 0, double D = 0,
                   double E = 0) {
    char Text[160];
    std::snprintf(Text, sizeof Text, Pattern, A, B, C, D, E);
    return Text;
}

void SleepUntil(uint64_t Ns) {
    const timespec At{static_cast<time_t>(Ns / 1000000000ull),
                      static_cast<long>(Ns % 1000000000ull)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &At, nullptr) != 0) {
    }
}

double ProcessCpuSeconds() {
    timespec Ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Ts);
    return static_cast<double>(Ts.tv_sec) + static_cast<double>(Ts.tv_nsec) / 1e9;
}

// Wake-up lateness in microseconds of a thread sleeping to absolute times,
// at the highest real-time priority when the process may have it.
std::vector<double> WakeUpLatency(bool& RealTime) {
    std::vector<double> Late;
    std::thread Probe([&] {
        sched_param Param{};
        Param.sched_priority = sched_get_priority_max(SCHED_FIFO);
        RealTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &Param) == 0;
        uint64_t Due = Clock::NowNs() + ProbePeriodNs;
        for (int I = 0; I < ProbeSeconds * 1000; ++I, Due += ProbePeriodNs) {
            SleepUntil(Due);
            Late.push_back(static_cast<double>(Clock::NowNs() - Due) / 1000.0);
        }
    });
    Probe.join();
    std::sort(Late.begin(), Late.end());
    return Late;
}

void ProbeRow() {
    bool RealTime = false;
    const std::vector<double> Late = WakeUpLatency(RealTime);
    const std::string What = std::string("host timer wake-up latency (us), ") +
                             (RealTime ? "real-time" : "normal") + " thread, 1 kHz";
    Info(What, Format("p50 %.0f p99 %.0f p99.9 %.0f max %.0f", Percentile(Late, 0.5),
                      Percentile(Late, 0.99), Percentile(Late, 0.999), Late.back()));
}

TSettingsValues LatencyValues() {
    TSettingsValues Values;
    TShapingRate Unlimited;
    Unlimited.Name = SUnlimited;
    Values.Rate = Unlimited;
    Values.LatencyEnabled = true;
    Values.DelayFrom = DelayMs;
    Values.DelayTo = DelayMs;
    return Values;
}

struct TRun {
    std::vector<double> LateMs; // sorted; one per frame that arrived
    double RunningCpuShare = 0; // of one core, while frames were pushed
    double StoppedCpuShare = 0; // in the second after the stop
};

TRun Measure(bool Precise) {
    PreciseTiming.store(Precise);
    std::vector<uint64_t> Pushed(FrameCount), Arrived(FrameCount);
    TMemoryDriver Driver(TMemoryDriver::DefaultAdapters(), 8192);
    Driver.SetKeepDelivered(false);
    const THandle Adapter = Driver.FindAdapter("mem0");
    TStampingDriver Stamping(Driver, Arrived);
    TSimulator Simulator(Stamping);
    Simulator.StartSimulation(TSimulationStart{Adapter, nullptr, nullptr}, LatencyValues());
    auto Frame = UdpFrame(100);
    TRun Run;
    const double Cpu0 = ProcessCpuSeconds();
    const uint64_t Begin = Clock::NowNs() + 100000000;
    for (uint32_t I = 0; I < FrameCount; ++I) {
        SleepUntil(Begin + I * FrameSpacingNs);
        std::copy_n(reinterpret_cast<const uint8_t*>(&I), sizeof I, Frame.begin() + 40);
        Pushed[I] = Clock::NowNs();
        Driver.PushFromWire(Adapter, Frame.data(), static_cast<uint32_t>(Frame.size()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * DelayMs));
    Run.RunningCpuShare =
        (ProcessCpuSeconds() - Cpu0) / (static_cast<double>(Clock::NowNs() - Begin) / 1e9);
    Simulator.StopSimulation();
    const double Cpu1 = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Run.StoppedCpuShare = ProcessCpuSeconds() - Cpu1;
    for (uint32_t I = 0; I < FrameCount; ++I)
        if (Arrived[I] != 0)
            Run.LateMs.push_back(
                (static_cast<double>(Arrived[I]) - static_cast<double>(Pushed[I])) / 1e6 - DelayMs);
    std::sort(Run.LateMs.begin(), Run.LateMs.end());
    return Run;
}

void RunRows(bool Precise) {
    const TRun Run = Measure(Precise);
    const std::string Mode = Precise ? "precise timing on" : "precise timing off";
    const std::vector<double>& L = Run.LateMs;
    const bool All = L.size() == FrameCount;
    Row(Mode + ": frames that left",
        Format("%.0f of %.0f", static_cast<double>(L.size()), FrameCount), "all", All);
    if (L.empty())
        return;
    const std::string Spread = Format("p50 %.3f p99 %.3f p99.9 %.3f max %.3f", Percentile(L, 0.5),
                                      Percentile(L, 0.99), Percentile(L, 0.999), L.back());
    if (Precise)
        Row(Mode + ": late after due time (ms)", Spread, Format("max <= %.1f", MaxLateMs),
            All && L.back() <= MaxLateMs);
    else
        Info(Mode + ": late after due time (ms)", Spread);
    Row(Mode + ": never early (least lateness, ms)", Format("%.3f", L.front()), ">= 0",
        L.front() >= 0);
    Info(Mode + ": CPU while running (% of a core)", Format("%.1f", 100 * Run.RunningCpuShare));
    Row(Mode + ": CPU in the second after stop (% of a core)",
        Format("%.1f", 100 * Run.StoppedCpuShare), Format("< %.0f", 100 * StoppedCpuShare),
        Run.StoppedCpuShare < StoppedCpuShare);
}

} // namespace

int main() {
    ResetSettings();
    ResetTuningValues();
    ProbeRow();
    RunRows(false);
    RunRows(true);
    ProbeRow();
    int Failed = 0;
    std::printf("| %-58s | %-44s | %-12s | %-6s |\n", "what", "measured", "target", "result");
    std::printf("|%s|%s|%s|%s|\n", std::string(60, '-').c_str(), std::string(46, '-').c_str(),
                std::string(14, '-').c_str(), std::string(8, '-').c_str());
    for (const TRow& R : Rows) {
        std::printf("| %-58s | %-44s | %-12s | %-6s |\n", R.What.c_str(), R.Measured.c_str(),
                    R.Target.c_str(), R.Result.c_str());
        Failed += R.Result == "FAIL";
    }
    if (Failed > 0) {
        std::printf("%d row(s) off target\n", Failed);
        return 1;
    }
    std::printf("all rows on target\n");
    return 0;
}
