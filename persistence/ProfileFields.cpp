/*
 * Turns the text of a named child element into a number or a boolean. The default is written out
 * as text and handed to ReadProfileValue, so a missing or empty child goes through the same
 * conversion, and in Ranged the same bounds check, as a stored value.
 */
#include "persistence/ProfileFields.h"

#include "persistence/ProfileReader.h"
#include "rules/TextUtil.h"

namespace ProfileFields {

int32_t Integer(const QDomElement& Element, const QString& Name, int32_t Default) {
    return TextUtil::StrToInt(
        ReadProfileValue(Element, Name, QString::number(Default)).toStdString());
}

int32_t Within(const QString& Name, int32_t Value, int32_t Min, int32_t Max) {
    if (Value < Min || Value > Max)
        throw EProfileError(QStringLiteral("\"%1\" must be from %2 to %3, not %4")
                                .arg(Name)
                                .arg(Min)
                                .arg(Max)
                                .arg(Value)
                                .toStdString());
    return Value;
}

int32_t Ranged(const QDomElement& Element, const QString& Name, int32_t Default, int32_t Min,
               int32_t Max) {
    return Within(Name, Integer(Element, Name, Default), Min, Max);
}

bool Boolean(const QDomElement& Element, const QString& Name, bool Default) {
    const QString Value =
        ReadProfileValue(Element, Name, Default ? QStringLiteral("true") : QStringLiteral("false"))
            .trimmed();
    // The two words are tried before a number, so "TRUE" and "-5" both give true and "0" gives
    // false; text that is neither word nor number raises instead of falling back to Default.
    if (Value.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (Value.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    int Number;
    if (TextUtil::TryStrToInt(Value.toStdString(), Number))
        return Number != 0;
    throw EProfileError(
        QStringLiteral("'%1' is not a valid boolean value").arg(Value).toStdString());
}

} // namespace ProfileFields
