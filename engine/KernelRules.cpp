/*
 * Compiles the engine's settings and queue states into a rule set for the attached driver, and
 * moves the driver's frame counts into the engine's counters. AttachKernelRules chooses the driver
 * the other two functions work on; while it is null they do nothing. A rule set is a snapshot, so
 * a later change takes effect only through another InstallKernelRules.
 */
#include "engine/KernelRules.h"

#include "engine/CaptureSink.h"
#include "engine/EngineLocks.h"
#include "engine/EngineState.h"
#include "engine/SimulationSettings.h"
#include "platform/KernelRules.h"
#include "rules/KernelFilter.h"

#include <mutex>

namespace {

// Serialises installs from the window and from the shaper's timer thread,
// and guards the attachment below; taken before any engine lock.
std::mutex KernelRulesLock;
TPacketDriver* KernelDriver = nullptr;
THandle KernelAdapter = 0;
bool KernelBridged = false;

// With RateLock held.
bool ShaperActs(bool Outgoing) {
    // A queue still holding frames keeps its direction acting even when no limit is set; a null
    // queue counts as empty.
    const TBufferQueue* Shaper =
        Outgoing ? EngineState.ShaperQueueOut.get() : EngineState.ShaperQueueIn.get();
    const TBufferQueue* Reorder =
        Outgoing ? EngineState.ReorderQueueOut.get() : EngineState.ReorderQueueIn.get();
    return !IsUnlimited(Outgoing) || (Shaper && !Shaper->Empty()) || (Reorder && !Reorder->Empty());
}

// With SettingsLock held.
bool ImpairmentsAct() {
    return Settings.Latency.Enabled || Settings.Loss.Enabled || Settings.Duplication.Enabled ||
           Settings.Reordering.Enabled || Settings.Corruption.Enabled ||
           Settings.PortBlocking.Enabled;
}

TKernelRuleSet Compile() {
    bool Acting[2];
    {
        std::lock_guard Lock(RateLock);
        const bool Capturing = BeforeWriter || AfterWriter;
        Acting[LB_INCOMING] = Capturing || ShaperActs(false);
        Acting[LB_OUTGOING] = Capturing || ShaperActs(true);
    }
    const TIPAddrList Local = LocalAddresses.Snapshot();
    std::lock_guard Lock(SettingsLock);
    TKernelRuleSet Rules = KernelFilter(Settings.Filter, Settings.Direction, Groups, Local);
    // Impairments divert both directions, Acting only its own: with none enabled, no capture and
    // just the outgoing rate limited, outgoing gets LB_DIVERT and incoming LB_COUNT.
    const bool Impairing = ImpairmentsAct();
    for (const int Direction : {LB_INCOMING, LB_OUTGOING})
        Rules.Filter.verdict_simulated[Direction] =
            Impairing || Acting[Direction] ? LB_DIVERT : LB_COUNT;
    return Rules;
}

} // namespace

void AttachKernelRules(TPacketDriver* Driver, THandle Adapter, bool Bridged) {
    std::lock_guard Lock(KernelRulesLock);
    KernelDriver = Driver;
    KernelAdapter = Adapter;
    KernelBridged = Bridged;
    // Takes and discards counts left from before this attachment, so the first CollectKernelCounts
    // does not add them.
    TKernelCounts Stale;
    if (KernelDriver)
        KernelDriver->TakeKernelCounts(KernelAdapter, Stale);
}

// A rule set the driver cannot install leaves every frame to the engine,
// which decides them all as it would anyway; nothing to report.
void InstallKernelRules() {
    std::lock_guard Lock(KernelRulesLock);
    if (!KernelDriver)
        return;
    // Compiling and installing under one hold of KernelRulesLock keeps a slower caller from
    // replacing a newer rule set with an older one.
    const TKernelRuleSet Rules = KernelBridged ? TKernelRuleSet{} : Compile();
    KernelDriver->SetKernelRules(KernelAdapter, Rules);
}

void CollectKernelCounts() {
    TKernelCounts Counts;
    {
        std::lock_guard Lock(KernelRulesLock);
        if (!KernelDriver || !KernelDriver->TakeKernelCounts(KernelAdapter, Counts))
            return;
    }
    std::lock_guard Lock(RateLock);
    for (const bool Outgoing : {false, true}) {
        const int Direction = Outgoing ? LB_OUTGOING : LB_INCOMING;
        // The kernel already passed these frames, so each is both processed and sent: 3 frames
        // totalling 300 bytes add 3 to both packet counters and 300 to both byte counters.
        const uint64_t Packets = Counts.Packets[Direction];
        const uint64_t Bytes = Counts.Bytes[Direction];
        (Outgoing ? EngineState.ProcessedOut : EngineState.ProcessedIn) += Packets;
        (Outgoing ? EngineState.SentPacketsOut : EngineState.SentPacketsIn) += Packets;
        (Outgoing ? EngineState.SentBytesOut : EngineState.SentBytesIn) += Bytes;
        (Outgoing ? TickBytesOut : TickBytesIn)
            .fetch_add(static_cast<uint32_t>(Bytes), std::memory_order_relaxed);
    }
}
