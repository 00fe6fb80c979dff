#pragma once

#include "Exception.h"

// A text that cannot be converted to the value asked for.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
