#pragma once
// One second of a simulation run as the main window records it: the local
// date and time as a count of days (whole days since 30 December 1899, the
// time of day as the fraction) and the bytes delivered toward the protocol
// stack (in) and toward the adapter (out) in that second.
#include <QDateTime>
#include <cstdint>
#include <vector>

struct TTimedData {
    double Time = 0.0;
    std::int32_t BytesIn = 0;
    std::int32_t BytesOut = 0;
};

using TTimedDataList = std::vector<TTimedData>;

// Local date and time to days and back, to the millisecond.
double DateTimeToDays(const QDateTime& Local);
QDateTime DaysToDateTime(double Days);
