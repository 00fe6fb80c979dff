/*
 * Lists the files of a folder whose names match any of a set of masks, optionally adding those of
 * the folders TDirectory::GetDirectories returns for it, then copies such a listing flat into one
 * destination folder. ListFilesOf checks the root, builds the masks, and gathers full paths before
 * any names are shortened; CopyFolderFiles calls it with full paths and subfolders and counts
 * failed copies instead of stopping.
 */
#include "FileListing.h"

#include "Exception.h"
#include "FileCopy.h"
#include "Folders.h"
#include "MatchesMask.h"
#include "PathText.h"
#include "TDirectory.h"

#include <QFileInfo>

namespace {

// Counted in characters of the path text itself. The folder asked for must stay below it, while a
// folder met during the walk may reach it.
constexpr qsizetype MaxFolderLength = 248;

} // namespace

QStringList ListFilesOf(const QString& Folder, const QString& FileType, bool ReturnFullPath,
                        bool DigSubdirectories, const QStringList* ExcludeFolders) {
    // A root of exactly 248 characters is refused here, while listFiles below still accepts a
    // subfolder of that length because it tests with a strict greater-than.
    if (Folder.size() >= MaxFolderLength)
        throw Exception(QStringLiteral("Path is longer than %1 characters!").arg(MaxFolderLength));
    if (!QFileInfo(Folder).isDir())
        throw Exception(QStringLiteral("Folder does not exist! \r\n") + Folder);

    // "*.txt;*.log" gives two masks; an empty FileType gives none, so accepted rejects every name
    // and the result stays empty.
    const QStringList masks = FileType.isEmpty() ? QStringList() : FileType.split(u';');
    QStringList result;

    const auto accepted = [&masks](const QString& name) {
        for (const QString& mask : masks)
            if (MatchesMask(name, mask))
                return true;
        return false;
    };
    const auto listFiles = [&](const QString& folder) {
        if (folder.size() > MaxFolderLength)
            return;
        result += TDirectory::GetFiles(folder, accepted);
    };
    const auto isExcludedFolder = [ExcludeFolders](const QString& subFolder) {
        if (ExcludeFolders == nullptr)
            return false;
        for (const QString& excluded : *ExcludeFolders)
            if (SameFolder(excluded, subFolder) || FoldersNested(excluded, subFolder))
                return true;
        return false;
    };

    listFiles(Folder);
    if (DigSubdirectories) {
        const QStringList subFolders = TDirectory::GetDirectories(Folder);
        for (const QString& subFolder : subFolders)
            if (!isExcludedFolder(subFolder) && FolderExists(subFolder))
                listFiles(subFolder);
    }

    // Names are shortened only after every folder is listed, so files from different folders can
    // yield the same bare name twice.
    if (!ReturnFullPath)
        for (QString& file : result)
            file = QFileInfo(file).fileName();
    return result;
}

int CopyFolderFiles(const QString& FromFolder, const QString& ToFolder, bool Overwrite,
                    const QString& FileType) {
    const QString destination = WithTrailingDelimiter(ToFolder);
    // A destination that cannot be created shows up as failed copies below.
    ForceDirectories(destination);

    const QStringList files = ListFilesOf(FromFolder, FileType, true, true);
    int failed = 0;
    for (const QString& file : files) {
        // Each file goes straight into destination under its bare name, so a later file of the
        // same name targets the same path.
        const QString target = destination + QFileInfo(file).fileName();
        try {
            // A non-empty text is the failure reason; only the count is kept.
            if (!CopyRegularFile(file, target, Overwrite).isEmpty())
                ++failed;
        } catch (const Exception&) {
            // One file that cannot be copied must not stop the others.
            ++failed;
        }
    }
    return failed;
}
