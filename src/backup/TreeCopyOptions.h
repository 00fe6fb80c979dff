#pragma once

#include "TreeCopyResult.h"

class BackupManifest;
class BackupSources;
class PreviousBackup;
class StagingJournal;

#include <QString>
#include <atomic>
#include <functional>

struct TreeCopyOptions {
    // Called once for each item not copied (or copied without its mode or times), with the
    // item's source path and the reason in words.
    std::function<void(const QString& path, const QString& reason)> onFailure;
    // Called for an item that was copied whole but without some of its other metadata (owner,
    // extended attributes, hard link), once for each thing not kept.
    std::function<void(const QString& path, const QString& what)> onWarning;
    // Called for a folder that is not gone into because it holds a pseudo file system (proc,
    // sysfs...), whose entries the kernel makes up: not a failure, since it holds no files.
    std::function<void(const QString& path, const QString& why)> onSkipped;
    // Copies one regular file and returns an empty text or the reason it failed. Left empty, the
    // tree copy uses its own exclusive-create copy, which works by descriptor and is faster. Set,
    // it only gets names that are valid text: any other file counts as failed.
    std::function<QString(const QString& source, const QString& dest)> copyFile;
    // Called with the counts so far: once before the first file, after each block written (so
    // also inside a big file) and after each file copied or kept. Not limited in rate: a display
    // picks the calls it shows.
    std::function<void(const TreeCopyResult& soFar)> onProgress;
    // Set (from any thread, or a signal handler), it stops the copy between two blocks by
    // ECopyCancelled; what was written so far stays.
    const std::atomic<bool>* cancel = nullptr;
    // When set, every regular file of the destination gets its SHA-256 digest listed here, by its
    // path relative to the destination: computed from the data as it is copied, read back from a
    // copy that is kept or made through copyFile, and shared by the names of a hard-linked file.
    BackupManifest* manifest = nullptr;
    // When set, every regular file of the destination gets listed here with the state its source
    // had when it was copied, taken over or kept.
    BackupSources* sources = nullptr;
    // When set (and found), a file that still looks as it did when this earlier backup copied it,
    // and whose copy there is unchanged since, is taken over from it rather than copied: cloned
    // where the file system can, else hard-linked, its digest taken from that backup's manifest.
    const PreviousBackup* previous = nullptr;
    // Told in words, once each, why files could not be taken over from the previous backup and
    // were copied instead. Not a failure: the backup is whole all the same.
    std::function<void(const QString& note)> onNote;
    // Start writing each copy to the device while it is made (FileCopyHooks::writeBack).
    bool writeBack = false;
    // Every file of the destination is a file of its own (FileCopyHooks::ownBlocks): nothing is
    // cloned, copied by the file system or taken over from previous, so no block is shared with
    // the source. Hard links inside the tree stay hard links.
    bool ownCopy = false;
    // What there is to copy, as MeasureTree counted it before (TreeCopyResult's totals); -1: not
    // known.
    qint64 totalFiles = -1;
    qint64 totalBytes = -1;
    // The destination may hold an unfinished earlier copy of the same tree: what already equals
    // the source (a file of the same size and modification time) is kept, anything else is
    // copied again, and entries the source does not have are removed. Off, the destination is
    // taken to be empty.
    bool resume = false;
    // When set, every regular file finished in the destination is appended to it; and a resume
    // keeps a file only when the journal lists it with the state its source still has and the
    // digest its copy, read again, still has. Size and time alone would keep a copy changed since
    // as well as one of a source rewritten and given its old time.
    StagingJournal* journal = nullptr;
    // The source may be written while it is copied (a running Thunderbird). A writer through a
    // shared memory map can change a file without moving its times, so each copy's source is read
    // again once the copy is made and compared by digest with what was written; a difference
    // counts as a change while it was copied.
    bool sourceMayChange = false;
};
