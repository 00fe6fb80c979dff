/*
 * Exposes the switch state as a two-value enum mapped onto the button's checked flag, so State and
 * SetState only read and set isChecked.
 */
#pragma once

#include <QAbstractButton>

enum TToggleSwitchState { tssOff, tssOn };

// An on/off switch: a click flips it.
class TToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit TToggleSwitch(QWidget* parent = nullptr);

    TToggleSwitchState State() const { return isChecked() ? tssOn : tssOff; }
    void SetState(TToggleSwitchState Value) { setChecked(Value == tssOn); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
