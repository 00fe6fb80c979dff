#include "TDateTime.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace {

constexpr qint64 MSecsPerDay = 86400000;
// Far beyond QDate's own range, yet small enough for exact conversion to qint64.
constexpr double MaxDays = 1e15;

QDate Epoch() {
    return QDate(1899, 12, 30);
}

} // namespace

TDateTime DateTimeToTDateTime(const QDateTime& DateTime) {
    const QDateTime local = DateTime.toLocalTime();
    const double days = double(Epoch().daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / double(MSecsPerDay);
    return days < 0 ? days - fraction : days + fraction;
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
