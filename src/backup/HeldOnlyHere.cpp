/*
 * Estimates the disk space that deleting one or more open folders would free. Walk goes through
 * each folder by its /proc/self/fd path and adds the blocks of every entry that is not a regular
 * file straight to the total. It gathers regular files in a hash keyed by inode number, so that
 * several names of one file are charged once. After all folders are walked, a file's bytes are
 * added only when at least as many of its names were found as its link count. On XFS or btrfs, a
 * file with one link is charged only for its extents that FIEMAP does not flag as shared.
 */
#include "HeldOnlyHere.h"

#include "UniqueFd.h"

#include <QHash>
#include <QString>

#include <fcntl.h>
#include <filesystem>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <system_error>
#include <vector>

namespace {

// links is the link count seen at the first name, names counts the paths met, and bytes is the
// space the file is charged, set once.
struct Inode {
    nlink_t links = 0;
    qint64 names = 0;
    qint64 bytes = 0;
};

// True only on XFS or btrfs, the two types checked here for extents that files can share.
bool Clones(int Folder) {
    struct statfs disk {};
    return fstatfs(Folder, &disk) == 0 &&
           (disk.f_type == XFS_SUPER_MAGIC || disk.f_type == BTRFS_SUPER_MAGIC);
}

// The bytes of the file's extents that no other file shares, or its blocks when the file system
// cannot tell.
qint64 UnsharedBytes(const char* Path, const struct stat& Status) {
    // st_blocks is in 512-byte units, so 8 blocks give 4096 bytes; this is also the answer
    // whenever FIEMAP cannot be used.
    const qint64 blocks = qint64(Status.st_blocks) * 512;
    const UniqueFd file(open(Path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    constexpr unsigned Extents = 512;
    std::vector<char> buffer(sizeof(fiemap) + Extents * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    qint64 unshared = 0;
    // Each round asks for up to 512 extents from start to the end of the file. A failed open or
    // ioctl in any round returns the whole block count, dropping what earlier rounds summed.
    for (__u64 start = 0;;) {
        *map = fiemap{};
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = Extents;
        if (!file.valid() || ioctl(file.get(), FS_IOC_FIEMAP, map) != 0)
            return blocks;
        // No more mapped extents means the rest of the file is a hole, so the sum so far is final.
        if (map->fm_mapped_extents == 0)
            return unshared;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            if (!(extent.fe_flags & FIEMAP_EXTENT_SHARED))
                unshared += qint64(extent.fe_length);
            if (extent.fe_flags & FIEMAP_EXTENT_LAST)
                return unshared;
            // The next round resumes just past the last extent returned, so a file with more than
            // 512 extents takes several rounds.
            start = extent.fe_logical + extent.fe_length;
        }
    }
}

// Adds what Folder holds to Files and Bytes; false when it cannot be read.
bool Walk(int Folder, bool Clones, QHash<quint64, Inode>& Files, qint64& Bytes) {
    namespace fs = std::filesystem;
    // The /proc/self/fd path lets the iterator walk the already open folder without knowing its
    // real path.
    const fs::path root(QStringLiteral("/proc/self/fd/%1").arg(Folder).toStdString());
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        struct stat status {};
        // An entry that can no longer be examined is skipped, not counted as a failure.
        if (lstat(it->path().c_str(), &status) != 0)
            continue;
        if (!S_ISREG(status.st_mode)) {
            Bytes += qint64(status.st_blocks) * 512;
            continue;
        }
        Inode& inode = Files[quint64(status.st_ino)];
        // Only the first name sets links and bytes; later names only raise names. A file with two
        // links counts when both names are found (2 ≤ 2) but not with one (2 > 1).
        if (inode.names++ == 0) {
            inode.links = status.st_nlink;
            // Files with more than one link are charged their full blocks without FIEMAP.
            inode.bytes = Clones && status.st_nlink == 1 ? UnsharedBytes(it->path().c_str(), status)
                                                         : qint64(status.st_blocks) * 512;
        }
    }
    return !error;
}

} // namespace

qint64 HeldOnlyHere(int Folder) {
    return HeldOnlyHere(QList<int>{Folder});
}

qint64 HeldOnlyHere(const QList<int>& Folders) {
    // Inode numbers tell files apart only on one disk, which every folder of one root is on.
    QHash<quint64, Inode> files;
    qint64 bytes = 0;
    // One unreadable folder makes the whole answer -1, even after others were summed.
    for (const int folder : Folders)
        if (!Walk(folder, Clones(folder), files, bytes))
            return -1;
    for (const Inode& inode : std::as_const(files))
        if (qint64(inode.links) <= inode.names)
            bytes += inode.bytes;
    return bytes;
}
