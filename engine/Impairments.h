#pragma once
// The impairment stage, ImpairPacket, and its decisions, each for one frame of
// the given direction, with RateLock held. Each decides on the settings copied
// when the frame entered the engine, counts what it did and notifies the
// effect chart. What the stage lets through goes on to SendPacket.
#include "engine/PacketRef.h"
#include "engine/SimulationSettings.h"

#include <cstdint>

// Delay is the one the latency stage gave the frame, in ms, for the effect
// chart. The form without settings copies them under SettingsLock.
void ImpairPacket(const TPacketRef& Packet, TDeliveryMode Mode, int32_t Delay);
void ImpairPacket(const TPacketRef& Packet, TDeliveryMode Mode, int32_t Delay,
                  const TFrameSettings& Frame);

// True when the frame is lost. Takes SettingsLock to carry a burst over to the
// next frames in Settings.Loss.BurstLeft.
bool LossDecision(bool Outgoing, const TLossSettings& Loss);
// True when the frame gets a bit error.
bool CorruptionDecision(bool Outgoing, uint32_t Length, const TCorruptionSettings& Corruption);
// Inverts one of bits 0..6 of a byte other than the last.
void FlipRandomBit(TIntermediateBuffer& Buffer);
// True when the frame is sent twice.
bool DuplicationDecision(bool Outgoing, const TDuplicationSettings& Duplication);
// True when the frame is held back (or, with the hold queue full, dropped).
bool ReorderingDecision(const TPacketRef& Packet, TDeliveryMode Mode, bool Outgoing,
                        const TReorderingSettings& Reordering);
// After a frame was sent: lets one held frame of that direction go every Gap
// frames sent, or drops all held frames once reordering is off.
void ReorderingRelease(bool Outgoing, const TFrameSettings& Frame);
