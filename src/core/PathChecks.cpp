/*
 * Wraps the folder and file checks so that each failure shows one error box, through MsgError,
 * that says why. DirectoryExistMsg tells apart an empty path, a full path that is missing and a
 * relative path. ForceDirectoriesMsg accepts both an existing folder and a newly created one.
 */
#include "PathChecks.h"

#include "Folders.h"
#include "MessageBoxes.h"

#include <QFileInfo>

namespace {

// A path that names its root: drive-qualified on Windows, starting at '/' elsewhere.
bool IsFullPath(const QString& path) {
#ifdef Q_OS_WIN
    // A colon anywhere in the text makes the path count as full here, not only a drive prefix.
    return path.contains(u':');
#else
    return path.startsWith(u'/');
#endif
}

} // namespace

bool DirectoryExistMsg(const QString& Path) {
    if (FolderExists(Path))
        return true;
    if (Path.isEmpty())
        MsgError(QStringLiteral("DirectoryExistMsg: No folder specified!"));
    else if (IsFullPath(Path))
        MsgError(QStringLiteral("Folder does not exist:\r\n") + Path);
    else
        MsgError(QStringLiteral("A relative path was provided instead of a full path!\r\n") + Path);
    return false;
}

bool ForceDirectoriesMsg(const QString& Path) {
    // ForceDirectories gives 0 for an existing folder and 1 for a created one, so only -1 is a
    // failure; an empty path trips its assertion first.
    if (ForceDirectories(Path) >= 0)
        return true;
    MsgError(QStringLiteral("Cannot create folder: ") + Path + QStringLiteral("\r\n") +
             QStringLiteral("Probably you are trying to write to a folder to which you don't have "
                            "write permissions, or, the folder you want to create is invalid."));
    return false;
}

bool FileExistMsg(const QString& FileName) {
    if (!FileName.isEmpty() && QFileInfo(FileName).isFile())
        return true;
    MsgError(FileName.isEmpty() ? QStringLiteral("No file specified!")
                                : QStringLiteral("File does not exist!\r\n") + FileName);
    return false;
}
