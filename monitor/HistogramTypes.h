#pragma once
// Enumerations and limits shared by the traffic graph, its sample history
// and its scale arithmetic. Free of Qt so the arithmetic is testable alone.
#include <cstdint>

enum TMeasurementUnit : std::uint8_t { muBytes, muBits };
enum TRateFormat : std::uint8_t { rfAuto, rfKilo, rfMega, rfGiga };
enum TLineType : std::uint8_t { ltBars, ltPolyLine, ltNumeric, ltColumns };

// Twelve hours and one second of per-second samples; index 0 is the newest.
inline constexpr int HistogramMaxIndex = 43200;
inline constexpr int HistogramCapacity = HistogramMaxIndex + 1;
// The view may go back at most eleven hours, so an hour is always visible.
inline constexpr int HistogramMaxOffset = 39600;
