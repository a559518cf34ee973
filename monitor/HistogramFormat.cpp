/*
 * Turns a stored count into a short label by choosing a unit, dividing by a power of Kilo and
 * printing the result for the locale. FormatValue picks the range, FormatInRange the divisor and
 * unit text, and FormatScaled the decimals. With rfAuto, counts up to 999 skip the last two and
 * print as whole numbers.
 */
#include "monitor/HistogramFormat.h"

namespace {

QString FormatScaled(double Scaled, const QString& Unit, const TValueFormat& Format,
                     QLocale Locale) {
    int Decimals = Format.NumberOfDecimals;
    // The choice is made before rounding: 9.96 prints as 10.0, but 10 prints as 10.
    if (Decimals == 0)
        Decimals = Scaled < 10.0 ? 1 : 0;
    // Labels are short numbers: no thousands separators.
    Locale.setNumberOptions(Locale.numberOptions() | QLocale::OmitGroupSeparator);
    return Locale.toString(Scaled, 'f', Decimals) + u' ' + Unit;
}

QString FormatInRange(std::uint64_t Value, TRateFormat Range, const TValueFormat& Format,
                      const QLocale& Locale) {
    const double Kilo = Format.Kilo;
    const double Scaled = static_cast<double>(Value);
    switch (Range) {
    case rfMega:
        return FormatScaled(Scaled / (Kilo * Kilo), Format.MScale, Format, Locale);
    case rfGiga:
        return FormatScaled(Scaled / (Kilo * Kilo * Kilo), Format.GScale, Format, Locale);
    case rfKilo:
    case rfAuto:
        break;
    }
    return FormatScaled(Scaled / Kilo, Format.KScale, Format, Locale);
}

} // namespace

QString FormatValue(std::uint64_t Value, const TValueFormat& Format, const QLocale& Locale) {
    // A fixed range holds for small values too: with the default decimals and units, 0 in rfKilo
    // reads "0.0 K".
    if (Format.RateFormat != rfAuto)
        return FormatInRange(Value, Format.RateFormat, Format, Locale);
    if (Value <= 999) {
        const QString Number = QString::number(Value);
        return Format.BScale.isEmpty() ? Number : Number + u' ' + Format.BScale;
    }
    // With a Kilo of 1024, 1000 is divided to 0.98 and reads "1.0 K".
    if (Value <= 999'999)
        return FormatInRange(Value, rfKilo, Format, Locale);
    if (Value <= 999'999'999)
        return FormatInRange(Value, rfMega, Format, Locale);
    return FormatInRange(Value, rfGiga, Format, Locale);
}
