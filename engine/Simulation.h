#pragma once
// The engine's control surface for the main window. One TSimulator lives as
// long as the process's driver: it owns the two re-injection threads and, while
// a simulation runs, its process object, the shaper's threads and the capture
// sinks. All members run on the GUI thread.
//
// StartSimulation: creates the engine queues, applies all settings (an error
// there is shown through the error reporter and the start goes on), clears the
// per-second byte counters, installs the capture sinks, then starts the read
// and latency threads, TDequeuer and THelper. With the bridge enabled the read
// threads are a bridge's two, once both its adapters are found in Adapters and
// the selected adapter is one of them. If a step fails, also a read thread
// that cannot intercept the selected adapter, everything made so far is freed
// again and the error is raised with the text to show.
// StopSimulation: stops the read thread, the latency thread, TDequeuer and
// THelper, in that order, frees the capture sinks (before, then after) and the
// engine queues; frames still waiting for their delay, for tokens or for
// reordering are dropped. Frames already handed to re-injection are still sent.
#include "engine/ApplySettings.h"
#include "engine/AsyncSend.h"
#include "engine/BridgeSettings.h"
#include "engine/CaptureSink.h"
#include "engine/Process.h"
#include "engine/RateShaper.h"

#include <memory>
#include <utility>

struct TSimulationStart {
    TSimulationStart() = default;
    TSimulationStart(THandle Adapter, std::unique_ptr<TCaptureSink> BeforeWriter,
                     std::unique_ptr<TCaptureSink> AfterWriter)
        : Adapter(Adapter), BeforeWriter(std::move(BeforeWriter)),
          AfterWriter(std::move(AfterWriter)) {}

    THandle Adapter = 0;                        // the selected adapter
    std::unique_ptr<TCaptureSink> BeforeWriter; // null when not capturing
    std::unique_ptr<TCaptureSink> AfterWriter;
    TBridgeSettings Bridge;
    // The list the selected adapter was taken from; the bridge's adapters are
    // looked up in it. Not needed without the bridge.
    const TAdapterList* Adapters = nullptr;
};

class TSimulator {
public:
    explicit TSimulator(TPacketDriver& Driver);
    ~TSimulator();
    TSimulator(const TSimulator&) = delete;
    TSimulator& operator=(const TSimulator&) = delete;

    bool Running() const { return FProcess != nullptr; }
    // Does nothing while running or without an adapter.
    void StartSimulation(TSimulationStart Start, const TSettingsValues& Values);
    // Does nothing while stopped.
    void StopSimulation();

private:
    void Launch(TSimulationStart& Start, const TSettingsValues& Values);
    std::unique_ptr<TProcess> CreateProcess(const TSimulationStart& Start);
    void FreeThreads();
    void FreeWriters();

    TPacketDriver& FDriver;
    TAsyncSend FAsyncSend;
    std::unique_ptr<TProcess> FProcess;
    std::unique_ptr<TDequeuer> FDequeuerThread;
    std::unique_ptr<THelper> FTokenTimerThread;
    std::unique_ptr<TCaptureSink> FBeforeWriter;
    std::unique_ptr<TCaptureSink> FAfterWriter;
};
