/*
 * Turns a scenario step into the row of short texts that a table shows for it, along with the
 * matching headers. Optional impairments pass through one template that settles the "keep" and
 * "off" cases, then hands a switched-on setting to a formatter of its own. The rate is handled
 * apart because it has no on/off flag. Nothing is stored between calls.
 */
#include "ui/ScenarioText.h"

#include "rules/ShapingRate.h"
#include "ui/ImpairmentLabels.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>

namespace {

// Translations are looked up under this context name; a text without one comes back unchanged.
QString Tr(const char* Text) {
    return QCoreApplication::translate("TScenarioSheet", Text);
}

// Show runs only for a setting that is present and enabled, so the formatters need not test for
// either.
template <typename T, typename TShow>
QString Cell(const std::optional<T>& Setting, const TShow& Show) {
    if (!Setting)
        return Tr("keep");
    if (!Setting->Enabled)
        return Tr("off");
    return Show(*Setting);
}

QString RateCell(const std::optional<TScenarioRate>& Rate) {
    if (!Rate)
        return Tr("keep");
    TShapingRate Shown;
    Shown.RateIn = Rate->RateIn;
    Shown.RateOut = Rate->RateOut;
    return QString::fromStdString(Shown.DisplayText());
}

// A random delay of 100 to 500 with correlation 0.25 and impact 50 reads "100-500 ms, 25% on 50%".
// An impact of 100 adds nothing.
QString LatencyText(const TLatencySettings& Latency) {
    QString Text = Latency.Kind == lkRandom ? Tr("%1-%2 ms, %3%")
                                                  .arg(Latency.DelayFrom)
                                                  .arg(Latency.DelayTo)
                                                  .arg(std::lround(Latency.Correlation * 100))
                                            : Tr("%1 ms").arg(Latency.DelayFrom);
    if (Latency.Impact < 100)
        Text += Tr(" on %1%").arg(Latency.Impact);
    return Text;
}

QString LossText(const TLossSettings& Loss) {
    QString Text = LossLabel(Loss.Mode, Loss.Impact);
    // Burst ends of 1 and 1 add no suffix; 2 and 5 add ", 2-5 in a row".
    if (Loss.Mode == imPercentage && Loss.BurstHi > 1)
        Text += Tr(", %1-%2 in a row").arg(Loss.BurstLo).arg(Loss.BurstHi);
    return Text;
}

QString CorruptionText(const TCorruptionSettings& Corruption) {
    // Indexed by BerUnit, so the order must match the enum's values.
    static const char* const Units[] = {"per second", "per minute", "per hour"};
    switch (Corruption.Method) {
    case cmBitErrorRate:
        return Tr("%1 bit errors %2").arg(Corruption.BerCount).arg(Tr(Units[Corruption.BerUnit]));
    case cmBitErrorRatio:
        return Tr("bit error ratio %1").arg(QLocale().toString(Corruption.BerRatio, 'g'));
    default:
        return CorruptionLabel(Corruption.Impact);
    }
}

} // namespace

QStringList ScenarioColumns() {
    return {Tr("Duration (ms)"), Tr("Transfer"),   Tr("Latency"),    Tr("Packet Loss"),
            Tr("Duplication"),   Tr("Reordering"), Tr("Corruption"), Tr("Port Blocking")};
}

// The position of a text is its column, so a new entry needs a header at the same place in
// ScenarioColumns.
QStringList ScenarioCells(const TScenarioStep& Step) {
    return {
        QString::number(Step.DurationMs),
        RateCell(Step.Rate),
        Cell(Step.Latency, LatencyText),
        Cell(Step.Loss, LossText),
        Cell(Step.Duplication,
             [](const TDuplicationSettings& Duplication) {
                 return DuplicationLabel(Duplication.Mode, Duplication.Impact);
             }),
        Cell(Step.Reordering,
             [](const TReorderingSettings& Reordering) {
                 return ReorderingLabel(Reordering.Impact) + Tr(", gap %1").arg(Reordering.Gap);
             }),
        Cell(Step.Corruption, CorruptionText),
        Cell(Step.Blocking,
             [](const TScenarioBlocking& Blocking) {
                 return QString::fromStdString(Blocking.PortList);
             }),
    };
}
