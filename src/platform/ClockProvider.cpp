#include "ClockProvider.h"

#include <limits>

namespace {

constexpr qint64 MSecsPerMinute = 60 * 1000;
constexpr qint64 MSecsPerDay = 24 * 60 * MSecsPerMinute;
// Days from the TDateTime epoch, 30 December 1899, to the Unix epoch.
constexpr qint64 UnixEpochDays = 25569;

class SystemClockProvider final : public ClockProvider {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }

    TDateTime nowAsTDateTime() const override {
        const qint64 utc = QDateTime::currentMSecsSinceEpoch();
        // Offsets change only on whole minutes, so one look-up per minute keeps every stamp
        // exact across a daylight saving change. Per thread, so that no lock is needed.
        thread_local qint64 minute = std::numeric_limits<qint64>::min();
        thread_local qint64 offset = 0;
        if (utc / MSecsPerMinute != minute) {
            minute = utc / MSecsPerMinute;
            offset = qint64(QDateTime::fromMSecsSinceEpoch(utc).offsetFromUtc()) * 1000;
        }
        const qint64 local = utc + offset;
        // Whole days and the fraction of the day apart, as the conversion from QDateTime does.
        const qint64 days = local / MSecsPerDay - (local % MSecsPerDay < 0 ? 1 : 0);
        const qint64 msecs = local - days * MSecsPerDay;
        return double(days + UnixEpochDays) + double(msecs) / double(MSecsPerDay);
    }
};

ClockProvider* installedProvider = nullptr;

} // namespace

ClockProvider& ClockProvider::current() {
    if (installedProvider)
        return *installedProvider;
    static SystemClockProvider systemClock;
    return systemClock;
}

ClockProvider* ClockProvider::install(ClockProvider* provider) {
    ClockProvider* previous = installedProvider;
    installedProvider = provider;
    return previous;
}
