#pragma once

#include "Exception.h"

// A broken call contract, found by an always-on assertion.
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};
