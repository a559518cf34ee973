/*
 * Builds a TProfileValues from raw bytes in two passes: a streaming scan enforces the limits and
 * the syntax, then a document tree is built and its parts are picked out by element name. The
 * order matters, because the tree is what costs memory. Results gather in one local record
 * returned at the end, so an exception from any reader leaves the caller with nothing half filled.
 */
#include "persistence/ProfileReader.h"

#include "persistence/ProfileFields.h"
#include "persistence/ProfileScenario.h"
#include "persistence/ProfileSectionReader.h"

#include <QDomDocument>
#include <QXmlStreamReader>
#include <type_traits>
#include <utility>

using namespace ProfileFields;

namespace {

[[noreturn]] void Refuse(const QString& Text) {
    throw EProfileError(Text.toStdString());
}

// A streaming pass before the document is built: the size, depth and DTD
// limits hold before any tree exists, and a syntax error is described with
// its position.
void CheckStructure(const QByteArray& Bytes) {
    // A profile of exactly 16777216 bytes still passes; the shift by 20 turns that limit into the
    // 16 shown in the message.
    if (Bytes.size() > MaxProfileSize)
        Refuse(QStringLiteral("The profile is larger than %1 MB").arg(MaxProfileSize >> 20));
    QXmlStreamReader Reader(Bytes);
    int Depth = 0;
    int Elements = 0;
    while (!Reader.atEnd()) {
        switch (Reader.readNext()) {
        case QXmlStreamReader::DTD:
            Refuse(QStringLiteral("A profile must not contain a document type definition"));
        case QXmlStreamReader::StartElement:
            // Counting before comparing makes the limit inclusive: element 262144 is accepted and
            // the next one refused. Depth works alike, with the root as level 1, so level 17
            // refuses.
            if (++Elements > MaxProfileElements)
                Refuse(QStringLiteral("The profile holds more than %1 elements")
                           .arg(MaxProfileElements));
            if (++Depth > MaxProfileDepth)
                Refuse(QStringLiteral("The profile is nested more than %1 levels deep")
                           .arg(MaxProfileDepth));
            break;
        case QXmlStreamReader::EndElement:
            --Depth;
            break;
        default:
            break;
        }
    }
    // The reader also reports its end after a syntax error, so the loop stops on malformed input
    // just as on a complete document, and the two can be told apart only here.
    if (Reader.hasError())
        Refuse(QStringLiteral("%1 (line %2, column %3)")
                   .arg(Reader.errorString())
                   .arg(Reader.lineNumber())
                   .arg(Reader.columnNumber()));
}

QDomElement ParseRoot(const QByteArray& Bytes, QDomDocument& Document) {
    QString Error;
    int Line = 0, Column = 0;
    // The false switches namespace processing off, so tag names are matched as they are written.
    if (!Document.setContent(Bytes, false, &Error, &Line, &Column))
        Refuse(QStringLiteral("%1 (line %2, column %3)").arg(Error).arg(Line).arg(Column));
    QDomElement Root = Document.documentElement();
    if (Root.isNull() || Root.tagName() != u"simulator-profile")
        Refuse(QStringLiteral("Incorrect profile supplied"));
    return Root;
}

TShapingRateTable ReadRates(const QDomElement& Rates) {
    TShapingRateTable Table;
    ForEachChildElement(Rates, [&Table](const QDomElement& Item) {
        Table.emplace_back(
            ReadProfileValue(Item, QStringLiteral("name"), {}).toStdString(),
            ReadProfileValue(Item, QStringLiteral("rate"), QStringLiteral("0")).toStdString());
    });
    // Appended after the document's own rates, so even an empty <rates> element yields a table
    // with this one entry.
    Table.emplace_back(SUnlimited, SUnlimited);
    return Table;
}

template <typename TSection>
void ReadSection(const QDomElement& Root, const TProfileSection<TSection>& Section,
                 TProfileValues& Values) {
    const QDomElement Element = Root.firstChildElement(QLatin1String(Section.Element));
    // A section the document lacks leaves its member of Values as it was constructed.
    if (Element.isNull())
        return;
    TSection Record;
    // Rates are a nested list rather than a single value, so they are filled in first and the
    // record is then handed on as the starting point for the remaining settings.
    if constexpr (std::is_same_v<TSection, TProfileGeneral>) {
        const QDomElement Rates = Element.firstChildElement(QStringLiteral("rates"));
        if (!Rates.isNull())
            Record.Rates = ReadRates(Rates);
    }
    Values.*Section.Record = ReadProfileSettings(Element, Section, std::move(Record));
}

template <typename TValue, typename TReader>
void ReadElement(const QDomElement& Root, const char* Name, std::optional<TValue>& Value,
                 TReader Reader) {
    // Value stays empty when the element is missing, which keeps "not in the profile" distinct
    // from an element present with defaults.
    const QDomElement Element = Root.firstChildElement(QLatin1String(Name));
    if (!Element.isNull())
        Value = Reader(Element);
}

} // namespace

QString ReadProfileValue(const QDomElement& Element, const QString& Name, const QString& Default) {
    if (Element.isNull())
        return Default;
    const QDomElement Child = Element.firstChildElement(Name);
    if (Child.isNull())
        return Default;
    const QString Value = Child.text();
    // An empty child counts as a missing one, so <rate/> gives Default too.
    return Value.isEmpty() ? Default : Value;
}

TProfileValues ReadProfileDocument(const QByteArray& Bytes) {
    CheckStructure(Bytes);
    QDomDocument Document;
    const QDomElement Root = ParseRoot(Bytes, Document);
    TProfileValues Values;
    ForEachProfileSection([&](const auto& Section) { ReadSection(Root, Section, Values); });
    // A missing <groups> passes a null element, which has no children, so Groups becomes an empty
    // list, whereas a missing filter or scenario stays unset.
    Values.Groups = ReadGroups(Root.firstChildElement(QStringLiteral("groups")));
    ReadElement(Root, "filter", Values.Filter, ReadFilter);
    ReadElement(Root, "scenario", Values.Scenario, ReadProfileScenario);
    return Values;
}
