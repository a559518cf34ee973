/*
 * Copies the engine's shared records out, or swaps new ones in, under short holds of their locks.
 * Filter and group changes go on to the kernel rules after the lock is released. Counter reads run
 * the other way: the kernel's counts are collected first, then the engine's own figures are read.
 */
#include "engine/EngineAccess.h"

#include "engine/EngineLocks.h"
#include "engine/EngineState.h"
#include "engine/KernelRules.h"
#include "engine/LatencyQueue.h"

#include <mutex>
#include <utility>

TSimulationSettings CopySettings() {
    const std::lock_guard Lock(SettingsLock);
    // The returned copy is complete before the lock is released.
    return Settings;
}

TGroupList CopyGroups() {
    const std::lock_guard Lock(SettingsLock);
    return Groups;
}

// The kernel's rules follow once the lock is let go.
void InstallFilter(TTrafficFilter NewFilter) {
    {
        const std::lock_guard Lock(SettingsLock);
        // The old filter moves into the parameter, which outlives this block, so freeing it does
        // not lengthen the hold.
        std::swap(Settings.Filter, NewFilter);
    }
    InstallKernelRules();
}

void InstallGroups(TGroupList NewGroups, std::optional<TTrafficFilter> NewFilter) {
    {
        const std::lock_guard Lock(SettingsLock);
        std::swap(Groups, NewGroups);
        if (NewFilter)
            std::swap(Settings.Filter, *NewFilter);
    }
    InstallKernelRules();
}

TSettingsInForce ReadSettingsInForce() {
    TSettingsInForce InForce;
    {
        // The inner block releases RateLock before SettingsLock is taken below.
        const std::lock_guard Lock(RateLock);
        InForce.SpeedLimit = EngineState.ByteRateIn != 0 || EngineState.ByteRateOut != 0;
    }
    const std::lock_guard Lock(SettingsLock);
    InForce.Filter = Settings.Filter.Scope != fsEverything;
    InForce.Latency = Settings.Latency.Enabled;
    InForce.Loss = Settings.Loss.Enabled;
    InForce.Duplication = Settings.Duplication.Enabled;
    InForce.Reordering = Settings.Reordering.Enabled;
    InForce.Corruption = Settings.Corruption.Enabled;
    InForce.PortBlocking = Settings.PortBlocking.Enabled;
    return InForce;
}

namespace {

// A null queue counts as empty, so a snapshot also works while no simulation runs.
int32_t Queued(const std::unique_ptr<TBufferQueue>& Queue) {
    return Queue ? Queue->Count() : 0;
}

} // namespace

// The counters and the tick's bytes first take in what the kernel counted,
// so every figure holds the frames that never left the kernel.
TEngineSnapshot CopyEngineSnapshot() {
    CollectKernelCounts();
    const std::lock_guard Lock(RateLock);
    const TEngineState& S = EngineState;
    TEngineSnapshot Shot;
    // Assigns only the base part; the queues in EngineState are held by unique_ptr and cannot be
    // copied.
    static_cast<TEngineCounters&>(Shot) = S;
    Shot.ByteRateIn = S.ByteRateIn;
    Shot.ByteRateOut = S.ByteRateOut;
    Shot.TokensIn = S.TokensIn;
    Shot.TokensOut = S.TokensOut;
    Shot.ShaperQueuedIn = Queued(S.ShaperQueueIn);
    Shot.ShaperQueuedOut = Queued(S.ShaperQueueOut);
    Shot.ReorderQueuedIn = Queued(S.ReorderQueueIn);
    Shot.ReorderQueuedOut = Queued(S.ReorderQueueOut);
    // RateLock is still held here, which keeps the latency count in step with the other figures.
    const std::lock_guard QueueLock(LatencyQueueLock);
    if (LatencyQueue)
        Shot.LatencyQueued = LatencyQueue->Count();
    return Shot;
}

TTickBytes TakeTickBytes() {
    CollectKernelCounts();
    return {TickBytesIn.exchange(0), TickBytesOut.exchange(0)};
}
