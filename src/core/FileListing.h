#pragma once

#include <QString>
#include <QStringList>

// The files of Folder whose names match one of the ';'-separated masks of FileType (nothing is
// trimmed; an empty FileType selects nothing), and with DigSubdirectories those of every folder
// below it. A folder below is left out when an entry of ExcludeFolders is the same folder, or when
// either path text begins with the other (no delimiter boundary: an entry also excludes the
// folders above it and siblings that merely share its leading text). Entries are full paths or,
// without ReturnFullPath, bare names (which may then repeat). Folder must be shorter than 248
// characters and must exist, else Exception is raised; folders below it that are longer than 248
// characters, or whose path ends in a space, are passed over silently.
QStringList ListFilesOf(const QString& Folder, const QString& FileType, bool ReturnFullPath,
                        bool DigSubdirectories, const QStringList* ExcludeFolders = nullptr);

// Copies every file that ListFilesOf finds in the tree of FromFolder directly into ToFolder, which
// is created first; sub-folders are not recreated, so of two files with the same name the one
// listed later wins (with Overwrite). Returns how many copies failed.
int CopyFolderFiles(const QString& FromFolder, const QString& ToFolder, bool Overwrite,
                    const QString& FileType);
