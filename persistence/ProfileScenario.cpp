#include "persistence/ProfileScenario.h"

#include "persistence/ProfileFields.h"
#include "persistence/ProfileReader.h"
#include "persistence/ProfileSectionWriter.h"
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

// Writing: each section as the engine's values in the profile's record, so
// that it is written through the same rows as the profile's own.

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

TProfileLatency Record(const TLatencySettings& L) {
    return {.Enabled = L.Enabled,
            .Type = L.Kind,
            .DelayFrom = L.DelayFrom,
            .DelayTo = L.DelayTo,
            .Impact = L.Impact,
            .Correlation = int32_t(std::lround(L.Correlation * 100))};
}
TProfileLoss Record(const TLossSettings& L) {
    return {.Enabled = L.Enabled,
            .Impact = L.Impact,
            .Type = L.Mode,
            .BurstLo = L.BurstLo,
            .BurstHi = L.BurstHi};
}
TProfileDuplication Record(const TDuplicationSettings& D) {
    return {.Enabled = D.Enabled, .Impact = D.Impact, .Type = D.Mode};
}
TProfileReordering Record(const TReorderingSettings& R) {
    return {.Enabled = R.Enabled, .Impact = R.Impact, .Gap = R.Gap};
}
TProfileCorruption Record(const TCorruptionSettings& C) {
    return {.Enabled = C.Enabled,
            .Impact = C.Impact,
            .Type = C.Method,
            .BerValue = BerValueText(C),
            .Time = C.BerUnit};
}
TProfileBlocking Record(const TScenarioBlocking& B) {
    return {.Enabled = B.Enabled, .PortList = QString::fromStdString(B.PortList)};
}

template <typename TSection, typename TSettings>
void WriteSection(QDomDocument& Document, QDomElement Step,
                  const TProfileSection<TSection>& Section, const std::optional<TSettings>& Part) {
    if (!Part)
        return;
    const QDomElement Element =
        Step.appendChild(Document.createElement(QLatin1String(Section.Element))).toElement();
    AddProfileSettings(Document, Element, Section, Record(*Part));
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
            AddProfileValue(Document, Step, QStringLiteral("rate"),
                            QStringLiteral("%1:%2").arg(S.Rate->RateIn).arg(S.Rate->RateOut));
        WriteSection(Document, Step, LatencySection, S.Latency);
        WriteSection(Document, Step, LossSection, S.Loss);
        WriteSection(Document, Step, DuplicationSection, S.Duplication);
        WriteSection(Document, Step, ReorderingSection, S.Reordering);
        WriteSection(Document, Step, CorruptionSection, S.Corruption);
        WriteSection(Document, Step, BlockingSection, S.Blocking);
    }
}
