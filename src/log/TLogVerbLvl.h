#pragma once

#include "TColor.h"

#include <QString>
#include <QtGlobal>

// The seven log levels, least severe first. The ordinal is one byte, and a line passes a filter F
// when its level is numerically at least F. A log file holding any other value is refused when it
// is loaded, so a line's level is always one of these.
enum TLogVerbLvl : quint8 {
    lvDebug = 0,
    lvVerbose = 1,
    lvHints = 2,
    lvInfos = 3,
    lvImportant = 4,
    lvWarnings = 5,
    lvErrors = 6
};

// The level's display name; ERangeError("Invalid verbosity") for a value outside the levels.
QString Verbosity2String(TLogVerbLvl Level);
// The level's text colour ($00BBGGRR); ERangeError("Invalid log verbosity!") for a value outside
// the levels.
TColor Verbosity2Color(TLogVerbLvl Level);
