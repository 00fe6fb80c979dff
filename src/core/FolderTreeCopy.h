#pragma once

#include "TreeCopyOptions.h"
#include "TreeCopyResult.h"

#include <QString>

// Copies everything under FromFolder into ToFolder, the backup's way: every file whatever its
// name, folders (empty ones too) with their relative paths, symbolic links as links with the same
// target text (never followed; only FromFolder itself may be a link), and mode bits and times of
// files, links and folders, ToFolder taking those of FromFolder. FIFOs, sockets and devices are
// never opened and count as failed. An item that cannot be read or created is counted, reported
// through options.onFailure, and the copy goes on with the rest; a folder that cannot be opened
// is one failure, its contents are not reached. New files are created exclusively, so ToFolder
// is meant to be new.
// ToFolder is created with its parents; if that fails, Exception("Cannot create folder: " + path
// + "\r\n" + reason) is raised and nothing is copied.
TreeCopyResult CopyFolderTree(const QString& FromFolder, const QString& ToFolder,
                              const TreeCopyOptions& options = {});
