// Loss, corruption, duplication and reordering, each a decision per frame.
// Percentage loss comes in bursts of BurstLo..BurstHi frames; the chance that a
// burst starts is scaled so that the long-run share of lost frames is Impact /
// resolution whatever the burst lengths. Fixed-number modes select every N-th
// frame of a direction, counted as it enters the impairments. Corruption flips
// one bit per selected frame (by share, at a bit error rate per time unit, or
// at a bit error ratio); it never recomputes checksums and spares bit 7 and
// the frame's last byte. Reordering holds frames back and lets one go after
// every Gap frames sent in its direction. ImpairPacket takes the decisions in
// that order; a frame held back is sent once, when let go, whatever the
// duplication decided.
#include "engine/Impairments.h"

#include "common/Assert.h"
#include "engine/EffectChartNotify.h"
#include "engine/EngineLocks.h"
#include "engine/EngineState.h"
#include "engine/Random.h"
#include "engine/SendStage.h"
#include "engine/SimulationSettings.h"
#include "engine/TuningValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace {

constexpr double DrawScale = 1000000.0;

uint64_t Processed(bool Outgoing) {
    return Outgoing ? EngineState.ProcessedOut : EngineState.ProcessedIn;
}

// A fixed number of 0 (or less) would divide by zero: it selects nothing.
bool IsNth(uint64_t Counter, int32_t N) {
    return N > 0 && Counter % static_cast<uint64_t>(N) == 0;
}

bool PercentageDraw(int32_t Resolution, int32_t Impact) {
    return RandomRange(1, Resolution) <= Impact;
}

// The bound of the draw is 64 bits wide, so resolutions above 2147 work too.
// BurstLeft is the live one of Settings: applying the loss settings resets it
// while this frame is under way.
bool PercentageLoss(const TLossSettings& Loss, int32_t& BurstLeft) {
    if (BurstLeft > 0) {
        --BurstLeft;
        return true;
    }
    const int32_t Lo = std::max(Loss.BurstLo, 1);
    const int32_t Hi = std::max(Loss.BurstHi, 1);
    const double MeanBurst = Lo + (Hi - Lo) / 2.0;
    const double Q = Loss.Impact / MeanBurst;
    const double Bound =
        std::nearbyint((LossPercentageResolution - (MeanBurst - 1) * Q) * DrawScale);
    const uint64_t N = Bound > 0 ? static_cast<uint64_t>(Bound) : 0;
    const bool Lost = Q * DrawScale > static_cast<double>(Random(N));
    if (Lost)
        BurstLeft = RandomRange(Lo - 1, Hi);
    return Lost;
}

bool BitErrorRateDue(const TCorruptionSettings& Corruption) {
    if (EngineState.SecondsElapsed > 0) {
        const double Allowed = EngineState.SecondsElapsed * Corruption.ErrorsPerSecond();
        EngineState.ErrorsAllowed = Allowed >= std::numeric_limits<uint32_t>::max()
                                        ? std::numeric_limits<uint32_t>::max()
                                        : static_cast<uint32_t>(std::max(Allowed, 0.0));
    }
    if (EngineState.ErrorsAllowed <= EngineState.ErrorsMade)
        return false;
    ++EngineState.ErrorsMade;
    EngineState.SecondsElapsed = 0;
    return true;
}

bool BitErrorRatioDue(const TCorruptionSettings& Corruption, uint32_t Length) {
    EngineState.BitsSinceError += static_cast<uint64_t>(Length) * 8;
    if (std::fabs(Corruption.BerRatio) <= 1e-12 ||
        static_cast<double>(EngineState.BitsSinceError) < 1 / Corruption.BerRatio)
        return false;
    EngineState.BitsSinceError = 0;
    return true;
}

bool CorruptionDue(const TCorruptionSettings& Corruption, uint32_t Length) {
    switch (Corruption.Method) {
    case cmPercentage:
        return PercentageDraw(CorruptionPercentageResolution, Corruption.Impact);
    case cmBitErrorRate:
        return BitErrorRateDue(Corruption);
    case cmBitErrorRatio:
        return BitErrorRatioDue(Corruption, Length);
    }
    LB_ASSERT(false);
    return false;
}

} // namespace

bool LossDecision(bool Outgoing, const TLossSettings& Loss) {
    if (!Loss.Enabled)
        return false;
    bool Lost;
    if (Loss.Mode == imFixedNumber)
        Lost = IsNth(Processed(Outgoing), Loss.Impact);
    else {
        LB_ASSERT(Loss.Mode == imPercentage);
        std::lock_guard Lock(SettingsLock);
        Lost = PercentageLoss(Loss, Settings.Loss.BurstLeft);
    }
    if (Lost) {
        NotifyEffectChart(CM_EFFECT_LOSS);
        CountLost(Outgoing);
    }
    return Lost;
}

bool CorruptionDecision(bool Outgoing, uint32_t Length, const TCorruptionSettings& Corruption) {
    if (!Corruption.Enabled || !CorruptionDue(Corruption, Length))
        return false;
    CountCorrupted(Outgoing);
    NotifyEffectChart(CM_EFFECT_CORRUPT);
    return true;
}

// A frame of fewer than two bytes has no byte to spare the last one for.
void FlipRandomBit(TIntermediateBuffer& Buffer) {
    if (Buffer.Length < 2)
        return;
    const int32_t Bit = RandomRange(0, 7);
    const int32_t Offset = RandomRange(0, static_cast<int32_t>(Buffer.Length) - 1);
    Buffer.Data[Offset] ^= static_cast<uint8_t>(1u << Bit);
}

bool DuplicationDecision(bool Outgoing, const TDuplicationSettings& Duplication) {
    if (!Duplication.Enabled)
        return false;
    bool Duplicate;
    if (Duplication.Mode == imFixedNumber)
        Duplicate = IsNth(Processed(Outgoing), Duplication.Impact);
    else {
        LB_ASSERT(Duplication.Mode == imPercentage);
        Duplicate = PercentageDraw(DuplicationPercentageResolution, Duplication.Impact);
    }
    if (!Duplicate)
        return false;
    NotifyEffectChart(CM_EFFECT_DUPLICATE);
    CountDuplicated(Outgoing);
    return true;
}

// The hold queue has MaxQueueSize slots; a frame selected while it is full is
// dropped and counted as lost rather than overwriting a held one.
bool ReorderingDecision(const TPacketRef& Packet, TDeliveryMode Mode, bool Outgoing,
                        const TReorderingSettings& Reordering) {
    if (!Reordering.Enabled || !PercentageDraw(ReorderingPercentageResolution, Reordering.Impact))
        return false;
    TBufferQueue& Queue = Outgoing ? *EngineState.ReorderQueueOut : *EngineState.ReorderQueueIn;
    if (Queue.Full()) {
        NotifyEffectChart(CM_EFFECT_LOSS);
        CountLost(Outgoing);
        return true;
    }
    NotifyEffectChart(CM_EFFECT_REORDER);
    Queue.Push(*Packet.Buffer, Packet.Adapter, Mode);
    CountReordered(Outgoing);
    return true;
}

void ReorderingRelease(bool Outgoing, const TFrameSettings& Frame) {
    if (EngineState.ReorderQueueIn->Empty() && EngineState.ReorderQueueOut->Empty())
        return;
    if (!Frame.Reordering.Enabled) {
        ClearReorderQueues();
        return;
    }
    // A gap below 1 would divide by zero: it releases like a gap of 1.
    const uint64_t Every = static_cast<uint64_t>(std::max(Frame.Reordering.Gap, 1));
    TBufferQueue& Queue = Outgoing ? *EngineState.ReorderQueueOut : *EngineState.ReorderQueueIn;
    const uint64_t Sent = Outgoing ? EngineState.SentPacketsOut : EngineState.SentPacketsIn;
    if (Sent % Every != 0 || Queue.Empty())
        return;
    TBufferQueueItem Item;
    Queue.Pop(Item);
    SendPacket(TPacketRef{Item.Adapter, &Item.Buffer}, Item.Mode, Frame);
}

void ImpairPacket(const TPacketRef& Packet, TDeliveryMode Mode, int32_t Delay) {
    ImpairPacket(Packet, Mode, Delay, CopyFrameSettings());
}

void ImpairPacket(const TPacketRef& Packet, TDeliveryMode Mode, int32_t Delay,
                  const TFrameSettings& Frame) {
    TIntermediateBuffer& Buffer = *Packet.Buffer;
    const bool Outgoing = IsOutgoing(Buffer);
    NotifyEffectChart(CM_EFFECT_PACKET, static_cast<uintptr_t>(Delay));
    CountProcessed(Outgoing);
    if (LossDecision(Outgoing, Frame.Loss))
        return;
    if (CorruptionDecision(Outgoing, Buffer.Length, Frame.Corruption))
        FlipRandomBit(Buffer);
    const int Copies = DuplicationDecision(Outgoing, Frame.Duplication) ? 2 : 1;
    if (ReorderingDecision(Packet, Mode, Outgoing, Frame.Reordering))
        return;
    // Delivery may rewrite the device flags for a forced way out; the second
    // copy must still be counted and charged in the direction it came from.
    const uint32_t DeviceFlags = Buffer.DeviceFlags;
    for (int Copy = 0; Copy < Copies; ++Copy) {
        Buffer.DeviceFlags = DeviceFlags;
        SendPacket(Packet, Mode, Frame);
    }
    ReorderingRelease(Outgoing, Frame);
}
