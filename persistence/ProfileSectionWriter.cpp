#include "persistence/ProfileSectionWriter.h"

#include <algorithm>

// A reader drops text made only of blanks and line breaks, so such a value
// goes into a CDATA section, which readers keep as it is.
void AddProfileValue(QDomDocument& Document, const QDomNode& Parent, const QString& Name,
                     const QString& Value) {
    const bool OnlyBlanks =
        !Value.isEmpty() && std::all_of(Value.begin(), Value.end(), [](QChar C) {
            return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r';
        });
    QDomNode(Parent)
        .appendChild(Document.createElement(Name))
        .appendChild(OnlyBlanks ? QDomNode(Document.createCDATASection(Value))
                                : QDomNode(Document.createTextNode(Value)));
}

void AddProfileValue(QDomDocument& Document, const QDomNode& Parent, const QString& Name,
                     int32_t Value) {
    AddProfileValue(Document, Parent, Name, QString::number(Value));
}

void AddProfileValue(QDomDocument& Document, const QDomNode& Parent, const QString& Name,
                     bool Value) {
    AddProfileValue(Document, Parent, Name,
                    Value ? QStringLiteral("true") : QStringLiteral("false"));
}
