#pragma once

#include "EAssertionFailed.h"

#include <QString>

// Assertions stay active in every build: a broken contract throws with the given message.
inline void Assert(bool condition, const QString& message) {
    if (!condition)
        throw EAssertionFailed(message);
}
