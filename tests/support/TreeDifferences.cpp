/*
 * Compares two trees by walking them in parallel with lstat, so symbolic links are never followed,
 * and records each mismatch as "relative path: what". TreeDifferences builds one Comparison and
 * hands it to CompareTrees, which recurses through both trees with it. Its two inode maps last for
 * the whole walk, so hard links anywhere in the tree are checked against each other. Helpers read
 * contents, link targets, extended attributes and folder entries, and turn a failed read into
 * "<unreadable>" so both sides can still be compared.
 */
#include "TreeDifferences.h"

#include <QFile>
#include <QHash>
#include <QMap>

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Lets unique_ptr close the DIR stream on every return from FolderNames.
struct DirCloser {
    void operator()(DIR* Dir) const noexcept { closedir(Dir); }
};

// Reads in 64 KiB blocks until end of file or a read error. A file that cannot be opened yields
// the marker, so two unreadable files compare equal.
QByteArray ReadAll(const QByteArray& Path) {
    const int fd = open(Path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<unreadable>";
    QByteArray data;
    char block[65536];
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0)
        data.append(block, got);
    close(fd);
    return data;
}

QByteArray LinkTarget(const QByteArray& Path) {
    char target[4096];
    // readlink does not add a terminator, so the returned length bounds the copy. Targets longer
    // than 4096 bytes are cut off.
    const ssize_t length = readlink(Path.constData(), target, sizeof target);
    return length < 0 ? QByteArray("<unreadable>") : QByteArray(target, length);
}

// Name -> value of every extended attribute the process can see, the link itself for a link.
QMap<QByteArray, QByteArray> Attributes(const QByteArray& Path) {
    QMap<QByteArray, QByteArray> attributes;
    char names[65536];
    // The list holds names, each ending in a zero byte. On failure the length is -1, the loop
    // never runs and the map stays empty.
    const ssize_t length = llistxattr(Path.constData(), names, sizeof names);
    for (ssize_t at = 0; at < length;) {
        const QByteArray name(names + at);
        // Steps past the name and its terminator to the next name.
        at += name.size() + 1;
        char value[65536];
        const ssize_t size = lgetxattr(Path.constData(), name.constData(), value, sizeof value);
        attributes.insert(name, size < 0 ? QByteArray("<unreadable>") : QByteArray(value, size));
    }
    return attributes;
}

// State shared by every level of the recursion. skipped and differences refer to the caller's
// objects.
struct Comparison {
    const QSet<QByteArray>& skipped;
    bool sharedFiles;
    QStringList& differences;
    // Which file of To each file of From was found copied as, and back: the names of one file
    // must stay the names of one file.
    QHash<ino_t, ino_t> copyOf;
    QHash<ino_t, ino_t> originalOf;
};

// The first time both inodes are unseen, they are paired; after that, each must map to the other.
// Example: if From inode 10 was paired with To inode 20, a second name of 10 must again be 20, and
// inode 11 meeting 20 fails.
bool SameLinks(Comparison& With, const struct stat& From, const struct stat& To) {
    const auto copy = With.copyOf.constFind(From.st_ino);
    const auto original = With.originalOf.constFind(To.st_ino);
    if (copy == With.copyOf.cend() && original == With.originalOf.cend()) {
        With.copyOf.insert(From.st_ino, To.st_ino);
        With.originalOf.insert(To.st_ino, From.st_ino);
        return true;
    }
    return copy != With.copyOf.cend() && *copy == To.st_ino && original != With.originalOf.cend() &&
           *original == From.st_ino;
}

void CompareTrees(const QByteArray& From, const QByteArray& To, const QByteArray& Relative,
                  Comparison& With) {
    const QSet<QByteArray>& Skipped = With.skipped;
    QStringList& Differences = With.differences;
    const auto differ = [&](const char* what) {
        Differences << QString::fromUtf8(Relative) + QStringLiteral(": ") + QLatin1String(what);
    };
    struct stat from {};
    struct stat to {};
    // If either side is missing or its type differs, the later checks cannot apply, so the item
    // gets one entry and stops.
    if (lstat(From.constData(), &from) != 0 || lstat(To.constData(), &to) != 0)
        return differ("missing");
    if ((from.st_mode & S_IFMT) != (to.st_mode & S_IFMT))
        return differ("type");
    if (from.st_mtim.tv_sec != to.st_mtim.tv_sec || from.st_mtim.tv_nsec != to.st_mtim.tv_nsec)
        differ("modification time");
    if (from.st_uid != to.st_uid || from.st_gid != to.st_gid)
        differ("owner");
    // Files shared with other trees have more names than their originals, outside this tree.
    if (from.st_nlink != to.st_nlink && !(With.sharedFiles && S_ISREG(from.st_mode)))
        differ("link count");
    if (S_ISREG(from.st_mode) && !SameLinks(With, from, to))
        differ("hard links");
    if (Attributes(From) != Attributes(To))
        differ("extended attributes");
    // Links return before the mode check, so their mode is never compared.
    if (S_ISLNK(from.st_mode)) {
        if (LinkTarget(From) != LinkTarget(To))
            differ("link target");
        return;
    }
    // 07777 keeps the permission bits and setuid, setgid and sticky, and drops the type bits.
    if ((from.st_mode & 07777) != (to.st_mode & 07777))
        differ("mode");
    if (S_ISREG(from.st_mode) && ReadAll(From) != ReadAll(To))
        differ("content");
    if (!S_ISDIR(from.st_mode))
        return;
    QSet<QByteArray> names = FolderNames(From);
    const auto skipped = [&](const QByteArray& Name) {
        // Skip entries are paths relative to the root, such as "a/b".
        return Skipped.contains(Relative.isEmpty() ? Name : Relative + '/' + Name);
    };
    QSet<QByteArray> copies = FolderNames(To);
    names.removeIf(skipped);
    copies.removeIf(skipped);
    if (names != copies)
        differ("different entries");
    // Only From's names are visited. A name missing in To is reported as "missing" by the
    // recursive call, while extra names in To appear only as "different entries".
    for (const QByteArray& name : names) {
        const QByteArray child = Relative.isEmpty() ? name : Relative + '/' + name;
        CompareTrees(From + '/' + name, To + '/' + name, child, With);
    }
}

} // namespace

QSet<QByteArray> FolderNames(const QByteArray& Folder) {
    QSet<QByteArray> names;
    const std::unique_ptr<DIR, DirCloser> dir(opendir(Folder.constData()));
    // Two unreadable folders both yield this one-entry set and so compare equal.
    if (!dir)
        return {"<unreadable>"};
    while (const dirent* entry = readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.insert(name);
    }
    return names;
}

QStringList TreeDifferences(const QString& From, const QString& To, const QSet<QByteArray>& Skipped,
                            bool SharedFiles) {
    QStringList differences;
    Comparison with{Skipped, SharedFiles, differences, {}, {}};
    // The root's relative path is empty, so children are named without a leading slash.
    CompareTrees(QFile::encodeName(From), QFile::encodeName(To), {}, with);
    return differences;
}
