#pragma once

#include "TColor.h"
#include "TDateTime.h"
#include "TLogVerbLvl.h"

#include <QString>
#include <QtGlobal>

// One logged message. A default record is all zeros, like one the log file reader starts from.
struct RLogLine {
    // Color value meaning "no colour of its own": the line is drawn in its level's colour.
    static constexpr TColor LevelColor = -1;

    QString Msg; // as shown: the RAM log has already replaced its line breaks
    TLogVerbLvl Level = lvDebug;
    qint32 Indent = 0; // kept for the log file; no view uses it
    bool Bold = false;
    TColor Color = 0;
    TDateTime Time = 0; // local time at which the line was created
};
