#pragma once

#include <QtGlobal>

// A colour as stored by the log and its files: a signed 32-bit value laid out as $00BBGGRR (red in
// the low byte). Negative values are markers, not colours.
using TColor = qint32;
