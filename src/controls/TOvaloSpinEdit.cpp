/*
 * Passes a change on only for a value within MinValue..MaxValue, clearing any red field; a value
 * outside turns the field red and reports nothing.
 */
#include "TOvaloSpinEdit.h"

#include <QColor>

TOvaloSpinEdit::TOvaloSpinEdit(QWidget* parent) : TOvaloSpinEditBase(parent) {}

void TOvaloSpinEdit::Change() {
    const int value = Value();
    if (MinValue() <= value && value <= MaxValue()) {
        ShowOutOfRange(false);
        TOvaloSpinEditBase::Change();
    } else {
        ShowOutOfRange(true);
    }
}

void TOvaloSpinEdit::ShowOutOfRange(bool OutOfRange) {
    // Only a switch of state touches the palette, so the red palette never overwrites
    // FNormalPalette.
    if (OutOfRange == FShowsOutOfRange)
        return;
    FShowsOutOfRange = OutOfRange;
    if (OutOfRange) {
        FNormalPalette = palette();
        QPalette red = FNormalPalette;
        red.setColor(QPalette::Base, QColor(255, 0, 0));
        setPalette(red);
    } else {
        setPalette(FNormalPalette);
    }
}
