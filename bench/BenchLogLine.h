#pragma once

#include "TRamLog.h"

#include <QString>

// Mostly progress, some detail, now and then a warning or an error, as a backup logs.
inline void LogLine(TRamLog& Log, int i, const QString& Msg) {
    switch (i % 16) {
    case 0:
        Log.AddDebug(Msg);
        break;
    case 1:
    case 2:
    case 3:
        Log.AddVerb(Msg);
        break;
    case 4:
        Log.AddHint(Msg);
        break;
    case 5:
        Log.AddImpo(Msg);
        break;
    case 6:
        if (i % 256 == 6)
            Log.AddWarn(Msg);
        else
            Log.AddInfo(Msg);
        break;
    case 7:
        if (i % 1024 == 7)
            Log.AddError(Msg);
        else
            Log.AddInfo(Msg);
        break;
    default:
        Log.AddInfo(Msg);
    }
}
