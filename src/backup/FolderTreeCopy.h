#pragma once

#include "TreeCopyOptions.h"
#include "TreeCopyResult.h"
#include "UniqueFd.h"

#include <QString>

// Copies everything under FromFolder into ToFolder, the backup's way, as `cp -a` would: every file
// whatever its name, folders (empty ones too) with their relative paths, symbolic links as links
// with the same target text (never followed; only FromFolder itself may be a link), hard links
// inside the tree as hard links, and mode bits, times, extended attributes and (where the process
// may set it) the owner of files, links and folders, ToFolder taking those of FromFolder. FIFOs,
// sockets and devices are never opened and count as failed. An item that cannot be read or
// created is counted, reported through options.onFailure, and the copy goes on with the rest; a
// folder that cannot be opened is one failure, its contents are not reached. A folder that holds
// a pseudo file system (proc, sysfs...) is not gone into, nor made in the copy, and is reported
// through options.onSkipped. A file that changes while it is copied is copied again, and reported
// as failed when it keeps changing. New files and folders stay private (0600, 0700) until they are
// complete. Metadata other than mode and times that cannot be kept is reported through
// options.onWarning.
// ToFolder is created with its parents; if that fails, Exception("Cannot create folder: " + path
// + "\r\n" + reason) is raised and nothing is copied.
TreeCopyResult CopyFolderTree(const QString& FromFolder, const QString& ToFolder,
                              const TreeCopyOptions& options = {});

// The same into the open folder ToFolderFd; ToFolder is its path, used only to hand paths to
// options.copyFile.
TreeCopyResult CopyFolderTreeInto(const QString& FromFolder, int ToFolderFd,
                                  const QString& ToFolder, const TreeCopyOptions& options = {});

// Creates Folder with its parents and opens it into Opened; an empty text, or the reason it failed.
QString CreateAndOpenFolder(const QString& Folder, UniqueFd& Opened);

// Removes Name from the open folder Folder, a whole folder tree included, never following a link;
// an empty text (also when there is no such entry), or the reason it stopped.
QString RemoveEntryTreeAt(int Folder, const char* Name);
