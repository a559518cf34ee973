#pragma once
// What each section of a profile that holds the main window's control states
// contains, one row per setting: the element it is written as, the field of
// its record (ProfileValues.h) that it fills, the object name of the window's
// control that shows it, and the numbers a reader accepts. The reader, the
// writer and the window all go through these rows, in the order a document
// holds the elements. A missing element reads as the field's default in its
// record, so a setting is added by giving its record a field with its
// default, giving it a row here, and creating its control under that name.
#include "persistence/ProfileValues.h"

#include <QString>
#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

// A field of a record, as the function that finds it in a record. Code that
// handles every kind of field then never applies a member pointer of one kind
// to a record without fields of that kind, which compilers take for an access
// outside the record.
template <auto Member> struct TMemberOf;
template <typename TSection, typename TValue, TValue TSection::*Member> struct TMemberOf<Member> {
    static TValue& Get(TSection& Record) { return Record.*Member; }
};
template <auto Member> inline constexpr auto SettingField = &TMemberOf<Member>::Get;

template <typename TSection> struct TProfileSetting {
    const char* Element;
    std::variant<bool& (*)(TSection&), int32_t& (*)(TSection&), QString& (*)(TSection&)> Field;
    // None for a value the window sets its own way.
    const char* Control;
    // A number outside refuses the document; texts and booleans have no range.
    int32_t Min = INT32_MIN;
    int32_t Max = INT32_MAX;
};

template <typename TSection> struct TProfileSection {
    const char* Element;
    std::optional<TSection> TProfileValues::*Record;
    std::span<const TProfileSetting<TSection>> Settings;
};

// The rate table comes first in "general" and is read and written apart,
// as is the adapter, which the window chooses among those present.
inline constexpr TProfileSetting<TProfileGeneral> GeneralSettings[] = {
    {"direction", SettingField<&TProfileGeneral::Direction>, "rgDirection", 0, 2},
    {"rateindex", SettingField<&TProfileGeneral::RateIndex>, "cmbRates"},
    {"cardindex", SettingField<&TProfileGeneral::CardIndex>, nullptr},
};
inline constexpr TProfileSection<TProfileGeneral> GeneralSection{
    "general", &TProfileValues::General, GeneralSettings};

inline constexpr TProfileSetting<TProfileLatency> LatencySettings[] = {
    {"enabled", SettingField<&TProfileLatency::Enabled>, "cbEnableLatency"},
    {"type", SettingField<&TProfileLatency::Type>, "rgDelaySettings", 0, 1},
    {"delayfrom", SettingField<&TProfileLatency::DelayFrom>, "udDelayFrom"},
    {"delayto", SettingField<&TProfileLatency::DelayTo>, "udDelayTo"},
    {"impact", SettingField<&TProfileLatency::Impact>, "tbLatency"},
    {"correlation", SettingField<&TProfileLatency::Correlation>, "udLatencyCorrelation"},
};
inline constexpr TProfileSection<TProfileLatency> LatencySection{
    "latency", &TProfileValues::Latency, LatencySettings};

inline constexpr TProfileSetting<TProfileLoss> LossSettings[] = {
    {"enabled", SettingField<&TProfileLoss::Enabled>, "cbEnableLoss"},
    {"impact", SettingField<&TProfileLoss::Impact>, "tbPacketLoss"},
    {"type", SettingField<&TProfileLoss::Type>, "rgLossType", 0, 1},
    {"burstlo", SettingField<&TProfileLoss::BurstLo>, "udLossLo"},
    {"bursthi", SettingField<&TProfileLoss::BurstHi>, "udLossHi"},
};
inline constexpr TProfileSection<TProfileLoss> LossSection{"loss", &TProfileValues::Loss,
                                                           LossSettings};

inline constexpr TProfileSetting<TProfileDuplication> DuplicationSettings[] = {
    {"enabled", SettingField<&TProfileDuplication::Enabled>, "cbEnableDuplication"},
    {"impact", SettingField<&TProfileDuplication::Impact>, "tbDuplication"},
    {"type", SettingField<&TProfileDuplication::Type>, "rgDuplicationType", 0, 1},
};
inline constexpr TProfileSection<TProfileDuplication> DuplicationSection{
    "duplication", &TProfileValues::Duplication, DuplicationSettings};

inline constexpr TProfileSetting<TProfileReordering> ReorderingSettings[] = {
    {"enabled", SettingField<&TProfileReordering::Enabled>, "cbEnableReordering"},
    {"impact", SettingField<&TProfileReordering::Impact>, "tbReordering"},
    {"gap", SettingField<&TProfileReordering::Gap>, "udReorderingGap"},
};
inline constexpr TProfileSection<TProfileReordering> ReorderingSection{
    "reordering", &TProfileValues::Reordering, ReorderingSettings};

inline constexpr TProfileSetting<TProfileCorruption> CorruptionSettings[] = {
    {"enabled", SettingField<&TProfileCorruption::Enabled>, "cbCorruption"},
    {"impact", SettingField<&TProfileCorruption::Impact>, "tbCorruption"},
    {"type", SettingField<&TProfileCorruption::Type>, "rgCorruption", 0, 2},
    {"berval", SettingField<&TProfileCorruption::BerValue>, "leCorruptBerValue"},
    {"time", SettingField<&TProfileCorruption::Time>, "cmbCorruptBerUnit", 0, 2},
};
inline constexpr TProfileSection<TProfileCorruption> CorruptionSection{
    "corruption", &TProfileValues::Corruption, CorruptionSettings};

inline constexpr TProfileSetting<TProfileCapture> CaptureSettings[] = {
    {"enabled", SettingField<&TProfileCapture::Enabled>, "cbEnableCapture"},
    {"before", SettingField<&TProfileCapture::Before>, "beCaptureBefore"},
    {"after", SettingField<&TProfileCapture::After>, "beCaptureAfter"},
    {"writemode", SettingField<&TProfileCapture::WriteMode>, "cmbCaptureMode", 0, 2},
};
inline constexpr TProfileSection<TProfileCapture> CaptureSection{
    "capture", &TProfileValues::Capture, CaptureSettings};

inline constexpr TProfileSetting<TProfileBlocking> BlockingSettings[] = {
    {"enabled", SettingField<&TProfileBlocking::Enabled>, "cbBlocking"},
    {"portlist", SettingField<&TProfileBlocking::PortList>, "leBlocking"},
};
inline constexpr TProfileSection<TProfileBlocking> BlockingSection{
    "blocking", &TProfileValues::Blocking, BlockingSettings};

// Calls Visit with each section's description, in document order.
template <typename TVisit> void ForEachProfileSection(TVisit&& Visit) {
    Visit(GeneralSection);
    Visit(LatencySection);
    Visit(LossSection);
    Visit(DuplicationSection);
    Visit(ReorderingSection);
    Visit(CorruptionSection);
    Visit(CaptureSection);
    Visit(BlockingSection);
}
