/*
 * Adds nothing to QWidget; a frame is recognised by its type alone.
 */
#include "TFrame.h"

TFrame::TFrame(QWidget* parent) : QWidget(parent) {}
