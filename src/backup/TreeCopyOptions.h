#pragma once

#include "TreeCopyResult.h"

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
    // Count the files and bytes to copy first (TreeCopyResult's totals), at the cost of one
    // more walk that reads no file contents.
    bool countFirst = false;
    // The destination may hold an unfinished earlier copy of the same tree: what already equals
    // the source (a file of the same size and modification time) is kept, anything else is
    // copied again, and entries the source does not have are removed. Off, the destination is
    // taken to be empty.
    bool resume = false;
};
