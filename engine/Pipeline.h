#pragma once
// The stages a frame passes through, in order: ProcessPacket (direction,
// filter, capture, port blocking, shaping), DelayPacket (latency, in
// LatencySimulation.h), ImpairPacket (loss, corruption, duplication,
// reordering), SendPacket (counting, capture) and Deliver (re-injection, in
// AsyncSend.h). The shaper and the latency release enter part-way. Every stage
// after ProcessPacket expects RateLock to be held by its caller. The stages
// read the settings copied once per frame; the forms without them take
// SettingsLock to make that copy, for callers that enter part-way.
#include "engine/PacketRef.h"
#include "engine/SimulationSettings.h"

#include <cstdint>

class TSimulatorThread;

// Runs one frame read from the driver through the engine. Errors are reported
// through Caller and never leave this function.
void ProcessPacket(const TPacketRef& Packet, TDeliveryMode Mode, TSimulatorThread& Caller);
void ImpairPacket(const TPacketRef& Packet, TDeliveryMode Mode, int32_t Delay);
void ImpairPacket(const TPacketRef& Packet, TDeliveryMode Mode, int32_t Delay,
                  const TFrameSettings& Frame);
void SendPacket(const TPacketRef& Packet, TDeliveryMode Mode);
void SendPacket(const TPacketRef& Packet, TDeliveryMode Mode, const TFrameSettings& Frame);
