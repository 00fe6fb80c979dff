#pragma once

#include "TCustomLabeledEdit.h"

// The labeled edit that forms place; its base is the one other labeled edits build on.
class TLabeledEdit : public TCustomLabeledEdit {
    Q_OBJECT

public:
    explicit TLabeledEdit(QWidget* parent = nullptr);
};
