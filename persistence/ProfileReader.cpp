#include "persistence/ProfileReader.h"

#include "persistence/ProfileFields.h"
#include "persistence/ProfileScenario.h"

#include <QDomDocument>
#include <QXmlStreamReader>

using namespace ProfileFields;

namespace {

[[noreturn]] void Refuse(const QString& Text) {
    throw EProfileError(Text.toStdString());
}

// A streaming pass before the document is built: the size, depth and DTD
// limits hold before any tree exists, and a syntax error is described with
// its position.
void CheckStructure(const QByteArray& Bytes) {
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
    if (Reader.hasError())
        Refuse(QStringLiteral("%1 (line %2, column %3)")
                   .arg(Reader.errorString())
                   .arg(Reader.lineNumber())
                   .arg(Reader.columnNumber()));
}

QDomElement ParseRoot(const QByteArray& Bytes, QDomDocument& Document) {
    QString Error;
    int Line = 0, Column = 0;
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
    Table.emplace_back(SUnlimited, SUnlimited);
    return Table;
}

TProfileGeneral ReadGeneral(const QDomElement& Element) {
    TProfileGeneral General;
    const QDomElement Rates = Element.firstChildElement(QStringLiteral("rates"));
    if (!Rates.isNull())
        General.Rates = ReadRates(Rates);
    General.Direction = Ranged(Element, QStringLiteral("direction"), 2, 0, 2);
    General.RateIndex = Integer(Element, QStringLiteral("rateindex"), 0);
    General.CardIndex = Text(Element, QStringLiteral("cardindex"));
    return General;
}

TProfileLatency ReadLatency(const QDomElement& Element) {
    TProfileLatency Latency;
    Latency.Enabled = Boolean(Element, QStringLiteral("enabled"), false);
    Latency.Type = Ranged(Element, QStringLiteral("type"), 0, 0, 1);
    Latency.DelayFrom = Integer(Element, QStringLiteral("delayfrom"), 0);
    Latency.DelayTo = Integer(Element, QStringLiteral("delayto"), 0);
    Latency.Impact = Integer(Element, QStringLiteral("impact"), 1);
    Latency.Correlation = Integer(Element, QStringLiteral("correlation"), 0);
    return Latency;
}

TProfileLoss ReadLoss(const QDomElement& Element) {
    TProfileLoss Loss;
    Loss.Enabled = Boolean(Element, QStringLiteral("enabled"), false);
    Loss.Impact = Integer(Element, QStringLiteral("impact"), 10);
    Loss.Type = Ranged(Element, QStringLiteral("type"), 0, 0, 1);
    Loss.BurstLo = Integer(Element, QStringLiteral("burstlo"), 1);
    Loss.BurstHi = Integer(Element, QStringLiteral("bursthi"), 1);
    return Loss;
}

TProfileDuplication ReadDuplication(const QDomElement& Element) {
    TProfileDuplication Duplication;
    Duplication.Enabled = Boolean(Element, QStringLiteral("enabled"), false);
    Duplication.Impact = Integer(Element, QStringLiteral("impact"), 10);
    Duplication.Type = Ranged(Element, QStringLiteral("type"), 0, 0, 1);
    return Duplication;
}

TProfileReordering ReadReordering(const QDomElement& Element) {
    TProfileReordering Reordering;
    Reordering.Enabled = Boolean(Element, QStringLiteral("enabled"), false);
    Reordering.Impact = Integer(Element, QStringLiteral("impact"), 10);
    Reordering.Gap = Integer(Element, QStringLiteral("gap"), 1);
    return Reordering;
}

TProfileCorruption ReadCorruption(const QDomElement& Element) {
    TProfileCorruption Corruption;
    Corruption.Enabled = Boolean(Element, QStringLiteral("enabled"), false);
    Corruption.Impact = Integer(Element, QStringLiteral("impact"), 10);
    Corruption.Type = Ranged(Element, QStringLiteral("type"), 0, 0, 2);
    Corruption.BerValue = Text(Element, QStringLiteral("berval"));
    Corruption.Time = Ranged(Element, QStringLiteral("time"), 0, 0, 2);
    return Corruption;
}

TProfileCapture ReadCapture(const QDomElement& Element) {
    TProfileCapture Capture;
    Capture.Enabled = Boolean(Element, QStringLiteral("enabled"), false);
    Capture.Before = Text(Element, QStringLiteral("before"));
    Capture.After = Text(Element, QStringLiteral("after"));
    Capture.WriteMode = Ranged(Element, QStringLiteral("writemode"), 0, 0, 2);
    return Capture;
}

TProfileBlocking ReadBlocking(const QDomElement& Element) {
    TProfileBlocking Blocking;
    Blocking.Enabled = Boolean(Element, QStringLiteral("enabled"), false);
    Blocking.PortList = Text(Element, QStringLiteral("portlist"));
    return Blocking;
}

template <typename TSection, typename TReader>
void ReadSection(const QDomElement& Root, const char* Name, std::optional<TSection>& Section,
                 TReader Reader) {
    const QDomElement Element = Root.firstChildElement(QLatin1String(Name));
    if (!Element.isNull())
        Section = Reader(Element);
}

} // namespace

QString ReadProfileValue(const QDomElement& Element, const QString& Name, const QString& Default) {
    if (Element.isNull())
        return Default;
    const QDomElement Child = Element.firstChildElement(Name);
    if (Child.isNull())
        return Default;
    const QString Value = Child.text();
    return Value.isEmpty() ? Default : Value;
}

TProfileValues ReadProfileDocument(const QByteArray& Bytes) {
    CheckStructure(Bytes);
    QDomDocument Document;
    const QDomElement Root = ParseRoot(Bytes, Document);
    TProfileValues Values;
    ReadSection(Root, "general", Values.General, ReadGeneral);
    ReadSection(Root, "latency", Values.Latency, ReadLatency);
    ReadSection(Root, "loss", Values.Loss, ReadLoss);
    ReadSection(Root, "duplication", Values.Duplication, ReadDuplication);
    ReadSection(Root, "reordering", Values.Reordering, ReadReordering);
    ReadSection(Root, "corruption", Values.Corruption, ReadCorruption);
    ReadSection(Root, "capture", Values.Capture, ReadCapture);
    ReadSection(Root, "blocking", Values.Blocking, ReadBlocking);
    Values.Groups = ReadGroups(Root.firstChildElement(QStringLiteral("groups")));
    ReadSection(Root, "filter", Values.Filter, ReadFilter);
    ReadSection(Root, "scenario", Values.Scenario, ReadProfileScenario);
    return Values;
}
