#pragma once

#include <QString>
#include <QStringList>

// The default Thunderbird profile folder below HomeFolder, absolute and with a trailing '/', or
// empty when no listed profile folder exists. The plain, snap and flatpak installs are tried in
// that order; within one profiles.ini an [Install...] Default= beats a Default=1 profile, which
// beats the first profile listed. Unreadable or garbled files count as absent.
QString DefaultThunderbirdProfile(const QString& HomeFolder);

// The folders below HomeFolder where Thunderbird keeps its profiles.ini and profiles, in the
// order they are tried: the plain install (~/.thunderbird), the snap and the flatpak; absolute,
// without a trailing '/', whether they exist or not. Empty for an empty HomeFolder.
QStringList ThunderbirdFolders(const QString& HomeFolder);

// The first of ThunderbirdFolders(HomeFolder) that holds a profiles.ini, or empty when none does.
QString ThunderbirdFolderWithProfilesIni(const QString& HomeFolder);
