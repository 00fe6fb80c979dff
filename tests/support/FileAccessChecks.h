#pragma once

#include <linux/capability.h>

// Makes the calling thread subject to file permissions while it lives, even as root: it takes
// the capabilities that bypass them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) out of the thread's
// effective set and puts them back at the end. For an unprivileged process it changes nothing.
// Capabilities belong to a thread, so work done in other threads keeps them.
class FileAccessChecks {
public:
    FileAccessChecks();
    ~FileAccessChecks();
    FileAccessChecks(const FileAccessChecks&) = delete;
    FileAccessChecks& operator=(const FileAccessChecks&) = delete;

private:
    __user_cap_header_struct FHeader{};
    __user_cap_data_struct FSaved[2]{};
    bool FChanged = false;
};
