#include "ClockProvider.h"

namespace {

class SystemClockProvider final : public ClockProvider {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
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
