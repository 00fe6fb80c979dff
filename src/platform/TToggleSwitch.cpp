/*
 * A checkable button drawn as a rounded track with a round knob; checking fills the track with the
 * highlight colour and moves the knob right.
 */
#include "TToggleSwitch.h"

#include <QPainter>

TToggleSwitch::TToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
}

QSize TToggleSwitch::sizeHint() const {
    const int h = fontMetrics().height();
    return {2 * h, h};
}

void TToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset puts the one-pixel outline on whole pixels under antialiasing.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(isChecked() ? QPalette::Highlight : QPalette::Button));
    painter.drawRoundedRect(track, radius, radius);
    // Example: a 20-pixel-high widget gives a 19-pixel track and a 15-pixel knob, leaving 2 pixels
    // around it.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
