/*
 * Holds the live settings and hands the frame path its copies; copying and resetting both run
 * under SettingsLock, so no copy mixes old and reset values.
 */
#include "engine/SimulationSettings.h"

#include "common/Assert.h"
#include "engine/EngineLocks.h"

TSimulationSettings Settings;
TGroupList Groups;
TLocalAddresses LocalAddresses;

// Dividing by 60.0 and 3600.0 keeps the fraction: 90 errors per hour give 0.025, where integer
// division would give 0.
double TCorruptionSettings::ErrorsPerSecond() const {
    LB_ASSERT(Method == cmBitErrorRate);
    switch (BerUnit) {
    case buSecond:
        return BerCount;
    case buMinute:
        return BerCount / 60.0;
    case buHour:
        return BerCount / 3600.0;
    }
    LB_ASSERT(false);
    return 0;
}

TFrameSettings FrameSettings() {
    return TFrameSettings{Settings.Latency, Settings.Loss, Settings.Duplication,
                          Settings.Reordering, Settings.Corruption};
}

TFrameSettings CopyFrameSettings() {
    std::lock_guard Lock(SettingsLock);
    return FrameSettings();
}

void ResetSettings() {
    std::lock_guard Lock(SettingsLock);
    Settings.Direction = tdIncoming;
    ResetFilter(Settings.Filter);
    Settings.Filter.VlanId = 0;
    Settings.Latency = {};
    // Also zeroes BurstLeft, which ends a burst in progress.
    Settings.Loss = {};
    Settings.Duplication = {};
    Settings.Reordering = {};
    Settings.Corruption = {};
    Settings.PortBlocking.Enabled = false;
    Settings.PortBlocking.Ports.Clear();
    // Cleared under the same lock as the filter that refers to them.
    Groups.Clear();
}
