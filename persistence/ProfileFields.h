#pragma once
// Conversions of one profile value, shared by the readers of the sections and
// of the rules. Each reads a child of an element with ReadProfileValue and
// raises with a description when the text does not convert.
#include "persistence/ProfileValues.h"

#include <QDomElement>
#include <QString>
#include <cstdint>

namespace ProfileFields {

// Decimal, optional sign, within 32 bits; raises EArgumentException.
int32_t Integer(const QDomElement& Element, const QString& Name, int32_t Default);
// Value when within Min..Max; raises EProfileError naming the element otherwise.
int32_t Within(const QString& Name, int32_t Value, int32_t Min, int32_t Max);
// Integer within Min..Max; raises EProfileError naming the element otherwise.
int32_t Ranged(const QDomElement& Element, const QString& Name, int32_t Default, int32_t Min,
               int32_t Max);
// "true" or "false" in any letter case, or a number (non-zero is true).
bool Boolean(const QDomElement& Element, const QString& Name, bool Default);

// Named children only; text, comments and instructions between them are skipped.
template <typename TFunc> void ForEachChildElement(const QDomElement& Parent, TFunc Func) {
    for (QDomElement Child = Parent.firstChildElement(); !Child.isNull();
         Child = Child.nextSiblingElement())
        Func(Child);
}

// The groups and the filter (ProfileRulesReader.cpp).
TGroupList ReadGroups(const QDomElement& GroupsElement);
TTrafficFilter ReadFilter(const QDomElement& FilterElement);

} // namespace ProfileFields
