#pragma once

#include "Exception.h"

// An INI file that cannot be read or written.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};
