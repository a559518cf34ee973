#pragma once
// The engine's locks. Engine threads take RateLock first and hold it for the
// whole of one frame's processing, so frames go through the stages one at a
// time; under it they take SettingsLock before LatencyQueueLock, never the
// other way round. The GUI thread takes RateLock (with LatencyQueueLock
// inside it for a snapshot) or SettingsLock, never both, and only through the
// engine's functions (ApplySettings.h, EngineAccess.h): nothing outside
// engine/ includes this header. The host-address lock is the one inside
// TLocalAddresses.
#include <mutex>

// EngineState: rates, counters, tokens, the four queues, the bit-error state.
extern std::recursive_mutex RateLock;
// Settings, the filter, the address groups and the port-blocking list.
extern std::recursive_mutex SettingsLock;
// LatencyQueue.
extern std::mutex LatencyQueueLock;
