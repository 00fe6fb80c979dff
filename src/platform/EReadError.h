#pragma once

#include "Exception.h"

// Reading past the end of a stream, or reading data that is not what was expected.
class EReadError : public Exception {
public:
    using Exception::Exception;
};
