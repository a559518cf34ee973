/*
 * Derives the mean window and the column group from MaxMeanSamples, capped at HistogramCapacity
 * and never 0, so ColumnGroup can serve as a divisor.
 */
#include "monitor/HistogramOptions.h"

#include <algorithm>

int THistogramOptions::MeanWindow() const {
    if (MaxMeanSamples >= 3)
        return static_cast<int>(std::min<std::uint32_t>(MaxMeanSamples, HistogramCapacity));
    // Settings 1 and 2 both average two samples.
    return MaxMeanSamples >= 1 ? 2 : 1;
}

int THistogramOptions::ColumnGroup() const {
    if (MaxMeanSamples >= 2)
        return static_cast<int>(std::min<std::uint32_t>(MaxMeanSamples, HistogramCapacity));
    return 1;
}
