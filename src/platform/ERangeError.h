#pragma once

#include "Exception.h"

// A value outside its allowed range, or integer arithmetic that would overflow.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};
