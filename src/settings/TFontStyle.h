#pragma once

#include <cstdint>

// One font style, by its ordinal. The fixed underlying type keeps any byte read from a file a
// valid value of the type, even one beyond fsStrikeOut.
enum TFontStyle : std::uint8_t { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };
