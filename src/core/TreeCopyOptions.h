#pragma once

#include "TreeCopyResult.h"

#include <QString>
#include <functional>

struct TreeCopyOptions {
    // Called once for each item not copied (or copied without its mode or times), with the
    // item's source path and the reason in words.
    std::function<void(const QString& path, const QString& reason)> onFailure;
    // Copies one regular file and returns an empty text or the reason it failed. Left empty, the
    // tree copy uses its own exclusive-create copy, which works by descriptor and is faster. Set,
    // it only gets names that are valid text: any other file counts as failed.
    std::function<QString(const QString& source, const QString& dest)> copyFile;
    // Called after each file copied, with the counts so far; long copies use it to show progress.
    std::function<void(const TreeCopyResult& soFar)> onProgress;
};
