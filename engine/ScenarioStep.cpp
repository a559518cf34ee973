// A scenario step is written the way the window writes its sections: the rate
// under RateLock, the rest under SettingsLock, never both at once. Nothing
// queued is touched: the latency queue keeps each frame's due time, the shaper
// queues keep their frames and drain at the new rate, and frames in flight
// decide on the settings they copied when they entered.
#include "engine/ScenarioStep.h"

#include "engine/EngineErrors.h"
#include "engine/EngineLocks.h"
#include "engine/EngineState.h"
#include "engine/KernelRules.h"
#include "engine/SimulationSettings.h"
#include "rules/PortBlocking.h"

#include <memory>
#include <mutex>

namespace {

bool ModeValid(TImpairmentMode Mode) {
    return Mode == imPercentage || Mode == imFixedNumber;
}

void CheckLatency(const TLatencySettings& Latency) {
    if (Latency.Kind != lkFixed && Latency.Kind != lkRandom)
        throw EEngineError("Wrong latency kind");
    if (!(Latency.Correlation >= 0 && Latency.Correlation <= 0.95) || Latency.DelayFrom < 0 ||
        Latency.DelayTo < 0 || Latency.Impact < 0 || Latency.Impact > 100)
        throw EEngineError("Unable to set the latency");
}

void CheckCorruption(const TCorruptionSettings& Corruption) {
    if (Corruption.Method > cmBitErrorRatio || Corruption.BerUnit > buHour)
        throw EEngineError("Unable to set the corruption");
}

void ApplyRate(const TScenarioRate& Rate) {
    std::lock_guard Lock(RateLock);
    EngineState.ByteRateIn = Rate.RateIn / 8;
    EngineState.ByteRateOut = Rate.RateOut / 8;
}

void ApplyGroups(const TScenarioStep& Step, std::unique_ptr<TPortBlocking> Blocking) {
    std::lock_guard Lock(SettingsLock);
    if (Step.Latency)
        Settings.Latency = *Step.Latency;
    if (Step.Loss) {
        Settings.Loss = *Step.Loss;
        Settings.Loss.BurstLeft = 0;
    }
    if (Step.Duplication)
        Settings.Duplication = *Step.Duplication;
    if (Step.Reordering)
        Settings.Reordering = *Step.Reordering;
    if (Step.Corruption)
        Settings.Corruption = *Step.Corruption;
    if (Blocking) {
        Settings.PortBlocking.Ports = Blocking->Ports;
        Settings.PortBlocking.Enabled = Blocking->Enabled;
    }
}

} // namespace

void CheckScenarioStep(const TScenarioStep& Step) {
    if (Step.Rate && (Step.Rate->RateIn < 0 || Step.Rate->RateOut < 0))
        throw EEngineError("Unable to set the transfer rate");
    if (Step.Latency)
        CheckLatency(*Step.Latency);
    if (Step.Loss && !ModeValid(Step.Loss->Mode))
        throw EEngineError("Wrong loss type");
    if (Step.Duplication && !ModeValid(Step.Duplication->Mode))
        throw EEngineError("Wrong duplication type");
    if (Step.Corruption)
        CheckCorruption(*Step.Corruption);
    if (Step.Blocking)
        ValidatePortList(Step.Blocking->PortList);
}

void ApplyScenarioStep(const TScenarioStep& Step) {
    CheckScenarioStep(Step);
    // Parsed before any lock, so that the frames waiting for SettingsLock do
    // not wait for the parse too.
    std::unique_ptr<TPortBlocking> Blocking;
    if (Step.Blocking) {
        Blocking = std::make_unique<TPortBlocking>();
        Blocking->SetPortList(Step.Blocking->PortList);
        Blocking->Enabled = Step.Blocking->Enabled;
    }
    if (Step.Rate)
        ApplyRate(*Step.Rate);
    ApplyGroups(Step, std::move(Blocking));
    // What a step switches on or off decides which frames the kernel diverts.
    InstallKernelRules();
}
