#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// Lets a progress display through at once, then at most every IntervalMs.
class ProgressLimiter {
public:
    explicit ProgressLimiter(qint64 IntervalMs = 100) : FIntervalMs(IntervalMs) {}

    bool due() {
        if (FClock.isValid() && FClock.elapsed() < FIntervalMs)
            return false;
        FClock.start();
        return true;
    }

private:
    qint64 FIntervalMs;
    QElapsedTimer FClock;
};
