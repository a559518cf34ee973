/*
 * Converts between local date and time and a day count whose whole part is the day and whose
 * fraction is the time of day.
 */
#include "monitor/TimedData.h"

#include <cmath>

namespace {

constexpr qint64 MsecsPerDay = 86'400'000;

qint64 DayZero() {
    return QDate(1899, 12, 30).toJulianDay();
}

} // namespace

double DateTimeToDays(const QDateTime& Local) {
    const qint64 Day = Local.date().toJulianDay() - DayZero();
    const double Fraction = static_cast<double>(Local.time().msecsSinceStartOfDay()) / MsecsPerDay;
    // Before day zero the fraction still counts forward from midnight.
    return Day >= 0 ? Day + Fraction : Day - Fraction;
}

QDateTime DaysToDateTime(double Days) {
    qint64 Day = static_cast<qint64>(std::trunc(Days));
    auto Msecs = static_cast<qint64>(std::llround(std::fabs(Days - Day) * MsecsPerDay));
    // Rounding can reach a full 86400000 ms, which is no valid time of day, so it becomes midnight
    // of the next day.
    if (Msecs >= MsecsPerDay) {
        ++Day;
        Msecs = 0;
    }
    return QDateTime(QDate::fromJulianDay(DayZero() + Day),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(Msecs)));
}
