#pragma once

#include <QString>

// Checks that tell the user, in one error box, why they failed.
bool DirectoryExistMsg(const QString& Path);
bool ForceDirectoriesMsg(const QString& Path);
bool FileExistMsg(const QString& FileName);
