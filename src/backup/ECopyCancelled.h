#pragma once

#include "Exception.h"

// Raised from inside a tree copy when its cancel flag is set; the copy stops between two blocks
// and leaves what it has written so far.
class ECopyCancelled : public Exception {
public:
    ECopyCancelled() : Exception(QStringLiteral("Cancelled")) {}
};
