#pragma once
// Texts of the labels beside the impairment track bars. A resolution is the
// track-bar position that stands for 100 %, so a position shows as
// Position / (Resolution div 100) percent, with as many decimals as the
// resolution has digits past 100. Numbers use the locale's decimal separator.
#include <QLocale>
#include <QString>
#include <cstdint>

// "st", "nd", "rd" or "th"; only 11, 12 and 13 themselves are exceptions,
// so 111 gives "st".
QString OrdinalSuffix(int64_t Number);

// Decimals shown for a resolution: 1 for 1000, 2 for 10000, 0 for 100.
int PercentDecimals(int32_t Resolution);

// Prefix, the percentage and "% packets": "Loss 0.1% packets".
QString PercentLabel(const QString& Prefix, int Position, int32_t Resolution,
                     const QLocale& Locale = QLocale());

// Prefix, "every", the position with its ordinal suffix and "packet":
// "Lose every 2nd packet".
QString EveryNthLabel(const QString& Prefix, int Position);

// The labels of the loss, duplication and reordering track bars at the
// resolutions in force; Mode is a TImpairmentMode.
QString LossLabel(int Mode, int Position);
QString DuplicationLabel(int Mode, int Position);
QString ReorderingLabel(int Position);

QString LatencyImpactLabel(int Position);
// Always one decimal, at the fixed corruption resolution.
QString CorruptionLabel(int Position, const QLocale& Locale = QLocale());
