#pragma once

#include "ClockProvider.h"

#include <QDateTime>

// A clock that stands still at a settable time. Installed for its lifetime; the previous provider
// comes back when it is destroyed.
class FixedClockProvider final : public ClockProvider {
public:
    explicit FixedClockProvider(const QDateTime& time);
    ~FixedClockProvider() override;

    QDateTime now() const override { return FTime; }

    void setTime(const QDateTime& time) { FTime = time; }

private:
    QDateTime FTime;
    ClockProvider* FPrevious;
};
