#pragma once

#include <QString>

// The rich-text log's own six levels, least severe first. Scoped, because the RAM log's level
// type uses the same enumerator names with other ordinals. The underlying type is int: the log's
// verbosity may be set to any ordinal, and a value outside the six is simply not one of them.
enum class TLogVerb : int {
    lvVerbose = 0,
    lvHints = 1,
    lvInfos = 2,
    lvImportant = 3,
    lvWarnings = 4,
    lvErrors = 5
};

// The level's display name; Exception("Invalid verbosity") for a value outside the six.
QString LogVerb2String(TLogVerb Verb);
