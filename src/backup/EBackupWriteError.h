#pragma once

#include "Exception.h"

#include <cerrno>

// Raised from inside a tree copy when writing the backup itself fails in a way that no other file
// would escape either (the disk is full, over quota, read-only, failing, or the file too large
// for it): the backup stops at once rather than end with files missing.
class EBackupWriteError : public Exception {
public:
    EBackupWriteError(int Error, const QString& Path, const QString& Reason)
        : Exception(Reason), FError(Error), FPath(Path) {}

    int error() const { return FError; }
    // The profile's item whose copy failed.
    const QString& path() const { return FPath; }

    // Whether a write that failed with Error ends the whole backup.
    static bool EndsTheBackup(int Error) {
        return Error == ENOSPC || Error == EDQUOT || Error == EIO || Error == EROFS ||
               Error == EFBIG;
    }

private:
    int FError;
    QString FPath;
};
