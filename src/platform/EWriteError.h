#pragma once

#include "Exception.h"

// A stream write that did not write everything.
class EWriteError : public Exception {
public:
    using Exception::Exception;
};
