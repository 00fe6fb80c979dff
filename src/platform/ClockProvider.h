#pragma once

#include "TDateTime.h"

#include <QDateTime>

// Tells the time that log lines and other records are stamped with. The program reads the system
// clock; tests install a fixed clock so that stamped records can be compared exactly.
class ClockProvider {
public:
    ClockProvider() = default;
    ClockProvider(const ClockProvider&) = delete;
    ClockProvider& operator=(const ClockProvider&) = delete;
    virtual ~ClockProvider() = default;

    // The current local date and time.
    virtual QDateTime now() const = 0;
    // The same as a TDateTime. The system clock answers this without a time zone lookup on
    // every call, which makes stamping many log lines cheap.
    virtual TDateTime nowAsTDateTime() const { return DateTimeToTDateTime(now()); }

    // The provider in force: the one last installed, else the system clock.
    static ClockProvider& current();
    // Installs a provider (not owned) and returns the one it replaces; nullptr restores the
    // system clock.
    static ClockProvider* install(ClockProvider* provider);
};
