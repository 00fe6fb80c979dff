#include "TLogVerb.h"

#include "Exception.h"

QString LogVerb2String(TLogVerb Verb) {
    switch (Verb) {
    case TLogVerb::lvVerbose:
        return QStringLiteral("Verbose");
    case TLogVerb::lvHints:
        return QStringLiteral("Hints");
    case TLogVerb::lvInfos:
        return QStringLiteral("Info");
    case TLogVerb::lvImportant:
        return QStringLiteral("Important");
    case TLogVerb::lvWarnings:
        return QStringLiteral("Warnings");
    case TLogVerb::lvErrors:
        return QStringLiteral("Errors");
    }
    throw Exception(QStringLiteral("Invalid verbosity"));
}
