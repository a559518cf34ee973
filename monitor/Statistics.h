#pragma once
// The numbers behind the "Information" list: the engine's counters copied
// under RateLock, the texts of the six rows, and the per-second byte sums
// the traffic graph takes once a second.
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>

struct TStatisticsCounters {
    uint64_t SentBytesIn = 0, SentBytesOut = 0;
    uint64_t LostIn = 0, LostOut = 0;
    uint64_t DelayedIn = 0, DelayedOut = 0;
    uint64_t DuplicatedIn = 0, DuplicatedOut = 0;
    uint64_t ReorderedIn = 0, ReorderedOut = 0;
    uint64_t CorruptedOut = 0, CorruptedIn = 0;
};

struct TTickBytes {
    uint32_t In = 0;
    uint32_t Out = 0;
};

// Captions of the six rows, in their order.
QStringList StatisticsCaptions();

// Holds RateLock only for the copy.
TStatisticsCounters ReadStatisticsCounters();
// The six values: bytes in and out, then the sums of each packet counter pair.
QStringList StatisticsValues(const TStatisticsCounters& Counters,
                             const QLocale& Locale = QLocale());

// "999", "0.98 KB", "10.0 KB", "977 KB", "4657 GB": decimal thresholds,
// binary divisors, the locale's decimal separator and no grouping.
QString FormatByteCount(uint64_t Count, const QLocale& Locale = QLocale());

// Reads and resets both sums, each in one atomic exchange, so no byte added
// meanwhile is lost.
TTickBytes TakeTickBytes();
