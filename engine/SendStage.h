#pragma once
// The last stage before re-injection: SendPacket counts the frame as sent,
// takes its tokens when no latency stage took them, writes it to the
// after-processing capture and delivers it. With RateLock held; the form
// without settings copies them under SettingsLock.
#include "engine/PacketRef.h"
#include "engine/SimulationSettings.h"

void SendPacket(const TPacketRef& Packet, TDeliveryMode Mode);
void SendPacket(const TPacketRef& Packet, TDeliveryMode Mode, const TFrameSettings& Frame);
