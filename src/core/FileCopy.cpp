#include "FileCopy.h"

#include "FileMetadata.h"
#include "UniqueFd.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <system_error>
#include <unistd.h>

namespace {

// Large enough that the calls cost nothing next to the data, small enough that progress moves
// and a cancel is seen several times a second even on a slow disk.
constexpr qint64 CopyRangeChunk = qint64(8) << 20;
constexpr qint64 BufferSize = qint64(1) << 20;

QString Reason(const char* What, int Error) {
    return QLatin1String(What) + QLatin1String(": ") + SystemErrorText(Error);
}

QString SizeChanged(qint64 Expected, qint64 Found) {
    return QStringLiteral("The file changed size while it was copied (%1 bytes expected, %2 found)")
        .arg(Expected)
        .arg(Found);
}

QString NotRegular(mode_t Mode) {
    return QStringLiteral("Not a regular file (%1)").arg(FileTypeName(Mode));
}

// One buffer per thread for the read/write path, made only when a copy first needs it: a tree of
// thousands of files must not allocate and fault in a megabyte for each one.
char* CopyBuffer() {
    thread_local std::unique_ptr<char[]> Buffer;
    if (!Buffer)
        Buffer = std::make_unique<char[]>(BufferSize);
    return Buffer.get();
}

// Copies bytes [Offset, End) of In to the same offsets of Out by reads and writes, advancing
// Offset; stops early at the end of In.
QString CopyByReadWrite(int In, int Out, qint64& Offset, qint64 End,
                        const BlockObserver& Observer) {
    char* buffer = CopyBuffer();
    while (Offset < End) {
        const ssize_t got = pread(In, buffer, size_t(std::min(BufferSize, End - Offset)), Offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Reason("Read error", errno);
        }
        if (got == 0)
            break;
        ssize_t written = 0;
        while (written < got) {
            const ssize_t put =
                pwrite(Out, buffer + written, size_t(got - written), Offset + written);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return Reason("Write error", errno);
            }
            // A zero-byte write of a non-empty block would loop for ever; the device is full in
            // all but name.
            if (put == 0)
                return Reason("Write error", ENOSPC);
            written += put;
        }
        Offset += got;
        if (Observer)
            Observer(got);
    }
    return {};
}

// Copies bytes [Offset, End) of In to the same offsets of Out, advancing Offset; stops early at
// the end of In. In-kernel while InKernel holds; once the kernel declines, InKernel turns false
// and this and later ranges go by reads and writes.
QString CopyRange(int In, int Out, qint64& Offset, qint64 End, bool& InKernel,
                  const BlockObserver& Observer) {
    while (InKernel && Offset < End) {
        loff_t inOffset = Offset;
        loff_t outOffset = Offset;
        const ssize_t moved = copy_file_range(In, &inOffset, Out, &outOffset,
                                              size_t(std::min(CopyRangeChunk, End - Offset)), 0);
        if (moved > 0) {
            Offset += moved;
            if (Observer)
                Observer(moved);
        } else if (moved == 0)
            return {};
        else if (errno == EINTR)
            continue;
        else if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)
            return Reason("Write error", errno);
        else
            // Besides EXDEV/ENOSYS/EOPNOTSUPP/EINVAL (no in-kernel copy between these two
            // files), any other error goes to the plain path too: it either works there or fails
            // with a reason that tells reading from writing. Offset moved only by what was
            // copied, so it carries on from there.
            InKernel = false;
    }
    return InKernel ? QString() : CopyByReadWrite(In, Out, Offset, End, Observer);
}

// Copies only the data extents of a file with holes and leaves the holes as holes, as cp does:
// the backup takes no more room than the original, and zeros are not pushed through by the
// gigabyte. Reached tells how far the source really went.
QString CopySparse(int In, int Out, qint64 Size, qint64& Reached, const BlockObserver& Observer) {
    bool inKernel = true;
    qint64 offset = 0;
    while (offset < Size) {
        off_t data = lseek(In, offset, SEEK_DATA);
        off_t hole = Size;
        if (data < 0 && errno == ENXIO)
            break; // a hole up to the end
        if (data < 0) {
            data = offset; // no extent map here: the rest is copied as it stands
        } else {
            hole = lseek(In, data, SEEK_HOLE);
            if (hole < 0 || hole > Size)
                hole = Size;
        }
        if (data >= Size)
            break;
        qint64 reached = data;
        const QString failure = CopyRange(In, Out, reached, hole, inKernel, Observer);
        if (!failure.isEmpty())
            return failure;
        if (reached < hole) {
            Reached = reached;
            return {};
        }
        offset = hole;
    }
    if (ftruncate(Out, Size) != 0)
        return Reason("Write error", errno);
    // A shrunk file shows up as a hole up to the old end: only its size tells.
    struct stat now {};
    if (fstat(In, &now) != 0)
        return Reason("Read error", errno);
    Reached = std::min<qint64>(now.st_size, Size);
    return {};
}

// Copies the contents of In to the empty file Out: reflink first (instant, and shares blocks on
// btrfs/XFS), then in-kernel copy, then plain reads and writes; files with holes keep them.
QString CopyData(int In, int Out, const struct stat& SourceStat, const BlockObserver& Observer) {
    const qint64 size = SourceStat.st_size;
    qint64 done = 0;
    if (size > 0 && ioctl(Out, FICLONE, In) == 0) {
        struct stat copied {};
        if (fstat(Out, &copied) != 0)
            return Reason("Cannot check the copy", errno);
        done = copied.st_size;
        if (Observer)
            Observer(done);
    } else if (qint64(SourceStat.st_blocks) * 512 < size) {
        const QString failure = CopySparse(In, Out, size, done, Observer);
        if (!failure.isEmpty())
            return failure;
    } else {
        bool inKernel = true;
        const QString failure = CopyRange(In, Out, done, size, inKernel, Observer);
        if (!failure.isEmpty())
            return failure;
    }
    if (done != size)
        return SizeChanged(size, done);
    // One byte past the expected end tells a file that grew while it was copied.
    char probe = 0;
    ssize_t beyond;
    do
        beyond = pread(In, &probe, 1, size);
    while (beyond < 0 && errno == EINTR);
    if (beyond < 0)
        return Reason("Read error", errno);
    if (beyond > 0)
        return SizeChanged(size, size + 1);
    return {};
}

bool FileSystemKeepsNoModes(int Error) {
    // FAT and exFAT sticks refuse a mode they cannot store; the copy is still whole there.
    return Error == EPERM || Error == EOPNOTSUPP;
}

// Data, mode bits and times into the freshly created Out, then closes it: a close error counts,
// since some network file systems report a failed write only there. With NotKept, owner and
// extended attributes too, before the mode (a change of owner clears the set-id bits and file
// capabilities).
QString FillCopy(int In, const struct stat& SourceStat, UniqueFd& Out, QStringList* NotKept,
                 const BlockObserver& Observer) {
    QString failure = CopyData(In, Out.get(), SourceStat, Observer);
    if (failure.isEmpty() && NotKept != nullptr)
        *NotKept << KeepOwner(Out.get(), SourceStat) << CopyExtendedAttributes(In, Out.get());
    if (failure.isEmpty() && fchmod(Out.get(), SourceStat.st_mode & 07777) != 0 &&
        !FileSystemKeepsNoModes(errno))
        failure = Reason("Cannot set the file mode", errno);
    if (failure.isEmpty()) {
        const struct timespec times[2] = {SourceStat.st_atim, SourceStat.st_mtim};
        if (futimens(Out.get(), times) != 0)
            failure = Reason("Cannot set the modification time", errno);
    }
    const int closeError = Out.close();
    if (failure.isEmpty() && closeError != 0)
        failure = Reason("Write error", closeError);
    return failure;
}

QByteArray TempName() {
    return ".pelliwick-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
           ".tmp";
}

} // namespace

QString SystemErrorText(int Error) {
    return QString::fromStdString(std::generic_category().message(Error));
}

QString OpenRegularFileAt(int Folder, const char* Name, bool FollowLink, UniqueFd& File,
                          struct stat& Status) {
    File = UniqueFd(
        openat(Folder, Name,
               O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (FollowLink ? 0 : O_NOFOLLOW)));
    if (!File.valid())
        return Reason("Cannot open the file for reading", errno);
    if (fstat(File.get(), &Status) != 0)
        return Reason("Read error", errno);
    if (!S_ISREG(Status.st_mode))
        return NotRegular(Status.st_mode);
    // O_NONBLOCK is the only status flag set at open that F_SETFL can change, so 0 clears just
    // that one without asking for the flags first.
    if (fcntl(File.get(), F_SETFL, 0) != 0)
        return Reason("Cannot open the file for reading", errno);
    return {};
}

QString FileTypeName(mode_t Mode) {
    switch (Mode & S_IFMT) {
    case S_IFREG:
        return QStringLiteral("regular file");
    case S_IFDIR:
        return QStringLiteral("folder");
    case S_IFLNK:
        return QStringLiteral("symbolic link");
    case S_IFIFO:
        return QStringLiteral("FIFO");
    case S_IFSOCK:
        return QStringLiteral("socket");
    case S_IFCHR:
        return QStringLiteral("character device");
    case S_IFBLK:
        return QStringLiteral("block device");
    default:
        return QStringLiteral("unknown type");
    }
}

QString CopyOpenFileInto(int SourceFd, const struct stat& SourceStat, int DestFolderFd,
                         const char* DestName, QStringList* NotKept,
                         const BlockObserver& Observer) {
    // Private until the source's own mode is set at the end.
    UniqueFd out(
        openat(DestFolderFd, DestName, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600));
    if (!out.valid())
        return Reason("Cannot create the copy", errno);
    const QString failure = FillCopy(SourceFd, SourceStat, out, NotKept, Observer);
    if (!failure.isEmpty())
        unlinkat(DestFolderFd, DestName, 0);
    return failure;
}

QString CopyRegularFile(const QString& Source, const QString& Dest, bool Overwrite) {
    // The stat comes first, so that a FIFO or a device is never opened at all.
    const QByteArray source = QFile::encodeName(Source);
    struct stat sourceStat {};
    if (stat(source.constData(), &sourceStat) != 0)
        return Reason("Cannot open the file for reading", errno);
    if (!S_ISREG(sourceStat.st_mode))
        return NotRegular(sourceStat.st_mode);
    UniqueFd in;
    QString failure = OpenRegularFileAt(AT_FDCWD, source.constData(), true, in, sourceStat);
    if (!failure.isEmpty())
        return failure;

    const QByteArray dest = QFile::encodeName(Dest);
    const qsizetype slash = dest.lastIndexOf('/');
    const QByteArray folder = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : dest.left(slash);
    const QByteArray name = dest.mid(slash + 1);
    if (name.isEmpty())
        return Reason("Cannot create the copy", dest.isEmpty() ? ENOENT : EISDIR);
    const UniqueFd destFolder(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!destFolder.valid())
        return Reason("Cannot create the copy", errno);

    if (!Overwrite)
        return CopyOpenFileInto(in.get(), sourceStat, destFolder.get(), name.constData());

    QByteArray temp;
    UniqueFd out;
    for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt) {
        temp = TempName();
        out = UniqueFd(openat(destFolder.get(), temp.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600));
        if (!out.valid() && errno != EEXIST)
            break;
    }
    if (!out.valid())
        return Reason("Cannot create the copy", errno);
    failure = FillCopy(in.get(), sourceStat, out, nullptr, {});
    if (failure.isEmpty() &&
        renameat(destFolder.get(), temp.constData(), destFolder.get(), name.constData()) != 0)
        failure = Reason("Cannot replace the destination", errno);
    if (!failure.isEmpty())
        unlinkat(destFolder.get(), temp.constData(), 0);
    return failure;
}
