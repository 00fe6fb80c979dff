/*
 * Runs one backup of a Thunderbird profile through a BackupView, which asks the questions, shows
 * progress and does the copying. run first refuses bad folders and unreadable input, and confirms
 * a folder that does not look like a profile or one Thunderbird still uses. It then looks for a
 * previous backup to share unchanged files with and checks free space. Next it opens a
 * StagedBackup, which may resume an interrupted one, copies into it while collecting problems into
 * a BackupRecord, and finally lets finish make the backup final. Every failure goes through refuse
 * and a cancel through cancelled; both set the aborted caption and leave the staging folder in
 * place for a later resume.
 */
#include "BackupCommand.h"

#include "BackupProgress.h"
#include "BackupRecord.h"
#include "BackupView.h"
#include "DirHandle.h"
#include "Drives.h"
#include "EBackupWriteError.h"
#include "ECopyCancelled.h"
#include "Exception.h"
#include "FileCopy.h"
#include "Folders.h"
#include "PreviousBackup.h"
#include "StagedBackup.h"
#include "ThunderbirdLock.h"
#include "TreeSize.h"
#include "UniqueFd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <dirent.h>
#include <fcntl.h>

namespace {

const QString CaptionRunning = QStringLiteral("Backing up...");
const QString CaptionOk = QStringLiteral("Backup ok");
const QString CaptionAborted = QStringLiteral("Backup abborted");
const QString CaptionResuming = QStringLiteral("Backing up... (resuming an interrupted backup)");

QString FailedCaption(int failed) {
    return QStringLiteral("Failed to copy ") + QString::number(failed) + QStringLiteral(" files!");
}

// The folder's absolute path with links resolved the way the system resolves them: the part
// that exists is resolved first, so ".." after a link leads to the parent of the link's target.
QString ResolvedFolder(const QString& path) {
    // A relative path is taken against the process's current folder.
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    // Starts at the root and adds one part at a time. Each part is resolved while the path still
    // exists, so a link is followed before the next "..". For example, /a/link/../b with link
    // pointing to /x/y gives /x/b.
    QString resolved = QDir::rootPath();
    QStringList missing;
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            // A ".." climbs the resolved path only while nothing is missing; after a missing part,
            // it cancels that part instead.
            if (missing.isEmpty())
                resolved = QFileInfo(resolved).path();
            else
                missing.removeLast();
            continue;
        }
        if (missing.isEmpty()) {
            // canonicalFilePath is empty for a path that does not exist, and from that part on the
            // rest is kept as written.
            const QString existing = QFileInfo(QDir(resolved).filePath(part)).canonicalFilePath();
            if (!existing.isEmpty()) {
                resolved = existing;
                continue;
            }
        }
        missing.append(part);
    }
    return missing.isEmpty() ? resolved : QDir(resolved).filePath(missing.join(u'/'));
}

QString WithSlash(const QString& Folder) {
    return Folder.endsWith(u'/') ? Folder : Folder + u'/';
}

// Appending the slash to both paths means /home/pro is not taken as inside /home/p: "/home/pro/"
// does not start with "/home/p/".
bool IsInside(const QString& folder, const QString& container) {
    // The root folder already ends in its delimiter.
    return WithSlash(ResolvedFolder(folder)).startsWith(WithSlash(ResolvedFolder(container)));
}

// Why the folder does not look like a Thunderbird profile, or an empty text when it does: every
// profile has its preferences, and the times of its making and first use, from its first start.
QString NotAProfileBecause(const QString& Folder) {
    const QDir folder(Folder);
    if (QFileInfo::exists(folder.filePath(QStringLiteral("prefs.js"))) ||
        QFileInfo::exists(folder.filePath(QStringLiteral("times.json"))))
        return {};
    return Folder + QStringLiteral(" does not look like a Thunderbird profile: it holds neither "
                                   "prefs.js nor times.json.");
}

// Why the folder cannot be listed, or an empty text when it can.
QString UnreadableBecause(const QString& folder) {
    UniqueFd fd(open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return SystemErrorText(errno);
    // On success fdopendir owns the descriptor, so it is released below to avoid closing it twice;
    // on failure fd still closes it.
    const DirHandle dir(fdopendir(fd.get()));
    if (!dir)
        return SystemErrorText(errno);
    fd.release();
    // readdir returns null both at the end of the folder and on error, so only a nonzero errno
    // after it counts as a failure.
    errno = 0;
    const bool listed = readdir(dir.get()) != nullptr || errno == 0;
    // Saved at once, before anything else can change errno.
    const int error = errno;
    return listed ? QString() : SystemErrorText(error);
}

QString Size(qint64 Bytes) {
    // A negative size, such as a difference that went below zero, is shown as 0.
    return DataSizeText(qMax<qint64>(Bytes, 0));
}

// "Backed up 3,203 files, 3.5 GB to /backups/Thunderbird42/ in 8 s: 12 MB copied, the rest
// unchanged since Thunderbird41; 2 files could not be copied"
QString Ending(const TreeCopyResult& Result, const PreviousBackup& Previous, const QString& Folder,
               qint64 ElapsedMs) {
    QString text =
        QStringLiteral("Backed up %1, %2 to %3 in %4")
            .arg(CountText(Result.filesDone(), QStringLiteral("file"), QStringLiteral("files")),
                 Size(Result.bytesDone()), Folder, DurationText(ElapsedMs / 1000));
    // The copied amount is the bytes done minus the bytes shared with the previous backup.
    if (Result.filesShared > 0)
        text += QStringLiteral(": %1 copied, the rest unchanged since Thunderbird%2")
                    .arg(Size(Result.bytesDone() - Result.bytesShared))
                    .arg(Previous.number());
    if (Result.failed > 0)
        text += QStringLiteral("; ") +
                CountText(Result.failed, QStringLiteral("file"), QStringLiteral("files")) +
                QStringLiteral(" could not be copied");
    return text;
}

QString DeviceOf(const QString& Root) {
    const QString device = DeviceHolding(Root);
    // Falls back to naming the disk through its folder when no device is found for it.
    return device.isEmpty() ? QStringLiteral("the disk of ") + Root : device;
}

QString ResumeLater(const QString& Staging, const QString& Once) {
    return QStringLiteral("\r\nThe backup stopped. ") + StagedBackup::ResumeNote(Staging, Once);
}

} // namespace

QString BackupCommand::backupFolderFor(const QString& root, int number) {
    return StagedBackup::FinalFolder(root, number);
}

BackupCommand::Outcome BackupCommand::run() {
    BackupRecord record;
    record.started = QDateTime::currentDateTimeUtc();
    FView.setCaption(CaptionRunning);
    FView.showReminder();

    const QString input = FView.inputFolder();
    const QString root = FView.backupRoot();
    const int number = FView.backupNumber();
    const QString backupFolder = backupFolderFor(root, number);

    // Checked before anything is written, so a refusal here leaves no trace on disk.
    const QString reason = refusalReason(input, root, backupFolder);
    if (!reason.isEmpty())
        return refuse(reason);
    // Backing up a folder without prefs.js and times.json is allowed only if the user agrees.
    if (const QString why = NotAProfileBecause(input);
        !why.isEmpty() && !FView.backUpNonProfile(why)) {
        FView.setCaption(CaptionAborted);
        return Outcome::Refused;
    }
    // Said yes to, a running Thunderbird may write any file while it is copied.
    bool mayBeWritten = false;
    if (ThunderbirdUsesProfile(input)) {
        if (!FView.backUpWhileThunderbirdRuns()) {
            FView.setCaption(CaptionAborted);
            return Outcome::Refused;
        }
        mayBeWritten = true;
        // Asked again after the question, since Thunderbird may have been closed while it was
        // open; the note appears only if it still runs.
        if (ThunderbirdUsesProfile(input))
            FView.reportInfo(QStringLiteral("Thunderbird still uses the profile; backing it up "
                                            "all the same. A file that changes meanwhile is "
                                            "copied again or reported."));
    }
    PreviousBackup previous;
    QString passedOver;
    // A full copy does not look for a previous backup. When the search fails with a reason, the
    // note says every file is copied; a note given alongside a found backup is shown without that
    // suffix.
    if (!FView.fullCopy() && !previous.find(root, number, &passedOver) && !passedOver.isEmpty())
        passedOver += QStringLiteral("; every file is copied.");
    if (!passedOver.isEmpty())
        FView.reportInfo(passedOver);
    // The size serves both the space check and the progress totals.
    const TreeSize total = FView.measureTree(input);
    if (const QString refusal = spaceRefusal(total.bytes, root, number, previous, input);
        !refusal.isEmpty())
        return refuse(refusal);
    StagedBackup backup(root, number);
    if (const QString refusal = backup.open(); !refusal.isEmpty())
        return refuse(refusal);
    // A staging folder left by an interrupted backup of the same number is continued, not started
    // again.
    if (backup.resumed()) {
        FView.setCaption(CaptionResuming);
        FView.reportInfo(QStringLiteral("Resuming the interrupted backup in ") +
                         backup.stagingFolder());
    }

    TreeCopyOptions options;
    // Each problem goes both into the record that finish stores and to the view as it happens.
    options.onFailure = [this, &record](const QString& path, const QString& why) {
        record.notCopied.append({path, why});
        FView.reportNotCopied(path, why);
    };
    options.onWarning = [this, &record](const QString& path, const QString& what) {
        record.warnings.append({path, what});
        FView.reportNotKept(path, what);
    };
    QElapsedTimer clock;
    clock.start();
    TreeCopyResult lastSeen;
    // lastSeen keeps the latest totals, so that a write error can say how much was still to copy.
    options.onProgress = [this, &clock, &lastSeen](const TreeCopyResult& soFar) {
        lastSeen = soFar;
        FView.showProgress(soFar, clock.elapsed());
    };
    options.onNote = [this](const QString& note) { FView.reportInfo(note); };
    // Told once the copy is over, in this thread: a window copies in a worker.
    QList<BackupRecord::Problem> skipped;
    options.onSkipped = [&skipped](const QString& path, const QString& why) {
        skipped.append({path, why});
    };
    options.sourceMayChange = mayBeWritten;
    if (previous.found()) {
        options.previous = &previous;
        FView.reportInfo(QStringLiteral("Files unchanged since Thunderbird%1 are shared with it.")
                             .arg(previous.number()));
    }
    options.cancel = &FView.cancelFlag();
    options.totalFiles = total.files;
    options.totalBytes = total.bytes;
    TreeCopyResult result;
    // A cancel keeps the staging folder for a resume. A write error is explained by its error
    // number, and any other exception shows its own message.
    try {
        result = FView.copyTree(backup, input, options);
    } catch (const ECopyCancelled&) {
        return cancelled(backup);
    } catch (const EBackupWriteError& e) {
        return refuse(writeErrorText(e, lastSeen, backup));
    } catch (const Exception& e) {
        return refuse(e.message());
    }
    for (const BackupRecord::Problem& item : skipped)
        FView.reportInfo(QStringLiteral("Skipped: ") + item.path + QStringLiteral(" (") +
                         item.reason + u')');
    if (backup.resumed())
        reportResumed(backup, result);
    // A cancel that came during the last moments of the flush still stops the backup: nothing
    // is final before the rename.
    if (FView.cancelFlag().load())
        return cancelled(backup);
    // The record is completed only after a successful copy, and finish is given it to store with
    // the backup.
    fillRecord(record, input, backup, result);
    if (result.filesShared > 0)
        record.sharedWith = previous.number();
    if (const QString failure = backup.finish(record); !failure.isEmpty())
        return refuse(failure);
    FView.setCaption(result.failed == 0 ? CaptionOk : FailedCaption(result.failed));
    // The next number is offered for the next backup; once MaxBackupNumber is reached, it stays
    // there.
    FView.setBackupNumber(qMin(number + 1, MaxBackupNumber));
    FView.showEnding(Ending(result, previous, backup.finalFolder(), clock.elapsed()),
                     backup.finalFolder());
    return result.failed == 0 ? Outcome::Ok : Outcome::FilesFailed;
}

void BackupCommand::fillRecord(BackupRecord& Record, const QString& Profile,
                               const StagedBackup& Backup, const TreeCopyResult& Result) const {
    Record.ended = QDateTime::currentDateTimeUtc();
    // The record is read from anywhere: a relative path would name some other folder there.
    Record.profile = QDir(Profile).absolutePath();
    // The trailing slash marks the path as a folder.
    if (!Record.profile.endsWith(u'/'))
        Record.profile += u'/';
    Record.program = QStringLiteral("Pelliwick ") + QStringLiteral(PELLIWICK_VERSION);
    Record.resumed = Backup.resumed();
    Record.files = Result.filesDone();
    Record.bytes = Result.bytesDone();
    Record.folders = Result.foldersCopied;
    Record.links = Result.linksCopied;
    Record.filesShared = Result.filesShared;
    Record.bytesShared = Result.bytesShared;
}

QString BackupCommand::spaceRefusal(qint64 Bytes, const QString& Root, int Number,
                                    const PreviousBackup& Previous, const QString& Profile) {
    // Files an interrupted backup of this number already copied need no new room.
    const QString staging = StagedBackup::StagingFolder(Root, Number);
    // Counts the bytes an interrupted backup of this number left in staging; it is 0 when there is
    // none.
    const qint64 copied = QFileInfo(staging).isDir() ? FView.measureTree(staging).bytes : 0;
    // For example, 10 GB to copy with 3 GB already staged needs 7 GB. With only 5 GB free, 4 GB of
    // unchanged files brings that down to 3 GB, which fits.
    qint64 needed = Bytes - copied;
    const qint64 free = FreeSpaceFor(Root);
    // Nor do the files it will share: the profile is walked for them only when it matters.
    if (free >= 0 && needed > free)
        needed -= Previous.unchangedBytes(Profile);
    // A negative free space is taken as unknown and never refuses.
    if (free < 0 || needed <= free)
        return {};
    // The verb is singular only when exactly one byte is free.
    return QStringLiteral("Not enough space on %1 for the backup: it needs %2, and %3 %4 free.")
               .arg(DeviceOf(Root), Size(needed), Size(free),
                    free == 1 ? QStringLiteral("is") : QStringLiteral("are")) +
           QStringLiteral("\r\nFree some space there, or choose another backup folder. Nothing "
                          "was written.");
}

QString BackupCommand::writeErrorText(const EBackupWriteError& Error, const TreeCopyResult& SoFar,
                                      const StagedBackup& Backup) const {
    const QString root = FView.backupRoot();
    const QString device = DeviceOf(root);
    const QString staging = Backup.stagingFolder();
    switch (Error.error()) {
    case ENOSPC:
    case EDQUOT: {
        // The bytes still to copy, which are never negative.
        const qint64 left = qMax<qint64>(SoFar.totalBytes - SoFar.bytesDone(), 0);
        const qint64 free = qMax<qint64>(FreeSpaceFor(root), 0);
        // Bytes to spare and still full: the file system has no room for more files.
        if (Error.error() == ENOSPC && free > left)
            return QStringLiteral("Not enough space on %1: it cannot hold more files, though %2 "
                                  "are free.")
                       .arg(device, Size(free)) +
                   ResumeLater(staging, QStringLiteral("once space is freed"));
        // Otherwise the shortfall is left minus free: with 3 GB left and 1 GB free, about 2 GB
        // more is needed.
        return (Error.error() == ENOSPC ? QStringLiteral("Not enough space on %1: ")
                                        : QStringLiteral("The disk quota on %1 is used up: "))
                   .arg(device) +
               QStringLiteral("about %1 more needed (%2 still to copy, %3 free).")
                   .arg(Size(left - free), Size(left), Size(free)) +
               ResumeLater(staging, QStringLiteral("once space is freed"));
    }
    // Each case ends with when the staged copy can be resumed.
    case EROFS:
        return QStringLiteral("%1 is read-only: %2 could not be written.")
                   .arg(device, Error.path()) +
               ResumeLater(staging, QStringLiteral("once it can be written again"));
    case EFBIG:
        return QStringLiteral("A file is too large for %1: %2").arg(device, Error.path()) +
               ResumeLater(staging, QStringLiteral("on a disk that can hold it"));
    default:
        return QStringLiteral("Cannot write to %1: %2 (while copying %3).")
                   .arg(device, Error.message(), Error.path()) +
               ResumeLater(staging, QStringLiteral("once the disk works again"));
    }
}

// Reports how the resume split the work: files kept from before, files copied now and entries
// removed because the profile no longer has them.
void BackupCommand::reportResumed(const StagedBackup& backup, const TreeCopyResult& result) {
    FView.reportInfo(
        QStringLiteral("Resumed the interrupted backup in %1: %2 already copied, %3 copied now, "
                       "%4 the profile no longer has removed")
            .arg(backup.stagingFolder(),
                 CountText(result.filesKept, QStringLiteral("file was"),
                           QStringLiteral("files were")),
                 QString::number(result.filesCopied),
                 CountText(result.entriesRemoved, QStringLiteral("entry"),
                           QStringLiteral("entries"))));
}

QString BackupCommand::refusalReason(const QString& input, const QString& root,
                                     const QString& backupFolder) const {
    // The input is checked first, then the root, then whether the backup would land inside the
    // input, which would make the copy copy itself.
    if (input.isEmpty())
        return QStringLiteral("No input folder specified!\r\n"
                              "Choose the Thunderbird profile folder to back up.");
    if (!FolderExists(input))
        return QStringLiteral("Folder does not exist! \r\n") + input;
    if (const QString why = UnreadableBecause(input); !why.isEmpty())
        return QStringLiteral("Cannot read the input folder: ") + why + QStringLiteral("\r\n") +
               input;
    if (root.isEmpty())
        return QStringLiteral("No backup folder specified!\r\n"
                              "Choose the folder under which the backups are made.");
    if (!QDir::isAbsolutePath(root))
        return QStringLiteral("The backup folder must be a full path, not a relative one!\r\n") +
               root;
    if (IsInside(backupFolder, input))
        return QStringLiteral("The backup folder must not be inside the input folder!\r\n") +
               backupFolder;
    return {};
}

// The staging folder is kept, and the next backup of this number resumes it.
BackupCommand::Outcome BackupCommand::cancelled(const StagedBackup& backup) {
    FView.setCaption(CaptionAborted);
    FView.showEnding(QStringLiteral("Backup cancelled: the unfinished copy stays in ") +
                         backup.stagingFolder() +
                         QStringLiteral(" and is resumed by the next backup of this number."),
                     backup.stagingFolder());
    return Outcome::Cancelled;
}

// Every refusal returns Refused with the aborted caption and an error message.
BackupCommand::Outcome BackupCommand::refuse(const QString& message) {
    FView.setCaption(CaptionAborted);
    FView.showError(message);
    return Outcome::Refused;
}
