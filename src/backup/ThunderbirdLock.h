#pragma once

#include <QString>

// Whether a running Thunderbird holds the profile folder. While it runs, Thunderbird keeps a POSIX
// record lock on the profile's ".parentlock" (the file itself stays after it ends, so only the
// lock counts); as a second sign, its "lock" link reads "<address>:+<process id>", and a process
// of that id alive on this host counts too (the link is left behind by a Thunderbird that
// crashed, so a dead process id does not).
bool ThunderbirdUsesProfile(const QString& Profile);

// Whether a Thunderbird is letting go of the profile: ".parentlock" is still held, but the "lock"
// link no longer names a live process. Thunderbird removes the link as it closes the profile and
// releases the lock a moment later.
bool ThunderbirdClosingProfile(const QString& Profile);
