#pragma once

#include "FileCopy.h"

#include <QStringList>
#include <sys/stat.h>

// The metadata a backup keeps beyond mode and times, as `cp -a` does. Each function returns one
// text for each thing that could not be kept; the caller reports them as warnings, since the
// item itself is whole.

// Gives the open item To the owner and group in Status wherever they differ from its own. Only a
// privileged process may give a file away, so for an ordinary user this is usually a no-op: the
// copies are the user's own, as the profile's files are.
QStringList KeepOwner(int To, const struct stat& Status);

// The same for the link Name in the open folder Folder, which is not followed.
QStringList KeepLinkOwner(int Folder, const char* Name, const struct stat& Status);

// Copies every extended attribute of the open item From to the open item To (ACLs included, which
// the system stores as attributes). An attribute the process may not read is not listed by the
// system at all; one it may not set is reported.
// With RemoveOthers (To is an earlier copy), To's attributes that From does not have are removed.
QStringList CopyExtendedAttributes(int From, int To, bool RemoveOthers = false);

// Whether the open items A and B have the same extended attributes with the same values.
bool SameExtendedAttributes(int A, int B);

// Hooks for CopyOpenFileInto that keep the owner and the extended attributes too.
FileCopyHooks KeepingMetadata();
