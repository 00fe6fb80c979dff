#include "BackupCommand.h"

#include "BackupView.h"
#include "DirHandle.h"
#include "ECopyCancelled.h"
#include "Exception.h"
#include "FileCopy.h"
#include "Folders.h"
#include "StagedBackup.h"
#include "ThunderbirdLock.h"
#include "UniqueFd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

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
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    QString resolved = QDir::rootPath();
    QStringList missing;
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (missing.isEmpty())
                resolved = QFileInfo(resolved).path();
            else
                missing.removeLast();
            continue;
        }
        if (missing.isEmpty()) {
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

bool IsInside(const QString& folder, const QString& container) {
    const QString inner = ResolvedFolder(folder) + u'/';
    const QString outer = ResolvedFolder(container) + u'/';
    return inner.startsWith(outer);
}

// Why the folder cannot be listed, or an empty text when it can.
QString UnreadableBecause(const QString& folder) {
    UniqueFd fd(open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return SystemErrorText(errno);
    const DirHandle dir(fdopendir(fd.get()));
    if (!dir)
        return SystemErrorText(errno);
    fd.release();
    errno = 0;
    const bool listed = readdir(dir.get()) != nullptr || errno == 0;
    const int error = errno;
    return listed ? QString() : SystemErrorText(error);
}

} // namespace

QString BackupCommand::backupFolderFor(const QString& root, int number) {
    return StagedBackup::FinalFolder(root, number);
}

BackupCommand::Outcome BackupCommand::run() {
    FView.setCaption(CaptionRunning);
    FView.showReminder();

    const QString input = FView.inputFolder();
    const QString root = FView.backupRoot();
    const int number = FView.backupNumber();
    const QString backupFolder = backupFolderFor(root, number);

    const QString reason = refusalReason(input, root, backupFolder);
    if (!reason.isEmpty())
        return refuse(reason);
    if (ThunderbirdUsesProfile(input)) {
        if (!FView.backUpWhileThunderbirdRuns()) {
            FView.setCaption(CaptionAborted);
            return Outcome::Refused;
        }
        if (ThunderbirdUsesProfile(input))
            FView.reportInfo(QStringLiteral("Thunderbird still uses the profile; backing it up "
                                            "all the same. A file that changes meanwhile is "
                                            "copied again or reported."));
    }
    StagedBackup backup(root, number);
    if (const QString refusal = backup.open(); !refusal.isEmpty())
        return refuse(refusal);
    if (backup.resumed()) {
        FView.setCaption(CaptionResuming);
        FView.reportInfo(QStringLiteral("Resuming the interrupted backup in ") +
                         backup.stagingFolder());
    }

    TreeCopyOptions options;
    options.onFailure = [this](const QString& path, const QString& why) {
        FView.reportNotCopied(path, why);
    };
    options.onWarning = [this](const QString& path, const QString& what) {
        FView.reportNotKept(path, what);
    };
    QElapsedTimer clock;
    clock.start();
    options.onProgress = [this, &clock](const TreeCopyResult& soFar) {
        FView.showProgress(soFar, clock.elapsed());
    };
    options.cancel = &FView.cancelFlag();
    options.countFirst = true;
    TreeCopyResult result;
    try {
        result = FView.copyTree(backup, input, options);
    } catch (const ECopyCancelled&) {
        return cancelled(backup);
    } catch (const Exception& e) {
        return refuse(e.message());
    }
    if (backup.resumed())
        reportResumed(backup, result);
    if (const QString failure = backup.finish(); !failure.isEmpty())
        return refuse(failure);

    FView.setCaption(result.failed == 0 ? CaptionOk : FailedCaption(result.failed));
    FView.setBackupNumber(qMin(number + 1, MaxBackupNumber));
    return result.failed == 0 ? Outcome::Ok : Outcome::FilesFailed;
}

void BackupCommand::reportResumed(const StagedBackup& backup, const TreeCopyResult& result) {
    FView.reportInfo(QStringLiteral("Resumed the interrupted backup in %1: %2 files were "
                                    "already copied, %3 copied now, %4 entries the profile no "
                                    "longer has removed")
                         .arg(backup.stagingFolder())
                         .arg(result.filesKept)
                         .arg(result.filesCopied)
                         .arg(result.entriesRemoved));
}

QString BackupCommand::refusalReason(const QString& input, const QString& root,
                                     const QString& backupFolder) const {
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

BackupCommand::Outcome BackupCommand::cancelled(const StagedBackup& backup) {
    FView.setCaption(CaptionAborted);
    FView.reportInfo(QStringLiteral("Backup cancelled: the unfinished copy stays in ") +
                     backup.stagingFolder() +
                     QStringLiteral(" and is resumed by the next backup of this number."));
    return Outcome::Cancelled;
}

BackupCommand::Outcome BackupCommand::refuse(const QString& message) {
    FView.setCaption(CaptionAborted);
    FView.showError(message);
    return Outcome::Refused;
}
