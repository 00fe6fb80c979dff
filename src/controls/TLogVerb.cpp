#include "TLogVerb.h"

#include "Exception.h"
#include "TLogVerbLvl.h"

QString LogVerb2String(TLogVerb Verb) {
    // The six levels are the RAM log's levels above Debug, with the same names.
    if (int(Verb) < int(TLogVerb::lvVerbose) || int(Verb) > int(TLogVerb::lvErrors))
        throw Exception(QStringLiteral("Invalid verbosity"));
    return Verbosity2String(TLogVerbLvl(int(Verb) + 1));
}
