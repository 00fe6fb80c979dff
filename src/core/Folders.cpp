/*
 * Tests and creates folders on top of QFileInfo and QDir, and gives the documents and temporary
 * folders as paths ending in a delimiter. ForceDirectories is built on FolderExists and
 * CreateFolder, and CreateFolder judges its own success by calling FolderExists again.
 */
#include "Folders.h"

#include "Assert.h"
#include "PathText.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

bool FolderExists(const QString& Path, bool FollowLink) {
    // A trailing blank is never part of a real folder name as far as the library is concerned.
    if (Path.isEmpty() || Path.endsWith(u' '))
        return false;
    const QFileInfo info(Path);
    if (!FollowLink && info.isSymLink())
        return false;
    return info.isDir();
}

bool CreateFolder(const QString& Path) {
    if (!RealPathCharsValid(Path))
        return false;
    // The result of mkpath is not used; success is decided by the existence test on the next line,
    // so a folder that was already there also counts as success.
    QDir().mkpath(QDir(Path).absolutePath());
    return FolderExists(Path);
}

int ForceDirectories(const QString& Path) {
    Assert(!Path.isEmpty(), QStringLiteral("ForceDirectories - Parameter is empty!"));
    if (FolderExists(Path))
        return 0;
    return CreateFolder(Path) ? 1 : -1;
}

QString DocumentsFolder() {
    return WithTrailingDelimiter(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString TempFolder() {
    const QString temp = QDir::tempPath();
    const QString longForm = QFileInfo(temp).canonicalFilePath();
    return WithTrailingDelimiter(QDir::toNativeSeparators(longForm.isEmpty() ? temp : longForm));
}
