#pragma once
// The engine's front door for everything outside it that reads or replaces
// the shared records beside ApplySettings: the filter and the address groups
// (the filter and groups dialogs, the profile loader), the settings in force
// (the status bar), the counters (the statistics, the tests, the benchmarks).
// Each function takes the locks it needs and lets go before it returns, so no
// caller holds an engine lock or touches Settings, Groups or EngineState
// itself. None of this runs on the packet path.
#include "engine/EngineCounters.h"
#include "engine/SimulationSettings.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// The whole of Settings at one moment. Takes SettingsLock.
TSimulationSettings CopySettings();
// A copy of the address groups. Takes SettingsLock.
TGroupList CopyGroups();

// Replaces the filter. Takes SettingsLock; the old filter is freed after it,
// so the engine waits for the exchange only.
void InstallFilter(TTrafficFilter NewFilter);
// Replaces the address groups and, when given, the filter, in one hold of
// SettingsLock, so that no frame meets a filter with another filter's groups.
void InstallGroups(TGroupList NewGroups, std::optional<TTrafficFilter> NewFilter = std::nullopt);

// Which parts of the simulation are in force, as the status bar shows them.
struct TSettingsInForce {
    bool Filter = false;     // a scope other than everything
    bool SpeedLimit = false; // a byte rate other than 0 in either direction
    bool Latency = false;
    bool Loss = false;
    bool Duplication = false;
    bool Reordering = false;
    bool Corruption = false;
    bool PortBlocking = false;
};

// Reads the byte rates under RateLock, then the settings under SettingsLock,
// never both at once.
TSettingsInForce ReadSettingsInForce();

// EngineState's byte rates, token buckets and counters and how full its
// queues are, copied at one moment.
struct TEngineSnapshot : TEngineCounters {
    int32_t ByteRateIn = 0, ByteRateOut = 0; // bytes per second, 0 = unlimited
    double TokensIn = 0, TokensOut = 0;
    // Frames waiting; 0 while no simulation has created the queues.
    int32_t ShaperQueuedIn = 0, ShaperQueuedOut = 0;
    int32_t ReorderQueuedIn = 0, ReorderQueuedOut = 0;
    size_t LatencyQueued = 0;
};

// Takes RateLock, and LatencyQueueLock inside it for the latency queue, in
// the order the engine's threads take them.
TEngineSnapshot CopyEngineSnapshot();

// The bytes delivered in each direction since the last call.
struct TTickBytes {
    uint32_t In = 0;
    uint32_t Out = 0;
};

// Reads and resets TickBytesIn and TickBytesOut, each in one atomic exchange,
// so no byte added meanwhile is lost.
TTickBytes TakeTickBytes();
