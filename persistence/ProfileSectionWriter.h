#pragma once
// Writing one section of a profile from its record, through its rows
// (ProfileSections.h): the profile's own sections and a scenario step's
// sections are written by the same code, so they read back alike.
#include "persistence/ProfileSections.h"

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <cstdint>
#include <variant>

// Appends <Name>Value</Name> to Parent; booleans as "true" or "false".
void AddProfileValue(QDomDocument& Document, const QDomNode& Parent, const QString& Name,
                     const QString& Value);
void AddProfileValue(QDomDocument& Document, const QDomNode& Parent, const QString& Name,
                     int32_t Value);
void AddProfileValue(QDomDocument& Document, const QDomNode& Parent, const QString& Name,
                     bool Value);

// Appends one child per row of Section to its element, in row order.
template <typename TSection>
void AddProfileSettings(QDomDocument& Document, const QDomElement& Element,
                        const TProfileSection<TSection>& Section, TSection Record) {
    for (const TProfileSetting<TSection>& Setting : Section.Settings)
        std::visit(
            [&](auto Field) {
                AddProfileValue(Document, Element, QLatin1String(Setting.Element), Field(Record));
            },
            Setting.Field);
}
