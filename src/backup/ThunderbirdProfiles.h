#pragma once

#include <QString>

// The default Thunderbird profile folder below HomeFolder, absolute and with a trailing '/', or
// empty when no listed profile folder exists. The plain, snap and flatpak installs are tried in
// that order; within one profiles.ini an [Install...] Default= beats a Default=1 profile, which
// beats the first profile listed. Unreadable or garbled files count as absent.
QString DefaultThunderbirdProfile(const QString& HomeFolder);
