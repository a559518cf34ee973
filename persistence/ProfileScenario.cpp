/*
 * Converts a scenario between its XML element and TScenario. On reading, each section of a step
 * goes through the shared section reader into a profile record, and a Settings overload bounds
 * that record and turns it into engine values. Writing runs the other way: a Record overload
 * refills the profile record and the shared writer puts it out. A section that a step lacks stays
 * an empty optional and is not written. Errors are caught at the section and again at the step,
 * each adding its name and line in front.
 */
#include "persistence/ProfileScenario.h"

#include "persistence/ProfileFields.h"
#include "persistence/ProfileReader.h"
#include "persistence/ProfileSectionReader.h"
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

// Upper limits, inclusive, for values read from a step; the largest delay is one minute.
constexpr int32_t MaxDelayMs = 60000;
constexpr int32_t MaxBurst = 1000;
constexpr int32_t MaxGap = 1000;
constexpr int32_t MaxBerCount = 10000;

[[noreturn]] void Refuse(const QString& Text) {
    throw EProfileError(Text.toStdString());
}

// A missing or blank attribute means no loop. Stricter than ProfileFields::Boolean: of the numbers
// only "0" and "1" are accepted, so "2" refuses the profile.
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
    // The conversion fails on empty, negative or fractional text. The upper bound of 2147483647
    // keeps the value within a signed 32-bit integer although the field is unsigned.
    if (!Ok || Value == 0 || Value > INT32_MAX)
        Refuse(QStringLiteral("\"duration\" must be a whole number of milliseconds from 1 to %1, "
                              "not \"%2\"")
                   .arg(INT32_MAX)
                   .arg(Text));
    return Value;
}

// Zero, meaning no limit, is answered before the rate parser sees it. Other text is parsed as an
// unnamed rate, of which the incoming half is taken, because the caller has already split the two
// directions.
int32_t RatePart(const QString& Part) {
    const QString Text = Part.trimmed();
    if (Text == u"0")
        return 0;
    return TShapingRate(std::string(), Text.toStdString()).RateIn;
}

TScenarioRate ReadRate(const QDomElement& Element) {
    const QString Text = Element.text();
    const qsizetype Colon = Text.indexOf(u':');
    // Without a colon one value serves both directions: "1000" gives 1000 in and 1000 out, while
    // "1000:2000" gives 1000 in and 2000 out. The split is at the first colon.
    if (Colon < 0) {
        const int32_t Both = RatePart(Text);
        return {Both, Both};
    }
    return {RatePart(Text.left(Colon)), RatePart(Text.mid(Colon + 1))};
}

// A step's section read into the profile's record (the rows check the
// choices), then into the engine's values, which the step checks further as
// the window's controls bound them.

int32_t Bounded(const char* Name, int32_t Value, int32_t Min, int32_t Max) {
    return ProfileFields::Within(QLatin1String(Name), Value, Min, Max);
}

// The bounds hold even when the section is switched off, so a disabled latency with an
// out-of-range delay still refuses the profile.
TLatencySettings Settings(const TProfileLatency& Record) {
    TLatencySettings Latency;
    Latency.Enabled = Record.Enabled;
    Latency.Kind = static_cast<TLatencyKind>(Record.Type);
    Latency.DelayFrom = Bounded("delayfrom", Record.DelayFrom, 0, MaxDelayMs);
    Latency.DelayTo = Bounded("delayto", Record.DelayTo, 0, MaxDelayMs);
    Latency.Impact = Bounded("impact", Record.Impact, 1, 100);
    // The profile stores whole percent and the engine a fraction: 25 becomes 0.25. Record turns it
    // back.
    Latency.Correlation = Bounded("correlation", Record.Correlation, 0, 95) / 100.0;
    // The order of the two delays matters only for an enabled random delay; in other cases a
    // reversed pair is kept as it stands.
    if (Latency.Enabled && Latency.Kind == lkRandom && Latency.DelayFrom > Latency.DelayTo)
        Refuse(QStringLiteral("the random delay from %1 ms to %2 ms runs backwards")
                   .arg(Latency.DelayFrom)
                   .arg(Latency.DelayTo));
    return Latency;
}

TLossSettings Settings(const TProfileLoss& Record) {
    TLossSettings Loss;
    Loss.Enabled = Record.Enabled;
    Loss.Mode = static_cast<TImpairmentMode>(Record.Type);
    // A share may be 0 %; every Nth frame needs an N of at least 1.
    Loss.Impact = Bounded("impact", Record.Impact, Loss.Mode == imFixedNumber ? 1 : 0, INT32_MAX);
    const int32_t A = Bounded("burstlo", Record.BurstLo, 1, MaxBurst);
    const int32_t B = Bounded("bursthi", Record.BurstHi, 1, MaxBurst);
    // Reversed burst bounds are put in order rather than refused, unlike a reversed random delay:
    // 8 and 3 become 3 to 8. Both have already passed the range check, so sorting cannot bring in
    // a bad value.
    Loss.BurstLo = std::min(A, B);
    Loss.BurstHi = std::max(A, B);
    return Loss;
}

TDuplicationSettings Settings(const TProfileDuplication& Record) {
    TDuplicationSettings Duplication;
    Duplication.Enabled = Record.Enabled;
    Duplication.Mode = static_cast<TImpairmentMode>(Record.Type);
    // As for loss, an Impact of 0 is accepted except under imFixedNumber, so Mode has to be set
    // before this line.
    Duplication.Impact =
        Bounded("impact", Record.Impact, Duplication.Mode == imFixedNumber ? 1 : 0, INT32_MAX);
    return Duplication;
}

TReorderingSettings Settings(const TProfileReordering& Record) {
    TReorderingSettings Reordering;
    Reordering.Enabled = Record.Enabled;
    Reordering.Impact = Bounded("impact", Record.Impact, 0, INT32_MAX);
    Reordering.Gap = Bounded("gap", Record.Gap, 1, MaxGap);
    return Reordering;
}

// The value of the method in force, as the Corruption tab accepts it; a
// switched-off method's value is kept only when it reads.
void ReadBerValue(const QString& BerValue, TCorruptionSettings& Corruption) {
    const QString Text = BerValue.trimmed();
    // Stays false when the method is neither of the two below, which sends that case to the reset
    // at the end.
    bool Ok = false;
    if (Corruption.Method == cmBitErrorRate) {
        Corruption.BerCount = Text.toInt(&Ok);
        // The range is enforced only while corruption is enabled. With it switched off, a readable
        // 20000 is kept although it lies above the limit.
        if (Corruption.Enabled &&
            (!Ok || Corruption.BerCount < 1 || Corruption.BerCount > MaxBerCount))
            Refuse(QStringLiteral("\"berval\" must be a whole number of bit errors from 1 to "
                                  "%1, not \"%2\"")
                       .arg(MaxBerCount)
                       .arg(Text));
    } else if (Corruption.Method == cmBitErrorRatio) {
        // The C locale makes the dot the decimal separator whatever the user's language, matching
        // how BerValueText writes the number.
        Corruption.BerRatio = QLocale::c().toDouble(Text, &Ok);
        // Written as a negated "inside the range" test so that a NaN, for which every comparison
        // is false, is refused as well.
        if (Corruption.Enabled && (!Ok || !(Corruption.BerRatio > 0 && Corruption.BerRatio < 1)))
            Refuse(QStringLiteral("\"berval\" must be a number above 0 and below 1, such as "
                                  "1e-07, not \"%1\"")
                       .arg(Text));
    }
    // Reached with unreadable text only when corruption is switched off, or with a method that
    // uses no such value; both fields then hold a plain zero rather than the remains of a failed
    // conversion.
    if (!Ok) {
        Corruption.BerCount = 0;
        Corruption.BerRatio = 0;
    }
}

TCorruptionSettings Settings(const TProfileCorruption& Record) {
    TCorruptionSettings Corruption;
    Corruption.Enabled = Record.Enabled;
    Corruption.Impact = Bounded("impact", Record.Impact, 0, INT32_MAX);
    Corruption.Method = static_cast<TCorruptionMethod>(Record.Type);
    Corruption.BerUnit = static_cast<TBerUnit>(Record.Time);
    // Has to come after Enabled and Method are set, since ReadBerValue reads both to choose the
    // conversion and to decide whether a bad value refuses.
    ReadBerValue(Record.BerValue, Corruption);
    return Corruption;
}

TScenarioBlocking Settings(const TProfileBlocking& Record) {
    TScenarioBlocking Blocking;
    Blocking.Enabled = Record.Enabled;
    Blocking.PortList = Record.PortList.toStdString();
    // Runs for a switched-off section too; what it raises is caught in ReadPart and reported with
    // the section's name and line.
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

template <typename TSection, typename T>
void ReadSection(const QDomElement& Step, const TProfileSection<TSection>& Section,
                 std::optional<T>& Part) {
    ReadPart(Step, Section.Element, Part, [&Section](const QDomElement& Element) {
        // The overload of Settings is chosen by the record type of the section, so a section added
        // to a step needs its own Settings here and its own Record for writing.
        return Settings(ReadProfileSettings(Element, Section));
    });
}

// The duration is the one thing a step must have. Each part is looked up by name, so the order of
// the elements within the step does not matter.
TScenarioStep ReadStep(const QDomElement& Element) {
    TScenarioStep Step;
    Step.DurationMs = Duration(Element);
    ReadPart(Element, "rate", Step.Rate, ReadRate);
    ReadSection(Element, LatencySection, Step.Latency);
    ReadSection(Element, LossSection, Step.Loss);
    ReadSection(Element, DuplicationSection, Step.Duplication);
    ReadSection(Element, ReorderingSection, Step.Reordering);
    ReadSection(Element, CorruptionSection, Step.Corruption);
    ReadSection(Element, BlockingSection, Step.Blocking);
    return Step;
}

// Writing: each section as the engine's values in the profile's record, so
// that it is written through the same rows as the profile's own.

QString BerValueText(const TCorruptionSettings& Corruption) {
    switch (Corruption.Method) {
    case cmBitErrorRate:
        return QString::number(Corruption.BerCount);
    case cmBitErrorRatio:
        // Uses the fewest digits that read back as the same double, so a ratio such as 1e-07
        // survives saving and loading unchanged.
        return QString::number(Corruption.BerRatio, 'g', QLocale::FloatingPointShortest);
    case cmPercentage:
        break;
    }
    // A percentage method has no such value; the empty text leads ReadBerValue back to zeros.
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

// Step is taken by value, but a QDomElement is a handle to a shared node, so the child is added to
// the caller's tree. An empty Part writes nothing, which reads back as empty again.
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
        // Other elements are passed over and do not count towards the step numbers in messages.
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
        // Both directions are written even when they are equal. No limit comes out as "0:0", and
        // RatePart reads each half back as 0.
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
