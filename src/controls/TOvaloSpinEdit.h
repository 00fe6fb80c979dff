#pragma once

#include "TOvaloSpinEditBase.h"

#include <QPalette>

// A spin edit that shows a value outside its range on a red field and reports no change for it,
// so that its handlers only ever see values in range.
class TOvaloSpinEdit : public TOvaloSpinEditBase {
    Q_OBJECT

public:
    explicit TOvaloSpinEdit(QWidget* parent = nullptr);

protected:
    void Change() override;

private:
    void ShowOutOfRange(bool OutOfRange);

    bool FShowsOutOfRange = false;
    // What the field looked like before it turned red; restoring it keeps every colour that
    // was inherited still inherited.
    QPalette FNormalPalette;
};
