#include "persistence/ProfileScenario.h"

#include "persistence/ProfileFields.h"
#include "persistence/ProfileReader.h"
#include "rules/PortBlocking.h"
#include "rules/ShapingRate.h"

#include <QLocale>
#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

using namespace ProfileFields;

namespace {

constexpr int32_t MaxDelayMs = 60000;
constexpr int32_t MaxBurst = 1000;
constexpr int32_t MaxGap = 1000;
constexpr int32_t MaxBerCount = 10000;

[[noreturn]] void Refuse(const QString& Text) {
    throw EProfileError(Text.toStdString());
}

QString Child(const QDomElement& Element, const char* Name) {
    return ReadProfileValue(Element, QLatin1String(Name), {});
}

bool Loop(const QDomElement& Element) {
    const QString Text = Element.attribute(QStringLiteral("loop")).trimmed();
    if (Text.isEmpty() || Text.compare(u"false", Qt::CaseInsensitive) == 0 || Text == u"0")
        return false;
    if (Text.compare(u"true", Qt::CaseInsensitive) == 0 || Text == u"1")
        return true;
    Refuse(QStringLiteral("the scenario's \"loop\" must be true or false, not \"%1\"").arg(Text));
}

uint32_t Duration(const QDomElement& Step) {
    const QString Text = Step.attribute(QStringLiteral("duration")).trimmed();
    bool Ok = false;
    const uint Value = Text.toUInt(&Ok);
    if (!Ok || Value == 0 || Value > INT32_MAX)
        Refuse(QStringLiteral("\"duration\" must be a whole number of milliseconds from 1 to %1, "
                              "not \"%2\"")
                   .arg(INT32_MAX)
                   .arg(Text));
    return Value;
}

int32_t RatePart(const QString& Part) {
    const QString Text = Part.trimmed();
    if (Text == u"0")
        return 0;
    return TShapingRate(std::string(), Text.toStdString()).RateIn;
}

TScenarioRate ReadRate(const QDomElement& Element) {
    const QString Text = Element.text();
    const qsizetype Colon = Text.indexOf(u':');
    if (Colon < 0) {
        const int32_t Both = RatePart(Text);
        return {Both, Both};
    }
    return {RatePart(Text.left(Colon)), RatePart(Text.mid(Colon + 1))};
}

TLatencySettings ReadLatency(const QDomElement& Element) {
    TLatencySettings Latency;
    Latency.Enabled = Boolean(Element, QStringLiteral("enabled"), false);
    Latency.Kind = static_cast<TLatencyKind>(Ranged(Element, QStringLiteral("type"), 0, 0, 1));
    Latency.DelayFrom = Ranged(Element, QStringLiteral("delayfrom"), 0, 0, MaxDelayMs);
    Latency.DelayTo = Ranged(Element, QStringLiteral("delayto"), 0, 0, MaxDelayMs);
    Latency.Impact = Ranged(Element, QStringLiteral("impact"), 1, 1, 100);
    Latency.Correlation = Ranged(Element, QStringLiteral("correlation"), 0, 0, 95) / 100.0;
    if (Latency.Enabled && Latency.Kind == lkRandom && Latency.DelayFrom > Latency.DelayTo)
        Refuse(QStringLiteral("the random delay from %1 ms to %2 ms runs backwards")
                   .arg(Latency.DelayFrom)
                   .arg(Latency.DelayTo));
    return Latency;
}

TLossSettings ReadLoss(const QDomElement& Element) {
    TLossSettings Loss;
    Loss.Enabled = Boolean(Element, QStringLiteral("enabled"), false);
    Loss.Mode = static_cast<TImpairmentMode>(Ranged(Element, QStringLiteral("type"), 0, 0, 1));
    // A share may be 0 %; every Nth frame needs an N of at least 1.
    Loss.Impact = Ranged(Element, QStringLiteral("impact"), 10, Loss.Mode == imFixedNumber ? 1 : 0,
                         INT32_MAX);
    const int32_t A = Ranged(Element, QStringLiteral("burstlo"), 1, 1, MaxBurst);
    const int32_t B = Ranged(Element, QStringLiteral("bursthi"), 1, 1, MaxBurst);
    Loss.BurstLo = std::min(A, B);
    Loss.BurstHi = std::max(A, B);
    return Loss;
}

TDuplicationSettings ReadDuplication(const QDomElement& Element) {
    TDuplicationSettings Duplication;
    Duplication.Enabled = Boolean(Element, QStringLiteral("enabled"), false);
    Duplication.Mode =
        static_cast<TImpairmentMode>(Ranged(Element, QStringLiteral("type"), 0, 0, 1));
    Duplication.Impact = Ranged(Element, QStringLiteral("impact"), 10,
                                Duplication.Mode == imFixedNumber ? 1 : 0, INT32_MAX);
    return Duplication;
}

TReorderingSettings ReadReordering(const QDomElement& Element) {
    TReorderingSettings Reordering;
    Reordering.Enabled = Boolean(Element, QStringLiteral("enabled"), false);
    Reordering.Impact = Ranged(Element, QStringLiteral("impact"), 10, 0, INT32_MAX);
    Reordering.Gap = Ranged(Element, QStringLiteral("gap"), 1, 1, MaxGap);
    return Reordering;
}

// The value of the method in force, as the Corruption tab accepts it; a
// switched-off method's value is kept only when it reads.
void ReadBerValue(const QDomElement& Element, TCorruptionSettings& Corruption) {
    const QString Text = Child(Element, "berval").trimmed();
    bool Ok = false;
    if (Corruption.Method == cmBitErrorRate) {
        Corruption.BerCount = Text.toInt(&Ok);
        if (Corruption.Enabled &&
            (!Ok || Corruption.BerCount < 1 || Corruption.BerCount > MaxBerCount))
            Refuse(QStringLiteral("\"berval\" must be a whole number of bit errors from 1 to "
                                  "%1, not \"%2\"")
                       .arg(MaxBerCount)
                       .arg(Text));
    } else if (Corruption.Method == cmBitErrorRatio) {
        Corruption.BerRatio = QLocale::c().toDouble(Text, &Ok);
        if (Corruption.Enabled && (!Ok || !(Corruption.BerRatio > 0 && Corruption.BerRatio < 1)))
            Refuse(QStringLiteral("\"berval\" must be a number above 0 and below 1, such as "
                                  "1e-07, not \"%1\"")
                       .arg(Text));
    }
    if (!Ok) {
        Corruption.BerCount = 0;
        Corruption.BerRatio = 0;
    }
}

TCorruptionSettings ReadCorruption(const QDomElement& Element) {
    TCorruptionSettings Corruption;
    Corruption.Enabled = Boolean(Element, QStringLiteral("enabled"), false);
    Corruption.Impact = Ranged(Element, QStringLiteral("impact"), 10, 0, INT32_MAX);
    Corruption.Method =
        static_cast<TCorruptionMethod>(Ranged(Element, QStringLiteral("type"), 0, 0, 2));
    Corruption.BerUnit = static_cast<TBerUnit>(Ranged(Element, QStringLiteral("time"), 0, 0, 2));
    ReadBerValue(Element, Corruption);
    return Corruption;
}

TScenarioBlocking ReadBlocking(const QDomElement& Element) {
    TScenarioBlocking Blocking;
    Blocking.Enabled = Boolean(Element, QStringLiteral("enabled"), false);
    Blocking.PortList = Child(Element, "portlist").toStdString();
    ValidatePortList(Blocking.PortList);
    return Blocking;
}

template <typename T, typename TReader>
void ReadPart(const QDomElement& Step, const char* Name, std::optional<T>& Part, TReader Reader) {
    const QDomElement Element = Step.firstChildElement(QLatin1String(Name));
    if (Element.isNull())
        return;
    try {
        Part = Reader(Element);
    } catch (const std::exception& Error) {
        Refuse(QStringLiteral("<%1> (line %2): %3")
                   .arg(QLatin1String(Name))
                   .arg(Element.lineNumber())
                   .arg(QString::fromUtf8(Error.what())));
    }
}

TScenarioStep ReadStep(const QDomElement& Element) {
    TScenarioStep Step;
    Step.DurationMs = Duration(Element);
    ReadPart(Element, "rate", Step.Rate, ReadRate);
    ReadPart(Element, "latency", Step.Latency, ReadLatency);
    ReadPart(Element, "loss", Step.Loss, ReadLoss);
    ReadPart(Element, "duplication", Step.Duplication, ReadDuplication);
    ReadPart(Element, "reordering", Step.Reordering, ReadReordering);
    ReadPart(Element, "corruption", Step.Corruption, ReadCorruption);
    ReadPart(Element, "blocking", Step.Blocking, ReadBlocking);
    return Step;
}

// Writing.

// A reader drops text made only of blanks, so such a value goes into a CDATA
// section, which readers keep as it is.
void Add(QDomDocument& Document, QDomElement Parent, const char* Name, const QString& Value) {
    const bool OnlyBlanks = !Value.isEmpty() && Value.trimmed().isEmpty();
    Parent.appendChild(Document.createElement(QLatin1String(Name)))
        .appendChild(OnlyBlanks ? QDomNode(Document.createCDATASection(Value))
                                : QDomNode(Document.createTextNode(Value)));
}
void Add(QDomDocument& Document, const QDomElement& Parent, const char* Name, int32_t Value) {
    Add(Document, Parent, Name, QString::number(Value));
}
void Add(QDomDocument& Document, const QDomElement& Parent, const char* Name, bool Value) {
    Add(Document, Parent, Name, Value ? QStringLiteral("true") : QStringLiteral("false"));
}

QDomElement Section(QDomDocument& Document, QDomElement Step, const char* Name) {
    return Step.appendChild(Document.createElement(QLatin1String(Name))).toElement();
}

QString BerValueText(const TCorruptionSettings& Corruption) {
    switch (Corruption.Method) {
    case cmBitErrorRate:
        return QString::number(Corruption.BerCount);
    case cmBitErrorRatio:
        return QString::number(Corruption.BerRatio, 'g', QLocale::FloatingPointShortest);
    case cmPercentage:
        break;
    }
    return {};
}

void WriteImpairments(QDomDocument& D, const QDomElement& Step, const TScenarioStep& S) {
    if (S.Latency) {
        const QDomElement E = Section(D, Step, "latency");
        Add(D, E, "enabled", S.Latency->Enabled);
        Add(D, E, "type", int32_t(S.Latency->Kind));
        Add(D, E, "delayfrom", S.Latency->DelayFrom);
        Add(D, E, "delayto", S.Latency->DelayTo);
        Add(D, E, "impact", S.Latency->Impact);
        Add(D, E, "correlation", int32_t(std::lround(S.Latency->Correlation * 100)));
    }
    if (S.Loss) {
        const QDomElement E = Section(D, Step, "loss");
        Add(D, E, "enabled", S.Loss->Enabled);
        Add(D, E, "impact", S.Loss->Impact);
        Add(D, E, "type", int32_t(S.Loss->Mode));
        Add(D, E, "burstlo", S.Loss->BurstLo);
        Add(D, E, "bursthi", S.Loss->BurstHi);
    }
    if (S.Duplication) {
        const QDomElement E = Section(D, Step, "duplication");
        Add(D, E, "enabled", S.Duplication->Enabled);
        Add(D, E, "impact", S.Duplication->Impact);
        Add(D, E, "type", int32_t(S.Duplication->Mode));
    }
    if (S.Reordering) {
        const QDomElement E = Section(D, Step, "reordering");
        Add(D, E, "enabled", S.Reordering->Enabled);
        Add(D, E, "impact", S.Reordering->Impact);
        Add(D, E, "gap", S.Reordering->Gap);
    }
}

void WriteOthers(QDomDocument& D, const QDomElement& Step, const TScenarioStep& S) {
    if (S.Corruption) {
        const QDomElement E = Section(D, Step, "corruption");
        Add(D, E, "enabled", S.Corruption->Enabled);
        Add(D, E, "impact", S.Corruption->Impact);
        Add(D, E, "type", int32_t(S.Corruption->Method));
        Add(D, E, "berval", BerValueText(*S.Corruption));
        Add(D, E, "time", int32_t(S.Corruption->BerUnit));
    }
    if (S.Blocking) {
        const QDomElement E = Section(D, Step, "blocking");
        Add(D, E, "enabled", S.Blocking->Enabled);
        Add(D, E, "portlist", QString::fromStdString(S.Blocking->PortList));
    }
}

} // namespace

TScenario ReadProfileScenario(const QDomElement& Element) {
    TScenario Scenario;
    Scenario.Loop = Loop(Element);
    ForEachChildElement(Element, [&Scenario](const QDomElement& Step) {
        if (Step.tagName() != u"step")
            return;
        try {
            Scenario.Steps.push_back(ReadStep(Step));
        } catch (const std::exception& Error) {
            Refuse(QStringLiteral("scenario step %1 (line %2): %3")
                       .arg(Scenario.Steps.size() + 1)
                       .arg(Step.lineNumber())
                       .arg(QString::fromUtf8(Error.what())));
        }
    });
    return Scenario;
}

void WriteProfileScenario(QDomDocument& Document, QDomElement Parent, const TScenario& Scenario) {
    QDomElement Element =
        Parent.appendChild(Document.createElement(QStringLiteral("scenario"))).toElement();
    Element.setAttribute(QStringLiteral("loop"),
                         Scenario.Loop ? QStringLiteral("true") : QStringLiteral("false"));
    for (const TScenarioStep& S : Scenario.Steps) {
        QDomElement Step =
            Element.appendChild(Document.createElement(QStringLiteral("step"))).toElement();
        Step.setAttribute(QStringLiteral("duration"), QString::number(S.DurationMs));
        if (S.Rate)
            Add(Document, Step, "rate",
                QStringLiteral("%1:%2").arg(S.Rate->RateIn).arg(S.Rate->RateOut));
        WriteImpairments(Document, Step, S);
        WriteOthers(Document, Step, S);
    }
}
