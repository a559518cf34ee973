/*
 * Applies one section or all of them in a fixed order: the rate under RateLock, then the direction
 * and the chosen groups under SettingsLock, then the kernel rules once both locks are free. An
 * exception from either locked step still passes through the rule installation before it reaches
 * the caller.
 */
#include "engine/ApplySettings.h"

#include "common/Assert.h"
#include "engine/EngineErrors.h"
#include "engine/EngineLocks.h"
#include "engine/EngineState.h"
#include "engine/KernelRules.h"
#include "engine/SimulationSettings.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

bool Wants(TSettingsSection Asked, TSettingsSection Group) {
    return Asked == ssAll || Asked == Group;
}

// The index is checked before the cast, so only the two modes named here get through; Failure lets
// loss and duplication each report their own text.
TImpairmentMode ImpairmentMode(int Index, const char* Failure) {
    if (Index != imPercentage && Index != imFixedNumber)
        throw EEngineError(Failure);
    return static_cast<TImpairmentMode>(Index);
}

void ApplyRate(const TSettingsValues& Values) {
    std::lock_guard Lock(RateLock);
    if (!Values.Rate)
        throw EEngineError("Unable to set the transfer rate");
    // Bits become bytes: a rate of 1,000,000 is stored as 125,000.
    EngineState.ByteRateIn = Values.Rate->RateIn / 8;
    EngineState.ByteRateOut = Values.Rate->RateOut / 8;
}

void ApplyLatency(const TSettingsValues& Values) {
    // Checked before the first write, so a wrong kind leaves the latency group as it was.
    if (Values.LatencyKindIndex != lkFixed && Values.LatencyKindIndex != lkRandom)
        throw EEngineError("Wrong latency kind");
    TLatencySettings& Latency = Settings.Latency;
    Latency.Enabled = Values.LatencyEnabled;
    Latency.Impact = Values.LatencyImpact;
    Latency.Kind = static_cast<TLatencyKind>(Values.LatencyKindIndex);
    Latency.DelayFrom = Values.DelayFrom;
    Latency.DelayTo = Values.DelayTo;
    // Percent becomes a fraction, 25 giving 0.25; the divisor must stay a floating-point number or
    // the integer division would yield 0.
    Latency.Correlation = Values.CorrelationPercent / 100.0;
}

void ApplyLoss(const TSettingsValues& Values) {
    const TImpairmentMode Mode = ImpairmentMode(Values.LossTypeIndex, "Wrong loss type");
    TLossSettings& Loss = Settings.Loss;
    Loss.Enabled = Values.LossEnabled;
    Loss.BurstLo = std::min(Values.LossA, Values.LossB);
    Loss.BurstHi = std::max(Values.LossA, Values.LossB);
    // Reset on every apply, even with unchanged limits, so a count left from the earlier settings
    // does not carry over.
    Loss.BurstLeft = 0;
    Loss.Mode = Mode;
    Loss.Impact = Values.LossImpact;
}

void ApplyDuplication(const TSettingsValues& Values) {
    const TImpairmentMode Mode =
        ImpairmentMode(Values.DuplicationTypeIndex, "Wrong duplication type");
    Settings.Duplication.Enabled = Values.DuplicationEnabled;
    Settings.Duplication.Mode = Mode;
    Settings.Duplication.Impact = Values.DuplicationImpact;
}

void ApplyReordering(const TSettingsValues& Values) {
    Settings.Reordering.Enabled = Values.ReorderingEnabled;
    Settings.Reordering.Impact = Values.ReorderingImpact;
    Settings.Reordering.Gap = Values.ReorderingGap;
}

void ApplyCorruption(const TSettingsValues& Values) {
    // Unlike latency, loss and duplication, this group asserts its indexes instead of raising an
    // error with a text to show.
    LB_ASSERT(Values.CorruptionMethodIndex >= cmPercentage &&
              Values.CorruptionMethodIndex <= cmBitErrorRatio);
    LB_ASSERT(Values.BerUnitIndex >= buSecond && Values.BerUnitIndex <= buHour);
    TCorruptionSettings& Corruption = Settings.Corruption;
    Corruption.Enabled = Values.CorruptionEnabled;
    Corruption.Method = static_cast<TCorruptionMethod>(Values.CorruptionMethodIndex);
    Corruption.Impact = Values.CorruptionImpact;
    Corruption.BerCount = Values.BerCount;
    Corruption.BerUnit = static_cast<TBerUnit>(Values.BerUnitIndex);
    Corruption.BerRatio = Values.BerRatio;
}

// Parsed aside and copied in, so that a refused list leaves the one in use
// whole, also when every section is applied at once.
void ApplyPortBlocking(const TSettingsValues& Values) {
    const auto Parsed = std::make_unique<TPortBlocking>();
    // BlockingEnabled is not consulted here, so the list has to parse even while blocking is
    // switched off.
    Parsed->SetPortList(Values.BlockingText);
    Settings.PortBlocking.Ports = Parsed->Ports;
    Settings.PortBlocking.Enabled = Values.BlockingEnabled;
}

void ApplyGroups(TSettingsSection Section, const TSettingsValues& Values) {
    std::lock_guard Lock(SettingsLock);
    if (Values.DirectionIndex < tdIncoming || Values.DirectionIndex > tdBoth)
        throw EEngineError("Unable to set the transfer direction");
    // Written for every section, a rate change included, and before the groups are checked, so it
    // stays in force when one of them fails.
    Settings.Direction = static_cast<TTrafficDirection>(Values.DirectionIndex);
    if (Wants(Section, ssLatency))
        ApplyLatency(Values);
    if (Wants(Section, ssLoss))
        ApplyLoss(Values);
    if (Wants(Section, ssDuplication))
        ApplyDuplication(Values);
    if (Wants(Section, ssReordering))
        ApplyReordering(Values);
    if (Wants(Section, ssCorruption))
        ApplyCorruption(Values);
    if (Wants(Section, ssPortBlocking))
        ApplyPortBlocking(Values);
}

} // namespace

void ApplySettings(TSettingsSection Section, const TSettingsValues& Values) {
    // Checked up front because ApplyGroups sets the direction before it parses the list. With
    // ssAll a bad list is found only in the last group, after the others are copied.
    if (Section == ssPortBlocking)
        ValidatePortList(Values.BlockingText);
    // The groups copied before a failure are in force, so the kernel follows
    // them too.
    try {
        // A missing rate throws here, before ApplyGroups has touched Settings.
        if (Wants(Section, ssTransferRate))
            ApplyRate(Values);
        ApplyGroups(Section, Values);
    } catch (...) {
        // The lock guards were released while the exception unwound, so neither lock is held here.
        // The bare throw then passes on the original exception with its text.
        InstallKernelRules();
        throw;
    }
    InstallKernelRules();
}
