#pragma once
// Percentiles of the engine benchmarks' measurements.
#include <algorithm>
#include <cstddef>
#include <vector>

// The value below which Share of the sorted values lie; Sorted holds at least one.
inline double Percentile(const std::vector<double>& Sorted, double Share) {
    const auto Index = static_cast<size_t>(Share * static_cast<double>(Sorted.size()));
    return Sorted[std::min(Sorted.size() - 1, Index)];
}
