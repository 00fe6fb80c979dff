#pragma once

#include "BenchProfileTree.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

// How much room backups take on their disk: by the file system's count of used blocks, or by
// adding up the blocks of the files and folders that a backup added, the way du does.

// Bytes in use on the file system that holds Path.
inline qint64 UsedBytes(const QString& Path) {
    struct statvfs figures {};
    if (::statvfs(QFile::encodeName(Path).constData(), &figures) != 0)
        Fail(QStringLiteral("Cannot ask the file system of ") + Path + QStringLiteral(": ") +
             QString::fromLocal8Bit(std::strerror(errno)));
    return qint64(figures.f_blocks - figures.f_bfree) * qint64(figures.f_frsize);
}

// The files and folders under a folder, by device and inode: several names of one file are one.
using InodeSet = std::set<std::pair<dev_t, ino_t>>;

// Calls Visit(path, stat, depth) for Root, at depth 0, and for everything under it, links not
// followed.
template <typename TVisit> void ForEachInode(const QString& Root, TVisit Visit) {
    namespace fs = std::filesystem;
    struct stat status {};
    const fs::path root = NativePath(Root);
    if (::lstat(root.c_str(), &status) != 0)
        Fail(QStringLiteral("Cannot look at ") + Root + QStringLiteral(": ") +
             QString::fromLocal8Bit(std::strerror(errno)));
    Visit(root, status, 0);
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        if (::lstat(it->path().c_str(), &status) != 0)
            Fail(QStringLiteral("Cannot look at ") + QFile::decodeName(it->path().c_str()) +
                 QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        Visit(it->path(), status, it.depth() + 1);
    }
    if (error)
        Fail(QStringLiteral("Cannot walk ") + Root + QStringLiteral(": ") +
             QString::fromStdString(error.message()));
}

inline InodeSet Inodes(const QString& Root) {
    InodeSet inodes;
    ForEachInode(Root, [&](const std::filesystem::path&, const struct stat& Status, int) {
        inodes.emplace(Status.st_dev, Status.st_ino);
    });
    return inodes;
}

// Bytes of the file's extents that it shares with another file, as a clone does; 0 on a file
// system that shares none or cannot tell.
inline qint64 SharedBytes(const std::filesystem::path& Path) {
    const int handle = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (handle < 0)
        return 0;
    constexpr unsigned ExtentsPerCall = 256;
    std::vector<char> buffer(sizeof(fiemap) + ExtentsPerCall * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    qint64 shared = 0;
    __u64 start = 0;
    for (bool last = false; !last;) {
        std::memset(buffer.data(), 0, buffer.size());
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = ExtentsPerCall;
        if (::ioctl(handle, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
            break;
        for (__u32 i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED)
                shared += qint64(extent.fe_length);
            last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST);
            start = extent.fe_logical + extent.fe_length;
        }
    }
    ::close(handle);
    return shared;
}

// The room that what is new under a backup root takes, in bytes of blocks, each inode once.
struct NewRoom {
    qint64 files = 0;   // files in the backup folders, less what they share with other files
    qint64 folders = 0; // the backup folders and every folder in them
    qint64 beside = 0;  // files directly in the root: manifests and records

    qint64 total() const { return files + folders + beside; }
};

// What under Root is not in Before: a name that is a hard link to an older backup's file adds
// nothing, a clone adds only the blocks it does not share, and every new folder adds its blocks.
inline NewRoom NewRoomUnder(const QString& Root, const InodeSet& Before) {
    NewRoom room;
    InodeSet counted = Before;
    ForEachInode(Root,
                 [&](const std::filesystem::path& Path, const struct stat& Status, int Depth) {
                     if (!counted.emplace(Status.st_dev, Status.st_ino).second)
                         return;
                     const qint64 blocks = qint64(Status.st_blocks) * 512;
                     if (S_ISDIR(Status.st_mode))
                         room.folders += blocks;
                     else if (!S_ISREG(Status.st_mode))
                         room.files += blocks;
                     else if (Depth == 1)
                         room.beside += blocks;
                     else
                         room.files += std::max<qint64>(0, blocks - SharedBytes(Path));
                 });
    return room;
}
