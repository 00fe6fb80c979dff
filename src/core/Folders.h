#pragma once

#include <QString>

// False for an empty path and for a path ending in a space; otherwise whether a folder exists
// there (a link to a folder counts only with FollowLink).
bool FolderExists(const QString& Path, bool FollowLink = true);
// Creates the whole folder chain; false for an empty or invalid path. The result is a fresh
// existence test.
bool CreateFolder(const QString& Path);
// 0 when the folder exists already, 1 when it was created, -1 when it could not be created.
// An empty path is an assertion failure.
int ForceDirectories(const QString& Path);
// The user's documents folder with a trailing delimiter, or empty.
QString DocumentsFolder();
// The user's temporary folder with a trailing delimiter, or empty.
QString TempFolder();
