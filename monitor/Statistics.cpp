/*
 * Builds the captions and values of the statistics list. StatisticsValues adds the two directions
 * of each packet counter and formats the byte counts with FormatByteCount. Both lists are matched
 * by position, so a row added or moved in one needs the same change in the other.
 */
#include "monitor/Statistics.h"

QStringList StatisticsCaptions() {
    return {QStringLiteral("Bytes Received / Sent"), QStringLiteral("Packets Dropped"),
            QStringLiteral("Packets Delayed"),       QStringLiteral("Packets Duplicated"),
            QStringLiteral("Packets Reordered"),     QStringLiteral("Packets Corrupted")};
}

QStringList StatisticsValues(const TEngineSnapshot& C, const QLocale& Locale) {
    const auto Sum = [](uint64_t A, uint64_t B) { return QString::number(A + B); };
    return {FormatByteCount(C.SentBytesIn, Locale) + QStringLiteral(" / ") +
                FormatByteCount(C.SentBytesOut, Locale),
            Sum(C.LostIn, C.LostOut),
            Sum(C.DelayedIn, C.DelayedOut),
            Sum(C.DuplicatedIn, C.DuplicatedOut),
            Sum(C.ReorderedIn, C.ReorderedOut),
            Sum(C.CorruptedOut, C.CorruptedIn)};
}

QString FormatByteCount(uint64_t Count, const QLocale& Locale) {
    if (Count < 1000)
        return QString::number(Count);
    double Value = static_cast<double>(Count) / 1024.0;
    QString Unit = QStringLiteral("KB");
    // Switching units at powers of 1000 keeps KB and MB values below 1000: 999999 bytes give "977
    // KB", while 1000000 give "0.95 MB". Value has already been divided by 1024 once here.
    if (Count >= 1000000000) {
        Value /= 1024.0 * 1024.0;
        Unit = QStringLiteral("GB");
    } else if (Count >= 1000000) {
        Value /= 1024.0;
        Unit = QStringLiteral("MB");
    }
    const int Decimals = Value < 10 ? 2 : Value < 100 ? 1 : 0;
    QLocale Plain = Locale;
    Plain.setNumberOptions(Plain.numberOptions() | QLocale::OmitGroupSeparator);
    return Plain.toString(Value, 'f', Decimals) + QLatin1Char(' ') + Unit;
}
