#pragma once

#include "TOvaloSpinEditBase.h"

class QTimer;

// A spin edit that, besides OnChange for every change, reports OnChanged once the user has left
// the value alone for Delay milliseconds, after pulling a value beyond a non-zero bound back
// onto it.
class TOvaloSpinEditD : public TOvaloSpinEditBase {
    Q_OBJECT
    Q_PROPERTY(int Delay READ Delay WRITE SetDelay)

public:
    // The wait starts at once: a new edit reports OnChanged one Delay after its creation unless
    // a change restarts the wait or StopTimer drops it.
    explicit TOvaloSpinEditD(QWidget* parent = nullptr);

    int Delay() const { return FDelay; }
    // Milliseconds to wait after the latest change; 0 never reports OnChanged. A negative delay
    // raises ERangeError.
    void SetDelay(int NewValue);

    // Drops a pending OnChanged.
    void StopTimer();

signals:
    void OnChanged(QObject* Sender);

protected:
    void Change() override;

private:
    void TimerTimer();
    // The delay timer is on while enabled with a non-zero delay, as a timer with interval 0
    // stays idle without being switched off.
    void SetTimerEnabled(bool Enabled);

    QTimer* Timer;
    int FDelay = 1200;
    bool FTimerEnabled = true;
};
