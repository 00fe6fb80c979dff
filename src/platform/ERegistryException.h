#pragma once

#include "Exception.h"

// A registry value that could not be written.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};
