/*
 * Paints a filled rectangle outlined in the palette's text colour; changing the brush repaints
 * only when the colour differs.
 */
#include "TShape.h"

#include <QPainter>

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::SetBrushColor(const QColor& Value) {
    if (Value == FBrushColor)
        return;
    FBrushColor = Value;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(FBrushColor);
    // Shrunk by one pixel so the right and bottom edges of the outline fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
