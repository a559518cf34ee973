#pragma once
// The stages a frame passes through, in order, each in its own unit and each
// calling only the stages after it: ProcessPacket (direction, filter, capture,
// port blocking, shaping; here), DelayPacket (latency, LatencySimulation.h),
// ImpairPacket (loss, corruption, duplication, reordering, Impairments.h),
// SendPacket (counting, capture, SendStage.h) and Deliver (re-injection,
// AsyncSend.h). The shaper and the latency release enter part-way. Every stage
// after ProcessPacket expects RateLock to be held by its caller. The stages
// read the settings copied once per frame; the forms without them take
// SettingsLock to make that copy, for callers that enter part-way.
#include "engine/PacketRef.h"

class TSimulatorThread;

// Runs one frame read from the driver through the engine. Errors are reported
// through Caller and never leave this function.
void ProcessPacket(const TPacketRef& Packet, TDeliveryMode Mode, TSimulatorThread& Caller);
