#pragma once

#include "FileStamp.h"
#include "IniDocument.h"

#include <QString>

#include <memory>

// The INI files this process has parsed, each kept while the file on disk keeps its stamp, so
// that a read costs one stat call rather than a read and a parse, and every object on the same
// file shares one parse. A file changed by anyone, this process or another, is read again the
// next time. A few files are kept, the least recently used one goes first. Thread-safe.
class IniFileCache {
public:
    struct Snapshot {
        std::shared_ptr<const IniDocument> Document; // never null; empty for a missing file
        bool Unreadable = false;                     // the file exists but cannot be read
    };

    // The file at Path as it is on disk now; Key is KeyOf(Path).
    static Snapshot Read(const QString& Key, const QString& Path);
    // Document is the text this process has just written into the file with Stamp.
    static void Remember(const QString& Key, const FileStamp& Stamp,
                         std::shared_ptr<const IniDocument> Document);
    // The canonical path of the file, or of its folder when the file does not exist yet.
    static QString KeyOf(const QString& FileName);
};
