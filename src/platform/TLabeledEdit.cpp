/*
 * Labeled edit that adds nothing to its base's behaviour.
 */
#include "TLabeledEdit.h"

TLabeledEdit::TLabeledEdit(QWidget* parent) : TCustomLabeledEdit(parent) {}
