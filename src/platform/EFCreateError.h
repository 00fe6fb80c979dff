#pragma once

#include "Exception.h"

// A file that cannot be created.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};
