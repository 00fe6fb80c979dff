#include "TDateTime.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace {

constexpr qint64 MSecsPerDay = 86400000;
// Days from 1899-12-30, the epoch, to 1970-01-01, where milliseconds since the Unix epoch start.
constexpr qint64 UnixEpochDays = 25569;
// Far beyond QDate's own range, yet small enough for exact conversion to qint64.
constexpr double MaxDays = 1e15;

QDate Epoch() {
    return QDate(1899, 12, 30);
}

// Whole days since the epoch and the milliseconds since that day's midnight as a TDateTime, whose
// fraction carries the sign of the whole part.
TDateTime FromDaysAndMSecs(qint64 Days, qint64 MSecs) {
    const double days = double(Days);
    const double fraction = double(MSecs) / double(MSecsPerDay);
    return days < 0 ? days - fraction : days + fraction;
}

} // namespace

TDateTime DateTimeToTDateTime(const QDateTime& DateTime) {
    const QDateTime local = DateTime.toLocalTime();
    return FromDaysAndMSecs(Epoch().daysTo(local.date()), local.time().msecsSinceStartOfDay());
}

TDateTime LocalMSecsToTDateTime(qint64 LocalMSecs) {
    // Days rounded down, so that the milliseconds count forward from midnight before 1970 too.
    const qint64 days = LocalMSecs / MSecsPerDay - (LocalMSecs % MSecsPerDay < 0 ? 1 : 0);
    return FromDaysAndMSecs(days + UnixEpochDays, LocalMSecs - days * MSecsPerDay);
}

QDateTime TDateTimeToDateTime(TDateTime Value) {
    if (!std::isfinite(Value) || std::fabs(Value) > MaxDays)
        return {};
    qint64 days = qint64(std::trunc(Value));
    qint64 msecs = std::llround(std::fabs(Value - double(days)) * double(MSecsPerDay));
    // The fraction counts forward from midnight on either side of the epoch, so a fraction that
    // rounds up to a whole day is the next midnight.
    if (msecs >= MSecsPerDay) {
        msecs -= MSecsPerDay;
        ++days;
    }
    const QDate date = Epoch().addDays(days);
    if (!date.isValid())
        return {};
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}
