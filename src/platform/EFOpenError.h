#pragma once

#include "Exception.h"

// A file that cannot be opened.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};
