#pragma once
// Reading one section of a profile into its record through its rows
// (ProfileSections.h): the profile's own sections and a scenario step's
// sections are read by the same code, with the same defaults and ranges.
#include "persistence/ProfileFields.h"
#include "persistence/ProfileReader.h"
#include "persistence/ProfileSections.h"

#include <QDomElement>
#include <QString>
#include <cstdint>
#include <variant>

namespace ProfileFields {

template <typename TSection>
bool ReadSetting(const QDomElement& Element, const TProfileSetting<TSection>& Setting,
                 bool Default) {
    return Boolean(Element, QLatin1String(Setting.Element), Default);
}

template <typename TSection>
int32_t ReadSetting(const QDomElement& Element, const TProfileSetting<TSection>& Setting,
                    int32_t Default) {
    return Ranged(Element, QLatin1String(Setting.Element), Default, Setting.Min, Setting.Max);
}

template <typename TSection>
QString ReadSetting(const QDomElement& Element, const TProfileSetting<TSection>& Setting,
                    const QString& Default) {
    return ReadProfileValue(Element, QLatin1String(Setting.Element), Default);
}

} // namespace ProfileFields

// Record with each row's child of Element read over it, in row order; a
// missing child keeps the record's value. Raises as the field conversions do.
template <typename TSection>
TSection ReadProfileSettings(const QDomElement& Element, const TProfileSection<TSection>& Section,
                             TSection Record = {}) {
    for (const TProfileSetting<TSection>& Setting : Section.Settings)
        std::visit(
            [&](auto Field) {
                Field(Record) = ProfileFields::ReadSetting(Element, Setting, Field(Record));
            },
            Setting.Field);
    return Record;
}
