#pragma once

#include "UniqueFd.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <sys/stat.h>

// Copies one regular file with its mode bits and its access and modification times (to the
// nanosecond). Source links are followed. Returns an empty text on success, else the reason in
// words, saying which step failed ("Cannot open the file for reading: ...", "Read error: ...",
// "Write error: ..."). Anything that is not a regular file (folder, FIFO, socket, device) is
// refused without being opened for reading in a blocking way.
// Overwrite false: an existing Dest is a failure and stays untouched. Overwrite true: the copy is
// written to a temporary file beside Dest and renamed over it once complete, so a failed copy
// never destroys the old file (a link at Dest is replaced, not followed).
// On failure no partial copy is left behind: a backup must never hold a truncated file that looks
// complete. The source must still have the size seen when it was opened once the data is copied;
// a file that grew or shrank meanwhile fails.
QString CopyRegularFile(const QString& Source, const QString& Dest, bool Overwrite);

// Told the number of bytes each time a block of the copy is written. It may throw to stop the copy
// (the half-written destination then stays as it is).
using BlockObserver = std::function<void(qint64 Bytes)>;

// What a copy of one file tells its caller, and what more it does; every member is optional.
struct FileCopyHooks {
    BlockObserver onBlock;
    // Sees every byte of the copy in order, holes as zeros: what the kernel copied (also through
    // a pipe) is read back from the copy while it is still in memory, what goes by reads and
    // writes is seen on its way, and a file that is cloned is read once for it. Data stays as it
    // is until DataBuffers - 1 further calls have been made, or the next copy (or ReadWholeFile)
    // in this thread begins, so that it may be looked at in another thread meanwhile.
    std::function<void(const char* Data, qint64 Bytes)> onData;
    static constexpr int DataBuffers = 4;
    // In place of onData: told each time the copy Copy holds the file's data from its start up to
    // End (holes included), so that the caller can read it back from there in its own time.
    // Copy is closed before the copy call returns: whatever reads it later keeps a descriptor of
    // its own.
    std::function<void(int Copy, qint64 End)> onCopiedUpTo;
    // Called with the error number when writing the copy fails (creating it, writing, setting
    // its size, starting its write-back, closing it), before the failure is returned. It may
    // throw to stop more than this one copy.
    std::function<void(int Error)> onWriteError;
    // Keeps more of In's metadata on Out once the data is in and before the mode and times are
    // set (a change of owner clears set-id bits); returns what could not be kept.
    std::function<QStringList(int In, const struct stat& InStat, int Out)> keepMetadata;
    // Starts writing the copy to the device while it is made, and keeps no more than 16 MiB of
    // it waiting in memory: the copy goes at the device's pace, and a final flush of the file
    // system has little left to do. Unless onCopiedUpTo reads the copy back later, what has
    // reached the device leaves the cache: gigabytes copied do not push out what the system
    // keeps cached, and the memory serves the next part of the copy.
    bool writeBack = false;
    // Neither clones nor asks the file system to copy (copy_file_range, which on btrfs, XFS and
    // NFS may let the copy share its blocks with the source): the data goes through a pipe,
    // copied once by the kernel, or by reads and writes where a file system cannot splice. For a
    // copy that must be a file of its own, whatever the disk.
    bool ownBlocks = false;
    // Shared by the copies of one walk: set once a clone is refused for a reason that holds for
    // every file (the file system cannot clone, or the files are on different ones), after which
    // none is tried. The in-kernel copy still clones by itself wherever the file system can.
    std::shared_ptr<std::atomic<bool>> cannotClone;
};

// The same copy for a caller that walks folders by descriptor: SourceFd is an open regular file
// in blocking mode and SourceStat its fstat. DestName is created exclusively (O_EXCL) in the
// folder DestFolderFd, and removed again if the copy fails. What keepMetadata could not keep is
// added to NotKept (the copy still counts as done).
QString CopyOpenFileInto(int SourceFd, const struct stat& SourceStat, int DestFolderFd,
                         const char* DestName, const FileCopyHooks& Hooks = {},
                         QStringList* NotKept = nullptr);

// The same result with the data cloned from DataFd (FICLONE: the new file shares its blocks until
// either is written) instead of copied from SourceFd: for a file known to hold what SourceFd
// holds, or what its first bytes hold (a file that grew since DataFd was made of it): whatever
// SourceFd has beyond DataFd's size is then copied from SourceFd, through the hooks. The metadata
// comes from SourceFd as for a copy. CloneError, when given, gets the error number when the clone
// itself fails (EOPNOTSUPP, EXDEV, EINVAL: the file system cannot clone here); nothing is left at
// DestName then, nor after any other failure.
QString CloneOpenFileInto(int DataFd, int SourceFd, const struct stat& SourceStat, int DestFolderFd,
                          const char* DestName, const FileCopyHooks& Hooks = {},
                          QStringList* NotKept = nullptr, int* CloneError = nullptr);

// Feeds the whole open file In, from its start, to Sink in large reads (each kept as onData's are);
// returns an empty text or the reason ("Read error: ..."). Bytes: how many were read.
QString ReadWholeFile(int In, const std::function<void(const char* Data, qint64 Bytes)>& Sink,
                      qint64& Bytes);
// The same for the first Length bytes of In at most.
QString ReadFileStart(int In, qint64 Length,
                      const std::function<void(const char* Data, qint64 Bytes)>& Sink,
                      qint64& Bytes);

// The system's text for an errno value.
QString SystemErrorText(int Error);

// Opens Name in the folder Folder (AT_FDCWD: Name is a path) for reading and confirms by fstat
// that it is a regular file, filling File and Status; returns an empty text or the reason. The
// open does not block should Name be a FIFO after all, and follows a final link only with
// FollowLink; File is left in blocking mode.
QString OpenRegularFileAt(int Folder, const char* Name, bool FollowLink, UniqueFd& File,
                          struct stat& Status);

// "folder", "FIFO", "socket", "character device"... for the type bits of a stat mode.
QString FileTypeName(mode_t Mode);
