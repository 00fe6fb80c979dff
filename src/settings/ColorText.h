#pragma once

#include "FontStruct.h"

#include <QColor>
#include <QPalette>
#include <QString>

// The colour values the settings files hold (TColor, $00BBGGRR), their text form and their
// conversion to and from QColor.

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
// A system colour is this base plus the index of a colour of the desktop's scheme.
inline constexpr TColor clSystemColor = TColor(0xFF000000u);
inline constexpr TColor clWindowText = clSystemColor + 8;
inline constexpr TColor clBtnFace = clSystemColor + 15;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The colour's name when it is one of the 52 named colours, otherwise "$" and 8 upper-case
// hexadecimal digits.
QString ColorToString(TColor Color);
// A colour name (letter case ignored), or a decimal number, or a hexadecimal one after "$" or
// "0x" (up to 32 bits, two's complement). Anything else raises EConvertError.
TColor StringToColor(const QString& S);

// A system colour becomes the colour of the matching role of Palette (the application's when
// none is given); clNone becomes transparent and clDefault an invalid QColor, which widgets take
// as "their own colour".
QColor ColorToQColor(TColor Color, const QPalette& Palette = QPalette());
// The inverse for plain colours: invalid gives clDefault, fully transparent gives clNone, others
// their opaque RGB value.
TColor QColorToColor(const QColor& Color);
