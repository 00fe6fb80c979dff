#pragma once

#include <QtGlobal>

// What a tree copy did, or has done so far. Every item counted in failed was also reported through
// onFailure, every warning through onWarning.
struct TreeCopyResult {
    int failed = 0;
    int warnings = 0;
    qint64 filesCopied = 0;
    qint64 bytesCopied = 0;
    qint64 foldersCopied = 0;
    qint64 linksCopied = 0;
    // Hard links made to a file copied earlier in the same walk; also counted in filesCopied.
    qint64 hardLinksMade = 0;
    // Files taken over from the previous backup unchanged, cloned or hard-linked, and their
    // bytes; not counted in filesCopied and bytesCopied.
    qint64 filesShared = 0;
    qint64 bytesShared = 0;
    // When resuming: files an earlier copy had already finished, and entries removed because the
    // source no longer has them.
    qint64 filesKept = 0;
    qint64 bytesKept = 0;
    qint64 entriesRemoved = 0;
    // What there is to copy, when counted first; -1 otherwise.
    qint64 totalFiles = -1;
    qint64 totalBytes = -1;

    // The copy is over and the backup is being written to the disk; roughly how many bytes are
    // still to be written (-1 while not known).
    bool writingToDisk = false;
    qint64 bytesUnwritten = -1;
    // How much was unwritten when that began, and how long ago it began.
    qint64 bytesUnwrittenAtFirst = -1;
    qint64 writingForMs = 0;

    qint64 filesDone() const { return filesCopied + filesShared + filesKept; }
    qint64 bytesDone() const { return bytesCopied + bytesShared + bytesKept; }
};
