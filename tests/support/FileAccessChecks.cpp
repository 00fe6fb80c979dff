/*
 * Lowers the calling thread's effective capabilities on construction, and the destructor restores
 * the saved sets only if it changed them.
 */
#include "FileAccessChecks.h"

#include <QtTest>

#include <sys/syscall.h>
#include <unistd.h>

FileAccessChecks::FileAccessChecks() {
    FHeader.version = _LINUX_CAPABILITY_VERSION_3;
    FHeader.pid = 0;
    // pid 0 names the calling thread; version 3 fills both data structs.
    if (syscall(SYS_capget, &FHeader, FSaved) != 0)
        qFatal("capget failed");
    __user_cap_data_struct reduced[2] = {FSaved[0], FSaved[1]};
    constexpr unsigned Bypass = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if ((reduced[0].effective & Bypass) == 0)
        return;
    reduced[0].effective &= ~Bypass;
    if (syscall(SYS_capset, &FHeader, reduced) != 0)
        qFatal("capset failed");
    FChanged = true;
}

FileAccessChecks::~FileAccessChecks() {
    if (FChanged)
        syscall(SYS_capset, &FHeader, FSaved);
}
