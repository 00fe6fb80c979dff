/*
 * Runs one backup: takes the input folder, the backup root and the number from the view, refuses
 * with a caption and an error box when the destination cannot be used, and otherwise copies the
 * tree through the view, feeding failures and progress back into it. Every check in refusalReason
 * runs before anything is written, and an Exception thrown by the copy ends the same way as a
 * refusal.
 */
#include "BackupCommand.h"

#include "BackupView.h"
#include "Exception.h"
#include "FolderTreeCopy.h"
#include "Folders.h"
#include "MessageBoxes.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString CaptionRunning = QStringLiteral("Backing up...");
const QString CaptionOk = QStringLiteral("Backup ok");
const QString CaptionAborted = QStringLiteral("Backup abborted");

QString FailedCaption(int failed) {
    return QStringLiteral("Failed to copy ") + QString::number(failed) + QStringLiteral(" files!");
}

// The folder's absolute path with links resolved as far as the folder exists, so that two
// spellings of one place compare equal.
QString ResolvedFolder(const QString& path) {
    // Walks up until an existing ancestor or the root is found and keeps the missing tail; with
    // only /a/link existing, /a/link/new canonicalises /a/link and then appends /new.
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QString rest;
    while (!QFileInfo(existing).exists() && existing != QDir::rootPath()) {
        rest = QStringLiteral("/") + QFileInfo(existing).fileName() + rest;
        existing = QFileInfo(existing).path();
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
}

bool IsInside(const QString& folder, const QString& container) {
    // The trailing slash stops a shared prefix from counting: /d/Backup2/ does not start with
    // /d/Back/. A folder also counts as inside itself.
    const QString inner = ResolvedFolder(folder) + u'/';
    const QString outer = ResolvedFolder(container) + u'/';
    return inner.startsWith(outer);
}

} // namespace

QString BackupCommand::backupFolderFor(const QString& root, int number) {
    // root is joined as given; root /mnt/b/ and number 3 give /mnt/b/Thunderbird3/.
    return root + QStringLiteral("Thunderbird") + QString::number(number) + u'/';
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

    TreeCopyOptions options;
    options.onFailure = [this](const QString& path, const QString& why) {
        FView.reportNotCopied(path, why);
    };
    options.onProgress = [this](const TreeCopyResult& soFar) {
        FView.showProgress(soFar.filesCopied, soFar.bytesCopied);
    };
    TreeCopyResult result;
    try {
        result = FView.copyTree(input, backupFolder, options);
    } catch (const Exception& e) {
        return refuse(e.message());
    }

    FView.setCaption(result.failed == 0 ? CaptionOk : FailedCaption(result.failed));
    // The number advances even when files failed, and it stays at MaxBackupNumber once reached, so
    // the next run there is refused because the folder exists.
    FView.setBackupNumber(qMin(number + 1, MaxBackupNumber));
    return result.failed == 0 ? Outcome::Ok : Outcome::FilesFailed;
}

QString BackupCommand::refusalReason(const QString& input, const QString& root,
                                     const QString& backupFolder) const {
    if (!FolderExists(input))
        return QStringLiteral("Folder does not exist! \r\n") + input;
    if (root.isEmpty())
        return QStringLiteral("No backup folder specified!\r\n"
                              "Choose the folder under which the backups are made.");
    if (!QDir::isAbsolutePath(root))
        return QStringLiteral("The backup folder must be a full path, not a relative one!\r\n") +
               root;
    if (FolderExists(backupFolder))
        return QStringLiteral("Folder already exists - ") + backupFolder;
    // cleanPath drops the trailing slash so that QFileInfo looks at the entry itself; the
    // isSymLink test also catches a dangling link, which exists() reports as absent.
    if (QFileInfo::exists(QDir::cleanPath(backupFolder)) ||
        QFileInfo(QDir::cleanPath(backupFolder)).isSymLink())
        return QStringLiteral("A file already stands where the backup folder should be - ") +
               backupFolder;
    if (IsInside(backupFolder, input))
        return QStringLiteral("The backup folder must not be inside the input folder!\r\n") +
               backupFolder;
    return {};
}

BackupCommand::Outcome BackupCommand::refuse(const QString& message) {
    FView.setCaption(CaptionAborted);
    MsgError(message);
    return Outcome::Refused;
}
