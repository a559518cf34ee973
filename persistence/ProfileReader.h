#pragma once
// Reads a profile document into TProfileValues. The whole document is read
// and checked before anything is returned, so a caller that applies the
// result never applies half a profile. Documents that could exhaust memory
// or reach outside the file are refused: more than MaxProfileSize bytes,
// more than MaxProfileElements elements (each costs some hundred bytes in the
// document tree), elements nested deeper than MaxProfileDepth, or any
// document type definition (which is where entities would be declared).
#include "persistence/ProfileValues.h"

#include <QByteArray>
#include <QDomElement>
#include <QString>
#include <stdexcept>

// The text of a failure, shown after "Unable to open the profile: ".
class EProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr qint64 MaxProfileSize = 16 * 1024 * 1024;
inline constexpr int MaxProfileElements = 1 << 18;
inline constexpr int MaxProfileDepth = 16;

// Raises EProfileError, EShapingRateFormat or EArgumentException.
TProfileValues ReadProfileDocument(const QByteArray& Bytes);

// The text of Element's child Name, or Default when Element or the child is
// missing or the child holds no text.
QString ReadProfileValue(const QDomElement& Element, const QString& Name, const QString& Default);
