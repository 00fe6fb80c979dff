#include "TOvaloSpinEditD.h"

#include "ERangeError.h"

#include <QTimer>

TOvaloSpinEditD::TOvaloSpinEditD(QWidget* parent)
    : TOvaloSpinEditBase(parent), Timer(new QTimer(this)) {
    Timer->setSingleShot(true);
    Timer->setInterval(FDelay);
    connect(Timer, &QTimer::timeout, this, &TOvaloSpinEditD::TimerTimer);
    SetTimerEnabled(true);
}

void TOvaloSpinEditD::SetDelay(int NewValue) {
    if (NewValue < 0)
        throw ERangeError(QStringLiteral("The delay cannot be negative: %1 ms").arg(NewValue));
    FDelay = NewValue;
    if (Timer->interval() == NewValue)
        return;
    Timer->setInterval(NewValue);
    SetTimerEnabled(FTimerEnabled);
}

void TOvaloSpinEditD::StopTimer() {
    SetTimerEnabled(false);
}

void TOvaloSpinEditD::Change() {
    if (FDelay > 0)
        SetTimerEnabled(true); // restarts the wait from this latest change
    TOvaloSpinEditBase::Change();
}

void TOvaloSpinEditD::TimerTimer() {
    SetTimerEnabled(false);
    // A bound of 0 counts as "no bound" here; writing Value restarts the wait, so a clamped
    // value is reported now and once more a delay later.
    if (MaxValue() != 0 && Value() > MaxValue())
        SetValue(MaxValue());
    if (MinValue() != 0 && Value() < MinValue())
        SetValue(MinValue());
    emit OnChanged(this);
}

void TOvaloSpinEditD::SetTimerEnabled(bool Enabled) {
    FTimerEnabled = Enabled;
    if (Enabled && FDelay > 0)
        Timer->start();
    else
        Timer->stop();
}
