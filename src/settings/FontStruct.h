#pragma once

#include "TColor.h"
#include "TFontStyle.h"

#include <QString>
#include <QtGlobal>

// A font as TIniFileEx stores it: a single style rather than a style set, and a colour, which a
// QFont does not carry.
struct FontStruct {
    QString Name;
    int Size = 0;
    TFontStyle Style = fsBold;
    TColor Color = 0;

    bool operator==(const FontStruct&) const = default;
};
