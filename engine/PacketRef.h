#pragma once
// What the engine's stages pass around for one frame: the adapter it belongs
// to, the driver buffer holding it, and the way it must leave the engine. A
// frame's direction is the one its device flags give.
#include "platform/PacketDriver.h"

#include <cstdint>

enum TDeliveryMode : uint8_t { dmAsIs = 0, dmToStack = 1, dmToAdapter = 2 };

struct TPacketRef {
    THandle Adapter = 0;
    TIntermediateBuffer* Buffer = nullptr;
};

// Frames the local stack sent count as outgoing; everything else as incoming.
inline bool IsOutgoing(const TIntermediateBuffer& Buffer) {
    return Buffer.DeviceFlags == PacketFlagOnSend;
}
