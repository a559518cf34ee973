/*
 * Turns slider-like integer positions into the texts that describe each impairment. Loss and
 * duplication have two forms, a percentage or every nth packet, chosen by the mode; the others are
 * percentages.
 */
#include "ui/ImpairmentLabels.h"

#include "engine/SimulationSettings.h"
#include "engine/TuningValues.h"

#include <cmath>

// 11, 12 and 13 are caught first, since their last digits would give "st", "nd" and "rd". Others
// go by the last digit: 21 gives "st", 14 gives "th".
QString OrdinalSuffix(int64_t Number) {
    if (Number == 11 || Number == 12 || Number == 13)
        return QStringLiteral("th");
    switch (Number % 10) {
    case 1:
        return QStringLiteral("st");
    case 2:
        return QStringLiteral("nd");
    case 3:
        return QStringLiteral("rd");
    default:
        return QStringLiteral("th");
    }
}

// One decimal for each power of ten above 100: a resolution of 1000 gives 1, and 10000 gives 2.
int PercentDecimals(int32_t Resolution) {
    // The default floating-point rounding mode rounds halves to even.
    return static_cast<int>(std::nearbyint(std::log10(static_cast<double>(Resolution)) - 2));
}

// Resolution is the position that means 100% and must be at least 100, as the integer division
// would otherwise give 0. Position 1234 of 10000 is 1234 / 100, shown with a decimal point as
// 12.34%.
QString PercentLabel(const QString& Prefix, int Position, int32_t Resolution,
                     const QLocale& Locale) {
    const double Percent = static_cast<double>(Position) / (Resolution / 100);
    return QStringLiteral("%1 %2% packets")
        .arg(Prefix, Locale.toString(Percent, 'f', PercentDecimals(Resolution)));
}

QString EveryNthLabel(const QString& Prefix, int Position) {
    return QStringLiteral("%1 every %2%3 packet")
        .arg(Prefix)
        .arg(Position)
        .arg(OrdinalSuffix(Position));
}

// Position is a packet count in imFixedNumber mode, so 3 reads "Lose every 3rd packet"; in other
// modes it is a share of the resolution.
QString LossLabel(int Mode, int Position) {
    return Mode == imFixedNumber
               ? EveryNthLabel(QStringLiteral("Lose"), Position)
               : PercentLabel(QStringLiteral("Loss"), Position, LossPercentageResolution);
}

QString DuplicationLabel(int Mode, int Position) {
    return Mode == imFixedNumber ? EveryNthLabel(QStringLiteral("Duplicate"), Position)
                                 : PercentLabel(QStringLiteral("Duplicate"), Position,
                                                DuplicationPercentageResolution);
}

QString ReorderingLabel(int Position) {
    return PercentLabel(QStringLiteral("Reorder"), Position, ReorderingPercentageResolution);
}

// Position is already a whole percentage here and is not scaled.
QString LatencyImpactLabel(int Position) {
    return QStringLiteral("Simulate latency for %1% of packets").arg(Position);
}

// The single decimal is fixed and does not follow the resolution as in PercentLabel.
QString CorruptionLabel(int Position, const QLocale& Locale) {
    const double Percent = static_cast<double>(Position) / (CorruptionPercentageResolution / 100);
    return QStringLiteral("Corrupt %1% packets").arg(Locale.toString(Percent, 'f', 1));
}
