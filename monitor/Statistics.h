#pragma once
// The texts of the "Information" list, made from the engine's counters as
// CopyEngineSnapshot copies them.
#include "engine/EngineAccess.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>

// Captions of the six rows, in their order.
QStringList StatisticsCaptions();

// The six values: bytes in and out, then the sums of each packet counter pair.
QStringList StatisticsValues(const TEngineSnapshot& Counters, const QLocale& Locale = QLocale());

// "999", "0.98 KB", "10.0 KB", "977 KB", "4657 GB": decimal thresholds,
// binary divisors, the locale's decimal separator and no grouping.
QString FormatByteCount(uint64_t Count, const QLocale& Locale = QLocale());
