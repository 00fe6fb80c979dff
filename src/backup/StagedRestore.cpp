#include "StagedRestore.h"

#include "ECopyCancelled.h"
#include "FileCopy.h"
#include "FlushWithProgress.h"
#include "FolderTreeCopy.h"
#include "ReplaceFileAt.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The lock of the Thunderbird session the profile was backed up in: a link naming the process
// that held it, and the file it held its lock on. Neither belongs in a profile that is not open.
const char* const SessionLocks[] = {"lock", ".parentlock"};

bool SameItem(const struct stat& A, const struct stat& B) {
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

} // namespace

StagedRestore::StagedRestore(int ParentFd, const QString& Parent, const QByteArray& FinalName)
    : FParentFd(ParentFd), FParent(Parent), FFinalName(FinalName),
      FStagingName(StagingName(FinalName)) {}

QByteArray StagedRestore::StagingName(const QByteArray& FinalName) {
    return FinalName + ".restoring";
}

QString StagedRestore::finalFolder() const {
    return FParent + QFile::decodeName(FFinalName) + u'/';
}

QString StagedRestore::stagingFolder() const {
    return FParent + QFile::decodeName(FStagingName) + u'/';
}

QString StagedRestore::open() {
    // No "create if missing": of two restores that start together, only one makes it.
    const bool made = mkdirat(FParentFd, FStagingName.constData(), 0700) == 0;
    if (!made && errno != EEXIST)
        return QStringLiteral("Cannot create folder: ") + stagingFolder() + CrLf +
               SystemErrorText(errno);
    // A link put in its place would take the whole copy somewhere else.
    FStagingFd = UniqueFd(openat(FParentFd, FStagingName.constData(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!FStagingFd.valid()) {
        if (errno == ELOOP || errno == ENOTDIR)
            return QStringLiteral("Something that is not a folder stands where the restore's "
                                  "copy should be made - ") +
                   stagingFolder();
        return QStringLiteral("Cannot open folder: ") + stagingFolder() + CrLf +
               SystemErrorText(errno);
    }
    // Some network file systems cannot lock a folder at all; there the exclusive creation above
    // still keeps two new restores apart.
    if (flock(FStagingFd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        FStagingFd = UniqueFd();
        return QStringLiteral("Another restore is being written into ") + stagingFolder() +
               QStringLiteral(" just now.") + CrLf + QStringLiteral("Wait until it has finished.");
    }
    // The lock may have come only after the restore that held it renamed this very folder.
    struct stat held {};
    struct stat named {};
    if (fstat(FStagingFd.get(), &held) != 0 ||
        fstatat(FParentFd, FStagingName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameItem(held, named)) {
        FStagingFd = UniqueFd();
        return QStringLiteral("Another restore has just finished with ") + stagingFolder() +
               QStringLiteral("; start this one again.");
    }
    FResumed = !made;
    return {};
}

TreeCopyResult StagedRestore::fill(const QString& BackupFolder, TreeCopyOptions Options,
                                   int RootMode) {
    Options.resume = FResumed;
    Options.ownCopy = true;
    Options.previous = nullptr;
    Options.writeBack = true;
    TreeCopyResult result =
        CopyFolderTreeInto(BackupFolder, FStagingFd.get(), stagingFolder(), Options);
    // The tree copy has given the folder the backup's mode and times; taking the session's lock
    // out changes both.
    const int folder = FStagingFd.get();
    struct stat backup {};
    if (stat(QFile::encodeName(BackupFolder).constData(), &backup) != 0)
        return result;
    fchmod(folder, 0700);
    for (const char* name : SessionLocks)
        if (unlinkat(folder, name, 0) != 0 && errno != ENOENT && Options.onWarning) {
            ++result.warnings;
            Options.onWarning(BackupFolder + QLatin1String(name),
                              QStringLiteral("Cannot leave out the lock of the Thunderbird "
                                             "session it was backed up in: ") +
                                  SystemErrorText(errno));
        }
    const mode_t mode = RootMode >= 0 ? mode_t(RootMode) : backup.st_mode & 07777;
    const struct timespec times[2] = {backup.st_atim, backup.st_mtim};
    if (fchmod(folder, mode) != 0 || futimens(folder, times) != 0) {
        ++result.failed;
        if (Options.onFailure)
            Options.onFailure(BackupFolder, QStringLiteral("Cannot set the folder's mode or "
                                                           "times: ") +
                                                SystemErrorText(errno));
    }
    return result;
}

QString StagedRestore::flush(const TreeCopyOptions& Options, TreeCopyResult& Result) {
    const auto syncFileSystem = [](int Folder) { return syncfs(Folder) == 0 ? 0 : errno; };
    if (const int error = FlushWithProgress(FStagingFd.get(), syncFileSystem, Options, Result);
        error != 0)
        return QStringLiteral("The restored profile could not be written to the disk: ") +
               SystemErrorText(error);
    return {};
}

QString StagedRestore::putInPlace() {
    const int error =
        RenameWithoutReplacing(FParentFd, FStagingName.constData(), FFinalName.constData());
    if (error == EEXIST || error == ENOTEMPTY)
        return QStringLiteral("Something already stands where the restored profile should go - ") +
               finalFolder();
    if (error != 0)
        return QStringLiteral("Cannot rename ") + stagingFolder() + QStringLiteral(" to ") +
               finalFolder() + CrLf + SystemErrorText(error);
    if (fsync(FParentFd) != 0) {
        const int flushError = errno;
        // Not known to be on the disk, so not in place: the copy goes back to its staging name.
        RenameWithoutReplacing(FParentFd, FFinalName.constData(), FStagingName.constData());
        return QStringLiteral("The restored profile ") + finalFolder() +
               QStringLiteral(" could not be written to the disk: ") + SystemErrorText(flushError);
    }
    FStagingFd = UniqueFd();
    return {};
}

QString StagedRestore::discard() {
    const QString failure = RemoveEntryTreeAt(FParentFd, FStagingName.constData());
    FStagingFd = UniqueFd();
    return failure.isEmpty() ? QString()
                             : QStringLiteral("Cannot remove the unfinished copy ") +
                                   stagingFolder() + QStringLiteral(": ") + failure;
}
