// Start and stop of a simulation. A simulation is the set of threads that
// exist only while it runs; the order in which they are made and freed keeps
// every frame path intact: readers stop before the latency release, the
// release before the shaper's threads, and the queues go last, so no thread can
// touch a queue once it is freed.
#include "engine/Simulation.h"

#include "engine/BridgeProcess.h"
#include "engine/EngineErrors.h"
#include "engine/EngineLocks.h"
#include "engine/EngineState.h"
#include "engine/ErrorReport.h"
#include "engine/KernelRules.h"

#include <mutex>

TSimulator::TSimulator(TPacketDriver& Driver) : FDriver(Driver), FAsyncSend(Driver) {}

TSimulator::~TSimulator() {
    StopSimulation();
}

void TSimulator::StartSimulation(TSimulationStart Start, const TSettingsValues& Values) {
    if (Running() || Start.Adapter == 0)
        return;
    try {
        Launch(Start, Values);
    } catch (...) {
        FreeThreads();
        AttachKernelRules(nullptr, 0, false);
        FreeEngineQueues();
        FreeWriters();
        throw;
    }
}

void TSimulator::Launch(TSimulationStart& Start, const TSettingsValues& Values) {
    CreateEngineQueues();
    try {
        ApplySettings(ssAll, Values);
    } catch (const std::exception& Error) {
        ShowEngineError(Error.what());
    }
    TickBytesIn.store(0);
    TickBytesOut.store(0);
    {
        std::lock_guard Lock(RateLock);
        FBeforeWriter = std::move(Start.BeforeWriter);
        FAfterWriter = std::move(Start.AfterWriter);
        BeforeWriter = FBeforeWriter.get();
        AfterWriter = FAfterWriter.get();
    }
    // In place before the diversion comes up, so the first frames already
    // meet the rules.
    AttachKernelRules(&FDriver, Start.Adapter, Start.Bridge.Enabled);
    InstallKernelRules();
    FProcess = CreateProcess(Start);
    FDequeuerThread = std::make_unique<TDequeuer>();
    FDequeuerThread->Start();
    FTokenTimerThread = std::make_unique<THelper>();
    FTokenTimerThread->Start();
}

std::unique_ptr<TProcess> TSimulator::CreateProcess(const TSimulationStart& Start) {
    if (!Start.Bridge.Enabled)
        return std::make_unique<TNormalProcess>(FDriver, Start.Adapter);
    if (!Start.Adapters)
        throw EEngineError(BridgeInvalidMessage);
    const TBridgeAdapters Bridge = ResolveBridge(*Start.Adapters, Start.Bridge, Start.Adapter);
    return std::make_unique<TBridgeProcess>(FDriver, Bridge, Start.Adapter);
}

void TSimulator::StopSimulation() {
    if (!Running())
        return;
    FreeThreads();
    AttachKernelRules(nullptr, 0, false);
    FreeWriters();
    FreeEngineQueues();
}

void TSimulator::FreeThreads() {
    auto Process = std::move(FProcess);
    Process.reset();
    auto Dequeuer = std::move(FDequeuerThread);
    Dequeuer.reset();
    auto TokenTimer = std::move(FTokenTimerThread);
    TokenTimer.reset();
}

void TSimulator::FreeWriters() {
    {
        std::lock_guard Lock(RateLock);
        BeforeWriter = nullptr;
        AfterWriter = nullptr;
    }
    auto Before = std::move(FBeforeWriter);
    Before.reset();
    auto After = std::move(FAfterWriter);
    After.reset();
}
