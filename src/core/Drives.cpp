/*
 * Answers questions about the storage under a path by parsing /proc/self/mountinfo text into Mount
 * records and picking the mount whose point is the longest whole-component prefix of the path. A
 * path that does not exist yet is first walked up to its nearest existing, link-resolved ancestor,
 * so the mount it would land on is judged. Functions either take the mountinfo text as a parameter
 * or read the table afresh on each call; no table is kept between calls. Remote and pseudo file
 * systems are told apart by fixed sets of type names, while statvfs and statfs supply free space,
 * readiness and the magic-number fallback.
 */
#include "Drives.h"

#include "ERangeError.h"
#include "PathText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>

#include <linux/magic.h>
#include <optional>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace {

// One parsed mountinfo line: point and source are unescaped, fsType is read as UTF-8, and device
// keeps the raw text of the third field.
struct Mount {
    QString point;
    QString fsType;
    QString source;
    // "major:minor" of the mounted file system's device.
    QByteArray device;
};

// The kernel writes space, tab, newline and backslash in mount points as \ooo octal escapes.
QString unescapeMountPoint(const QByteArray& field) {
    // An escape only shortens the text, so the output never needs more room than the field.
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](qsizetype at) {
            return at < field.size() && field[at] >= '0' && field[at] <= '7';
        };
        // All three following characters must be octal digits, else the backslash is copied as it
        // is; "\040" gives (0<<6)|(4<<3)|0 = 32, a space.
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            bytes.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                              (field[i + 3] - '0')));
            // Skips the three digits; the loop's ++i then passes the last one.
            i += 3;
        } else {
            bytes.append(field[i]);
        }
    }
    // The raw bytes become text through the local file-name encoding, as QFile does for paths.
    return QFile::decodeName(bytes);
}

// Line layout: id parent major:minor root mount-point options [optional fields...] - type source
// super-options.
std::optional<Mount> parseLine(const QByteArray& line) {
    // Splitting on single spaces keeps field positions, since the kernel escapes any space inside
    // a mount point.
    const QList<QByteArray> fields = line.split(' ');
    constexpr qsizetype deviceField = 2;
    constexpr qsizetype mountPointField = 4;
    constexpr qsizetype firstOptionalField = 6;
    // The optional fields vary in number, so type and source are found after the first lone "-" at
    // or past field 6. The loop needs at least eight fields, so fields 2 and 4 always exist; a
    // line without "-", such as the empty one after the last newline, gives nothing.
    for (qsizetype i = firstOptionalField; i + 1 < fields.size(); ++i)
        if (fields[i] == "-")
            return Mount{unescapeMountPoint(fields[mountPointField]),
                         QString::fromUtf8(fields[i + 1]),
                         i + 2 < fields.size() ? unescapeMountPoint(fields[i + 2]) : QString(),
                         fields[deviceField]};
    return std::nullopt;
}

// Whole-component prefix test: /home holds /home and /home/a but not /homer. The root is taken
// separately, since "/" plus "/" would prefix no path.
bool holds(const QString& mountPoint, const QString& path) {
    if (mountPoint == QStringLiteral("/"))
        return true;
    return path == mountPoint || path.startsWith(mountPoint + u'/');
}

// A relative path gets no mount. With / and /home both listed, /home/a/b is held by both and
// /home, the longer, wins.
std::optional<Mount> mountHolding(const QByteArray& mountInfo, const QString& absolutePath) {
    if (!absolutePath.startsWith(u'/'))
        return std::nullopt;
    // Cleaning is purely textual: /home//x/../y is matched as /home/y, and links are not followed
    // here.
    const QString path = QDir::cleanPath(absolutePath);
    std::optional<Mount> best;
    for (const QByteArray& line : mountInfo.split('\n')) {
        const std::optional<Mount> mount = parseLine(line);
        if (mount && holds(mount->point, path) &&
            (!best || mount->point.size() >= best->point.size()))
            best = mount;
    }
    return best;
}

// Empty text when the file cannot be opened; DriveTypeOf then answers dtUnknown, DiskInDrive
// queries the path itself, and the mount lookups find nothing.
QByteArray readMountInfo() {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A proc file reports no size, so it is read to its end rather than by its length.
    return file.readAll();
}

// The path with links resolved, or else its nearest existing ancestor: a folder that is still to
// be created lives on the mount of the folder it will be created in.
QString existingPathHolding(const QString& absolutePath) {
    QString path = QDir::cleanPath(absolutePath);
    for (;;) {
        // canonicalFilePath is empty for a path that does not exist, so the loop climbs one
        // component at a time: /mnt/new/a, then /mnt/new, then /mnt.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
        const QString parent = QFileInfo(path).path();
        // At the root the parent is the path itself; getting there with nothing existing ends the
        // walk with empty text.
        if (parent == path)
            return {};
        path = parent;
    }
}

// The pseudo file systems by the magic number statfs gives, for a device the mount table does
// not list. devtmpfs shares tmpfs's number, so it is not among them.
QString pseudoFileSystemByMagic(__fsword_t magic) {
    // Kernel-internal numbers that linux/magic.h does not export.
    constexpr __fsword_t configfsMagic = 0x62656570;
    constexpr __fsword_t fuseControlMagic = 0x65735543;
    constexpr __fsword_t mqueueMagic = 0x19800202;
    static const QHash<__fsword_t, QString> pseudo{
        {PROC_SUPER_MAGIC, QStringLiteral("proc")},
        {SYSFS_MAGIC, QStringLiteral("sysfs")},
        {DEVPTS_SUPER_MAGIC, QStringLiteral("devpts")},
        {CGROUP_SUPER_MAGIC, QStringLiteral("cgroup")},
        {CGROUP2_SUPER_MAGIC, QStringLiteral("cgroup2")},
        {DEBUGFS_MAGIC, QStringLiteral("debugfs")},
        {TRACEFS_MAGIC, QStringLiteral("tracefs")},
        {SECURITYFS_MAGIC, QStringLiteral("securityfs")},
        {PSTOREFS_MAGIC, QStringLiteral("pstore")},
        {BPF_FS_MAGIC, QStringLiteral("bpf")},
        {configfsMagic, QStringLiteral("configfs")},
        {fuseControlMagic, QStringLiteral("fusectl")},
        {mqueueMagic, QStringLiteral("mqueue")},
        {HUGETLBFS_MAGIC, QStringLiteral("hugetlbfs")},
        {AUTOFS_SUPER_MAGIC, QStringLiteral("autofs")},
        {BINFMTFS_MAGIC, QStringLiteral("binfmt_misc")},
        {EFIVARFS_MAGIC, QStringLiteral("efivarfs")},
        {SELINUX_MAGIC, QStringLiteral("selinuxfs")},
        {SMACK_MAGIC, QStringLiteral("smackfs")},
        {NSFS_MAGIC, QStringLiteral("nsfs")},
        {XENFS_SUPER_MAGIC, QStringLiteral("xenfs")},
        {RDTGROUP_SUPER_MAGIC, QStringLiteral("resctrl")},
        {BINDERFS_SUPER_MAGIC, QStringLiteral("binder")},
    };
    // A magic number missing from the table gives an empty text.
    return pseudo.value(magic);
}

// Success of the call alone counts; the figures it fills in are not used.
bool answersSizeQuery(const QString& path) {
    struct statvfs info {};
    return ::statvfs(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

QString MountPointOf(const QByteArray& MountInfo, const QString& AbsolutePath) {
    // Each call parses the whole table again.
    const std::optional<Mount> mount = mountHolding(MountInfo, AbsolutePath);
    return mount ? mount->point : QString();
}

QString FileSystemTypeOf(const QByteArray& MountInfo, const QString& AbsolutePath) {
    const std::optional<Mount> mount = mountHolding(MountInfo, AbsolutePath);
    return mount ? mount->fsType : QString();
}

QString DeviceHolding(const QString& AbsolutePath) {
    const QString existing = existingPathHolding(AbsolutePath);
    const std::optional<Mount> mount =
        existing.isEmpty() ? std::nullopt : mountHolding(readMountInfo(), existing);
    if (!mount)
        return {};
    // A line without a source field shows its file system type in the device's place.
    const QString device = mount->source.isEmpty() ? mount->fsType : mount->source;
    return device + QStringLiteral(" (mounted on ") + mount->point + u')';
}

qint64 FreeSpaceFor(const QString& AbsolutePath) {
    const QString existing = existingPathHolding(AbsolutePath);
    struct statvfs info {};
    if (existing.isEmpty() || ::statvfs(QFile::encodeName(existing).constData(), &info) != 0)
        return -1;
    // f_bavail counts blocks free to unprivileged users in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000 bytes.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

bool IsRemoteFileSystem(const QString& FsType) {
    static const QSet<QString> remote{
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),     QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),    QStringLiteral("ncpfs"),
        QStringLiteral("9p"),         QStringLiteral("afs"),      QStringLiteral("ceph"),
        QStringLiteral("ceph-fuse"),  QStringLiteral("coda"),     QStringLiteral("lustre"),
        QStringLiteral("orangefs"),   QStringLiteral("gpfs"),     QStringLiteral("beegfs"),
        QStringLiteral("glusterfs"),  QStringLiteral("davfs"),    QStringLiteral("sshfs"),
        QStringLiteral("rclone"),     QStringLiteral("s3fs"),     QStringLiteral("gcsfuse"),
        QStringLiteral("curlftpfs"),  QStringLiteral("smbnetfs"), QStringLiteral("juicefs"),
        QStringLiteral("gvfsd-fuse"),
    };
    QString type = FsType.toLower();
    // FUSE mounts are listed as fuse.<name>; dropping the five-character prefix lets "FUSE.SSHFS"
    // match "sshfs" after lower-casing.
    if (type.startsWith(QStringLiteral("fuse.")))
        type.remove(0, 5);
    return remote.contains(type);
}

bool IsPseudoFileSystem(const QString& FsType) {
    static const QSet<QString> pseudo{
        QStringLiteral("proc"),       QStringLiteral("sysfs"),       QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"),     QStringLiteral("cgroup"),      QStringLiteral("cgroup2"),
        QStringLiteral("debugfs"),    QStringLiteral("tracefs"),     QStringLiteral("securityfs"),
        QStringLiteral("pstore"),     QStringLiteral("bpf"),         QStringLiteral("configfs"),
        QStringLiteral("fusectl"),    QStringLiteral("mqueue"),      QStringLiteral("hugetlbfs"),
        QStringLiteral("autofs"),     QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"),
        QStringLiteral("selinuxfs"),  QStringLiteral("smackfs"),     QStringLiteral("nsfs"),
        QStringLiteral("rpc_pipefs"), QStringLiteral("nfsd"),        QStringLiteral("xenfs"),
        QStringLiteral("resctrl"),    QStringLiteral("binder"),      QStringLiteral("usbfs"),
        QStringLiteral("spufs"),      QStringLiteral("openpromfs"),
    };
    // Only lower-cased here; unlike the remote test, no fuse. prefix is removed.
    return pseudo.contains(FsType.toLower());
}

QString FileSystemTypeOfDevice(const QByteArray& MountInfo, quint64 Device) {
    // Written as the third mountinfo field is, major and minor joined by a colon: major 8 and
    // minor 1 give "8:1". The first line listing that device gives the answer.
    const QByteArray device =
        QByteArray::number(major(Device)) + ':' + QByteArray::number(minor(Device));
    for (const QByteArray& line : MountInfo.split('\n'))
        if (const std::optional<Mount> mount = parseLine(line); mount && mount->device == device)
            return mount->fsType;
    return {};
}

QString PseudoFileSystemOf(int Folder) {
    struct stat status {};
    // A folder that cannot be examined counts as not pseudo.
    if (fstat(Folder, &status) != 0)
        return {};
    // A device found in the table decides alone: a listed type outside the pseudo set returns
    // empty without any magic-number check.
    if (const QString type = FileSystemTypeOfDevice(readMountInfo(), quint64(status.st_dev));
        !type.isEmpty())
        return IsPseudoFileSystem(type) ? type : QString();
    struct statfs info {};
    // Only a device the table does not list reaches the magic-number lookup.
    return fstatfs(Folder, &info) == 0 ? pseudoFileSystemByMagic(info.f_type) : QString();
}

int DriveTypeOf(const QString& Path) {
    const QString path = WithTrailingDelimiter(Path);
    // Both checks are made on the delimited text.
    if (path.isEmpty() || QDir::isRelativePath(path))
        return dtNoRootDir;
    const QByteArray mountInfo = readMountInfo();
    if (mountInfo.isEmpty())
        return dtUnknown;
    // Decided on the text first: a network mount that hangs must not hang the caller.
    const QString lexicalType = FileSystemTypeOf(mountInfo, path);
    // No listed mount holds the path as written.
    if (lexicalType.isEmpty())
        return dtNoRootDir;
    if (IsRemoteFileSystem(lexicalType))
        return dtRemote;
    // Only from here on is the file system touched, to follow links and climb to an existing
    // ancestor.
    const QString canonical = existingPathHolding(path);
    if (canonical.isEmpty())
        return dtNoRootDir;
    // A link may lead from a local folder onto a network mount.
    const QString type = FileSystemTypeOf(mountInfo, canonical);
    // The resolved path may leave every listed mount.
    if (type.isEmpty())
        return dtNoRootDir;
    return IsRemoteFileSystem(type) ? dtRemote : dtFixed;
}

quint8 DriveLetterToNumber(QChar Letter) {
    char16_t code = Letter.unicode();
    if (code >= u'a' && code <= u'z')
        code = char16_t(code - (u'a' - u'A'));
    // Lower case is moved to upper by subtracting 32; then "@" gives 0, "C" gives 3, and U+013F
    // gives 319 - 64 = 255, the largest quint8.
    if (code < u'@' || code > 0x13F)
        throw ERangeError(QStringLiteral("Range check error: drive letter ") + Letter);
    return quint8(code - u'@');
}

bool DiskInDrive(const QString& Path) {
    if (Path.isEmpty() || QDir::isRelativePath(Path))
        return false;
    const QString canonical = existingPathHolding(Path);
    // A path with no existing ancestor is cleaned and used as written.
    const QString path = canonical.isEmpty() ? QDir::cleanPath(Path) : canonical;
    const QByteArray mountInfo = readMountInfo();
    if (mountInfo.isEmpty())
        return answersSizeQuery(path);
    const QString mountPoint = MountPointOf(mountInfo, path);
    // The query goes to the mount point, so a folder not yet made still gets the answer of the
    // mount it would be made on.
    return !mountPoint.isEmpty() && answersSizeQuery(mountPoint);
}

bool DiskInDrive(int DriveNumber) {
    // Every number other than 0 is false without any query.
    return DriveNumber == 0 && DiskInDrive(QDir::currentPath());
}

bool DriveIsReady(const QString& Path) {
    switch (DriveTypeOf(Path)) {
    case dtUnknown:
    case dtNoRootDir:
        return false;
    case dtRemote:
        // A remote mount is taken as ready without a query, so a hung network mount is never
        // touched here.
        return true;
    default:
        return DiskInDrive(Path);
    }
}
