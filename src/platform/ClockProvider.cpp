#include "ClockProvider.h"

#include <limits>

namespace {

constexpr qint64 MSecsPerMinute = 60 * 1000;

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
        return LocalMSecsToTDateTime(utc + offset);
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
