#include "StagedBackup.h"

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

QString FolderExistsText(const QString& Folder) {
    return QStringLiteral("Folder already exists - ") + Folder;
}

QString SomethingInTheWay(const QString& Folder) {
    return QStringLiteral("A file already stands where the backup folder should be - ") + Folder;
}

bool SameItem(const struct stat& A, const struct stat& B) {
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

} // namespace

StagedBackup::StagedBackup(const QString& Root, int Number)
    : FRoot(Root), FNumber(Number), FFinalName(QFile::encodeName(FolderName(Number))),
      FStagingName(QFile::encodeName(FolderName(Number) + QStringLiteral(".partial"))),
      FFlush([](int Folder) { return syncfs(Folder) == 0 ? 0 : errno; }) {}

QString StagedBackup::ResumeNote(const QString& Staging, const QString& When) {
    return QStringLiteral("The unfinished copy stays in ") + Staging +
           QStringLiteral(" and is resumed by the next backup of this number") +
           (When.isEmpty() ? QString() : u' ' + When) + u'.';
}

QString StagedBackup::FolderName(int Number) {
    return QStringLiteral("Thunderbird") + QString::number(Number);
}

QString StagedBackup::FinalFolder(const QString& Root, int Number) {
    return Root + FolderName(Number) + u'/';
}

QString StagedBackup::StagingFolder(const QString& Root, int Number) {
    return Root + FolderName(Number) + QStringLiteral(".partial/");
}

QString StagedBackup::open() {
    // Everything below the root is looked at through its descriptor, so that ".." after a link
    // means what it means to the system.
    FRootFd =
        UniqueFd(::open(QFile::encodeName(FRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (FRootFd.valid()) {
        if (const QString refusal = refusalFromExistingEntries(); !refusal.isEmpty())
            return refusal;
    } else if (const QString failure = createRoot(); !failure.isEmpty()) {
        return failure;
    }
    if (const QString failure = makeStagingFolder(); !failure.isEmpty())
        return failure;
    if (const QString refusal = lockStagingFolder(); !refusal.isEmpty())
        return refusal;
    openJournal();
    return {};
}

void StagedBackup::openJournal() {
    // Without it the backup is just as good; only a resume of it copies every file again. A
    // journal left by an earlier backup of this number whose folder is gone starts anew.
    FJournal.open(FRootFd.get(), StagingJournal::FileName(FNumber), FResumed);
}

QString StagedBackup::refusalFromExistingEntries() const {
    struct stat entry {};
    if (fstatat(FRootFd.get(), FFinalName.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISDIR(entry.st_mode) ? FolderExistsText(finalFolder())
                                      : SomethingInTheWay(finalFolder());
    if (fstatat(FRootFd.get(), FStagingName.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(entry.st_mode))
        return SomethingInTheWay(stagingFolder());
    return {};
}

QString StagedBackup::createRoot() {
    const QString reason = CreateAndOpenFolder(FRoot, FRootFd);
    return reason.isEmpty() ? QString()
                            : QStringLiteral("Cannot create folder: ") + FRoot + CrLf + reason;
}

QString StagedBackup::makeStagingFolder() {
    // No "create if missing" here: of two backups that start together, only one makes it.
    if (mkdirat(FRootFd.get(), FStagingName.constData(), 0700) == 0)
        FResumed = false;
    else if (errno == EEXIST)
        FResumed = true;
    else
        return QStringLiteral("Cannot create folder: ") + stagingFolder() + CrLf +
               SystemErrorText(errno);
    // A link put in its place since would take the whole backup somewhere else.
    FStagingFd = UniqueFd(openat(FRootFd.get(), FStagingName.constData(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (FStagingFd.valid())
        return {};
    if (errno == ELOOP || errno == ENOTDIR)
        return SomethingInTheWay(stagingFolder());
    return QStringLiteral("Cannot open folder: ") + stagingFolder() + CrLf + SystemErrorText(errno);
}

QString StagedBackup::lockStagingFolder() {
    // Some network file systems cannot lock a folder at all; there the exclusive creation above
    // still keeps two new backups apart, only a resume is not guarded.
    if (flock(FStagingFd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        FStagingFd = UniqueFd();
        return QStringLiteral("Another backup is being written into ") + stagingFolder() +
               QStringLiteral(" just now.") + CrLf +
               QStringLiteral("Wait until it has finished, or choose another backup number.");
    }
    // The lock may have come only after the backup that held it renamed this very folder.
    struct stat held {};
    struct stat named {};
    const bool stillStaging =
        fstat(FStagingFd.get(), &held) == 0 &&
        fstatat(FRootFd.get(), FStagingName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameItem(held, named);
    struct stat finalEntry {};
    const bool finalExists =
        fstatat(FRootFd.get(), FFinalName.constData(), &finalEntry, AT_SYMLINK_NOFOLLOW) == 0;
    if (stillStaging && !finalExists)
        return {};
    FStagingFd = UniqueFd();
    if (stillStaging && !FResumed)
        unlinkat(FRootFd.get(), FStagingName.constData(), AT_REMOVEDIR);
    return finalExists ? FolderExistsText(finalFolder()) : SomethingInTheWay(stagingFolder());
}

TreeCopyResult StagedBackup::fill(const QString& Profile, TreeCopyOptions Options) {
    Options.resume = FResumed;
    Options.manifest = &FManifest;
    Options.sources = &FSources;
    Options.journal = &FJournal;
    Options.writeBack = true;
    TreeCopyResult result = CopyFolderTreeInto(Profile, FStagingFd.get(), stagingFolder(), Options);
    writeToDisk(Options, result);
    return result;
}

void StagedBackup::writeToDisk(const TreeCopyOptions& Options, TreeCopyResult& Result) {
    if (const int error = FlushWithProgress(FStagingFd.get(), FFlush, Options, Result); error != 0)
        FFlushFailure = QStringLiteral("The backup could not be written to the disk: ") +
                        SystemErrorText(error) + CrLf + ResumeNote(stagingFolder());
}

QString StagedBackup::finish(BackupRecord Record) {
    if (!FFlushFailure.isEmpty())
        return FFlushFailure;
    // Both are in place before the folder gets its final name, so that a finished backup never
    // lacks them; a kill in between leaves them beside the staging folder, and the resumed backup
    // replaces them.
    const QByteArray manifestName = BackupManifest::FileName(FNumber);
    const QByteArray sourcesName = BackupSources::FileName(FNumber);
    Record.number = FNumber;
    Record.manifest = QFile::decodeName(manifestName);
    Record.sources = QFile::decodeName(sourcesName);
    for (const QString& failure :
         {ReplaceFileAt(FRootFd.get(), manifestName, FManifest.text()),
          ReplaceFileAt(FRootFd.get(), sourcesName, FSources.text()), Record.save(FRootFd.get())})
        if (!failure.isEmpty())
            return failure + CrLf + ResumeNote(stagingFolder());
    const int error =
        RenameWithoutReplacing(FRootFd.get(), FStagingName.constData(), FFinalName.constData());
    if (error == EEXIST || error == ENOTEMPTY)
        return FolderExistsText(finalFolder()) + CrLf + QStringLiteral("The copy stays in ") +
               stagingFolder();
    if (error != 0)
        return QStringLiteral("Cannot rename ") + stagingFolder() + QStringLiteral(" to ") +
               finalFolder() + CrLf + SystemErrorText(error);
    if (fsync(FRootFd.get()) != 0)
        return QStringLiteral("The backup folder ") + finalFolder() +
               QStringLiteral(" could not be written to the disk: ") + SystemErrorText(errno);
    FStagingFd = UniqueFd();
    // Left behind by a kill just before, it is only started anew by the next backup of this
    // number.
    unlinkat(FRootFd.get(), StagingJournal::FileName(FNumber).constData(), 0);
    return {};
}
