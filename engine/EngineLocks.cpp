/*
 * RateLock and SettingsLock can be retaken by their holder; LatencyQueueLock cannot.
 */
#include "engine/EngineLocks.h"

std::recursive_mutex RateLock;
std::recursive_mutex SettingsLock;
std::mutex LatencyQueueLock;
