#pragma once
// The two-adapter Ethernet bridge as the user set it up, and the check a start
// makes before it bridges: both adapters must still be listed, they must be two
// different adapters, and the adapter selected for simulation must be one of
// them. Adapters are known by their driver names, which stay the same across
// runs; handles and MAC addresses are taken from the adapter list at the start.
#include "engine/AdapterList.h"

#include <array>
#include <cstdint>

struct TBridgeSettings {
    bool Enabled = false;
    char AdapterA[AdapterNameSize] = {};
    char AdapterB[AdapterNameSize] = {};
};

using TMacAddress = std::array<uint8_t, EtherAddressSize>;

struct TBridgeAdapters {
    THandle AdapterA = 0, AdapterB = 0;
    TMacAddress MacA{}, MacB{};
};

inline constexpr const char* BridgeInvalidMessage =
    "Cannot start simulation because the bridge is invalid";
inline constexpr const char* AdapterNotInBridgeMessage =
    "Cannot start simulation because you have chosen an adapter that does not belong to the "
    "bridge. Please either turn bridging off or choose either adapter in the bridge for "
    "simulation.";

// Finds both adapters of Bridge in Adapters. Throws EEngineError with
// BridgeInvalidMessage when either is missing or both name one adapter, and
// with AdapterNotInBridgeMessage when Selected is neither of them.
TBridgeAdapters ResolveBridge(const TAdapterList& Adapters, const TBridgeSettings& Bridge,
                              THandle Selected);
