#pragma once

#include <QtGlobal>

// What a tree copy did. Every item counted in failed was also reported through onFailure.
struct TreeCopyResult {
    int failed = 0;
    qint64 filesCopied = 0;
    qint64 bytesCopied = 0;
    qint64 foldersCopied = 0;
    qint64 linksCopied = 0;
};
