/*
 * Installs itself as the clock and, on destruction, puts back the provider that install returned.
 */
#include "FixedClockProvider.h"

FixedClockProvider::FixedClockProvider(const QDateTime& time)
    : FTime(time), FPrevious(ClockProvider::install(this)) {}

FixedClockProvider::~FixedClockProvider() {
    ClockProvider::install(FPrevious);
}
