#pragma once

#include <QString>

#include <sys/types.h>

// A child process that holds the POSIX record lock on a profile's ".parentlock" for as long as
// this object lives, as a running Thunderbird does. A lock of the test's own process would not
// do: a process never sees its own locks as held by someone else.
class HeldProfileLock {
public:
    explicit HeldProfileLock(const QString& Profile);
    ~HeldProfileLock();
    HeldProfileLock(const HeldProfileLock&) = delete;
    HeldProfileLock& operator=(const HeldProfileLock&) = delete;

    bool isHeld() const { return FChild > 0; }
    pid_t pid() const { return FChild; }

private:
    pid_t FChild = -1;
};

// The id of a process that has just ended.
pid_t DeadProcessId();
