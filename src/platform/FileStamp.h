#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What tells one state of a file from another without reading it: the file (device and inode),
// its size and its modification time to the nanosecond. A file replaced by renaming another over
// it gets another inode; one rewritten in place gets another time or size, unless the rewrite
// keeps the size and falls into the same tick of the file system's clock.
struct FileStamp {
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = 0;
    qint64 Seconds = 0;
    qint64 Nanoseconds = 0;

    bool operator==(const FileStamp&) const = default;

    // Nothing when the path names nothing (a dangling link included).
    static std::optional<FileStamp> OfPath(const QString& Path);
    static std::optional<FileStamp> OfFile(int Descriptor);

    // The modification time, and the current real time, in nanoseconds since 1970.
    qint64 ModifiedAt() const { return Seconds * 1'000'000'000 + Nanoseconds; }
    static qint64 RealTimeNow();
};
