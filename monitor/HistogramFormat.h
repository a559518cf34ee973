#pragma once
// Text of a value label or an average of the traffic graph: a plain number
// below 1000, otherwise a number of kilo, mega or giga units. The ranges are
// decimal while the divisor is Kilo (1024 for bytes, 1000 for bits). The
// decimal separator is the default locale's.
#include "monitor/HistogramTypes.h"

#include <QLocale>
#include <QString>
#include <cstdint>

struct TValueFormat {
    std::uint32_t Kilo = 1024;
    TRateFormat RateFormat = rfAuto;
    // 0 chooses one decimal below 10 and none above.
    int NumberOfDecimals = 0;
    QString BScale;
    QString KScale = QStringLiteral("K");
    QString MScale = QStringLiteral("M");
    QString GScale = QStringLiteral("G");
};

QString FormatValue(std::uint64_t Value, const TValueFormat& Format,
                    const QLocale& Locale = QLocale());
