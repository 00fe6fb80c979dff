#pragma once

#include "TAppData.h"

#include <QString>

// The application's log for the windows that a test may make without an application object:
// without one, a line goes nowhere.
namespace ApplicationLog {

inline void Info(const QString& Text) {
    if (AppData)
        AppData->LogInfo(Text);
}

inline void Warn(const QString& Text) {
    if (AppData)
        AppData->LogWarn(Text);
}

inline void Error(const QString& Text) {
    if (AppData)
        AppData->LogError(Text);
}

} // namespace ApplicationLog
