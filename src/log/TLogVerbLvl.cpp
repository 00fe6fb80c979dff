/*
 * Maps each log level to its display name and its colour, and throws ERangeError for a value
 * outside the enum.
 */
#include "TLogVerbLvl.h"

#include "ERangeError.h"

// Every enumerator returns inside the switch, so only a value outside the levels reaches the
// throw; lvInfos is shown as Info.
QString Verbosity2String(TLogVerbLvl Level) {
    switch (Level) {
    case lvDebug:
        return QStringLiteral("Debug");
    case lvVerbose:
        return QStringLiteral("Verbose");
    case lvHints:
        return QStringLiteral("Hints");
    case lvInfos:
        return QStringLiteral("Info");
    case lvImportant:
        return QStringLiteral("Important");
    case lvWarnings:
        return QStringLiteral("Warnings");
    case lvErrors:
        return QStringLiteral("Errors");
    }
    throw ERangeError(QStringLiteral("Invalid verbosity"));
}

// The same switch as above with its own error text.
TColor Verbosity2Color(TLogVerbLvl Level) {
    switch (Level) {
    case lvDebug:
        return 0xF3F2F2;
    case lvVerbose:
        return 0xA0A0A0;
    case lvHints:
        return 0x808080;
    case lvInfos:
        return 0x000000;
    case lvImportant:
        return 0x0099CC;
    case lvWarnings:
        return 0x0078FF;
    case lvErrors:
        return 0x0000FF;
    }
    throw ERangeError(QStringLiteral("Invalid log verbosity!"));
}
