#include "FileCopy.h"

#include "UniqueFd.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Large enough that the calls cost nothing next to the data, small enough that progress moves
// and a cancel is seen several times a second even on a slow disk.
constexpr qint64 CopyRangeChunk = qint64(8) << 20;
constexpr qint64 BufferSize = qint64(4) << 20;
// How far a copy may run ahead of the device's write-back (FileCopyHooks::writeBack): enough to
// keep the device's queue full, little enough that a flush at the end is short even on a slow disk.
constexpr qint64 WriteBackWindow = qint64(16) << 20;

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

// Reason("Write error", Error) after telling the hooks, or nothing for Error 0.
QString WriteFailure(const FileCopyHooks& Hooks, int Error) {
    if (Error == 0)
        return {};
    if (Hooks.onWriteError)
        Hooks.onWriteError(Error);
    return Reason("Write error", Error);
}

// The buffers of the read/write path, a few per thread in turn, so that a hook may still read one
// while the next is filled (FileCopyHooks::DataBuffers). Made only when a copy first needs them: a
// tree of thousands of files must not allocate and fault in megabytes for each one.
char* CopyBuffer() {
    thread_local std::unique_ptr<char[]> Buffers[FileCopyHooks::DataBuffers];
    thread_local int next = 0;
    std::unique_ptr<char[]>& buffer = Buffers[next];
    next = (next + 1) % FileCopyHooks::DataBuffers;
    if (!buffer)
        buffer = std::make_unique_for_overwrite<char[]>(BufferSize);
    return buffer.get();
}

// A pipe of this thread's own for spliced copies: the data of a file goes from the source's cache
// into the pipe by reference and from there into the copy, which the kernel copies once, without
// the file system (which could let the copy share the source's blocks) taking part.
class SplicePipe {
public:
    static SplicePipe& OfThisThread() {
        thread_local SplicePipe Pipe;
        return Pipe;
    }

    // False when no pipe could be made. A pipe that still holds data, left so by a copy that
    // stopped part-way, is replaced: what it holds belongs to no other file.
    bool open() {
        int held = 0;
        if (FIn.valid() && ioctl(FOut.get(), FIONREAD, &held) == 0 && held == 0)
            return true;
        FIn = UniqueFd();
        FOut = UniqueFd();
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        FOut = UniqueFd(ends[0]);
        FIn = UniqueFd(ends[1]);
        // Fewer calls per file; where the system allows no more, the default 64 KiB still works.
        fcntl(FIn.get(), F_SETPIPE_SZ, int(Bytes));
        FBytes = fcntl(FIn.get(), F_GETPIPE_SZ);
        if (FBytes <= 0)
            FBytes = 65536;
        return true;
    }

    int in() const { return FIn.get(); }
    int out() const { return FOut.get(); }
    qint64 bytes() const { return FBytes; }

private:
    static constexpr qint64 Bytes = qint64(1) << 20;
    UniqueFd FIn;
    UniqueFd FOut;
    qint64 FBytes = 0;
};

// Starts the write-back of a copy chunk by chunk as it grows, and waits for what lies more than
// WriteBackWindow behind: the copy cannot run ahead of the device by more than that, while the
// device always has the chunks in between to work on. With Drop (nothing reads the copy back),
// what the device holds leaves the cache at once.
class WriteBack {
public:
    WriteBack(int Out, bool On, bool Drop) : FOut(Out), FOn(On), FDrop(Drop) {}

    // The copy now reaches End; returns 0 or the error of the write-back.
    int written(qint64 End) {
        if (!FOn || End - FStarted < CopyRangeChunk)
            return 0;
        if (sync_file_range(FOut, FStarted, End - FStarted, SYNC_FILE_RANGE_WRITE) != 0)
            return errno;
        FStarted = End;
        const qint64 waitUpTo = FStarted - WriteBackWindow;
        if (waitUpTo > FWaited &&
            sync_file_range(FOut, FWaited, waitUpTo - FWaited,
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                SYNC_FILE_RANGE_WAIT_AFTER) != 0)
            return errno;
        if (FDrop && waitUpTo > FWaited)
            posix_fadvise(FOut, FWaited, waitUpTo - FWaited, POSIX_FADV_DONTNEED);
        FWaited = qMax(FWaited, waitUpTo);
        return 0;
    }

    // Starts the write-back of the rest of a file that was paced; a small one is left to the
    // system, which writes many of them far better in one go.
    int finished() {
        if (FOn && FStarted > 0 && sync_file_range(FOut, FStarted, 0, SYNC_FILE_RANGE_WRITE) != 0)
            return errno;
        return 0;
    }

private:
    const int FOut;
    const bool FOn;
    const bool FDrop;
    qint64 FWaited = 0;
    qint64 FStarted = 0;
};

// The copy of one file's data from In into the empty file Out.
class DataCopy {
public:
    DataCopy(int In, int Out, const FileCopyHooks& Hooks)
        : FIn(In), FOut(Out), FHooks(Hooks), FWriteBack(Out, Hooks.writeBack, !Hooks.onCopiedUpTo),
          FRoute(Hooks.ownBlocks ? Route::Splice : Route::CopyRange) {}

    // Copies the contents: reflink first (instant, and shares blocks on btrfs/XFS), then in-kernel
    // copy; with FileCopyHooks::ownBlocks, through a pipe instead of both; plain reads and writes
    // where the kernel declines. Files with holes keep them.
    // From > 0: the first From bytes are in Out already, only the rest is copied.
    QString run(const struct stat& SourceStat, qint64 From = 0) {
        const qint64 size = SourceStat.st_size;
        qint64 done = From;
        QString failure;
        if (From > 0)
            failure = range(done, size);
        else if (size > 0 && !FHooks.ownBlocks && clone())
            failure = cloned(done);
        else if (qint64(SourceStat.st_blocks) * 512 < size)
            failure = sparse(size, done);
        else
            failure = range(done, size);
        if (failure.isEmpty())
            failure = writeFailure(FWriteBack.finished());
        if (!failure.isEmpty())
            return failure;
        if (done != size)
            return SizeChanged(size, done);
        // A hole at the end is in the copy only now.
        copiedUpTo(done);
        // One byte past the expected end tells a file that grew while it was copied.
        char probe = 0;
        ssize_t beyond;
        do
            beyond = pread(FIn, &probe, 1, size);
        while (beyond < 0 && errno == EINTR);
        if (beyond < 0)
            return Reason("Read error", errno);
        if (beyond > 0)
            return SizeChanged(size, size + 1);
        return {};
    }

    QString writeFailure(int Error) const { return WriteFailure(FHooks, Error); }

private:
    bool clone() const {
        if (FHooks.cannotClone && FHooks.cannotClone->load(std::memory_order_relaxed))
            return false;
        if (ioctl(FOut, FICLONE, FIn) == 0)
            return true;
        if (FHooks.cannotClone && (errno == EOPNOTSUPP || errno == EXDEV || errno == ENOTTY))
            FHooks.cannotClone->store(true, std::memory_order_relaxed);
        return false;
    }

    // A clone moves no data, so what the hooks see is read from the source once.
    QString cloned(qint64& Done) {
        struct stat copied {};
        if (fstat(FOut, &copied) != 0)
            return Reason("Cannot check the copy", errno);
        Done = copied.st_size;
        if (FHooks.onCopiedUpTo)
            copiedUpTo(Done);
        else if (FHooks.onData) {
            qint64 read = 0;
            if (const QString failure = ReadWholeFile(FIn, FHooks.onData, read); !failure.isEmpty())
                return failure;
            if (read != Done)
                return SizeChanged(Done, read);
        }
        if (FHooks.onBlock)
            FHooks.onBlock(Done);
        return {};
    }

    // Copies bytes [Offset, End) of In to the same offsets of Out by reads and writes, advancing
    // Offset; stops early at the end of In.
    QString readWrite(qint64& Offset, qint64 End) {
        while (Offset < End) {
            char* buffer = CopyBuffer();
            const ssize_t got =
                pread(FIn, buffer, size_t(std::min(BufferSize, End - Offset)), Offset);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return Reason("Read error", errno);
            }
            if (got == 0)
                break;
            if (FHooks.onData && !FHooks.onCopiedUpTo)
                FHooks.onData(buffer, got);
            ssize_t written = 0;
            while (written < got) {
                const ssize_t put =
                    pwrite(FOut, buffer + written, size_t(got - written), Offset + written);
                if (put < 0 && errno == EINTR)
                    continue;
                // A zero-byte write of a non-empty block would loop for ever; the device is
                // full in all but name.
                if (put <= 0)
                    return writeFailure(put < 0 ? errno : ENOSPC);
                written += put;
            }
            Offset += got;
            copiedUpTo(Offset);
            if (const QString failure = blockWritten(Offset, got); !failure.isEmpty())
                return failure;
        }
        return {};
    }

    void copiedUpTo(qint64 End) const {
        if (FHooks.onCopiedUpTo)
            FHooks.onCopiedUpTo(FOut, End);
    }

    // Hands bytes [Offset, Offset + Bytes) of the copy, just made in the kernel, to onData. They
    // are read back from Out while still in memory: the hook sees what the copy holds, and a read
    // costs far less than passing every byte through this process on its way in.
    QString showCopied(qint64 Offset, qint64 Bytes) {
        if (FHooks.onCopiedUpTo) {
            copiedUpTo(Offset + Bytes);
            return {};
        }
        if (!FHooks.onData)
            return {};
        for (const qint64 end = Offset + Bytes; Offset < end;) {
            char* buffer = CopyBuffer();
            const ssize_t got =
                pread(FOut, buffer, size_t(std::min(BufferSize, end - Offset)), Offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return Reason("Cannot read the copy back", got < 0 ? errno : EIO);
            FHooks.onData(buffer, got);
            Offset += got;
        }
        return {};
    }

    QString blockWritten(qint64 End, qint64 Bytes) {
        if (const QString failure = writeFailure(FWriteBack.written(End)); !failure.isEmpty())
            return failure;
        if (FHooks.onBlock)
            FHooks.onBlock(Bytes);
        return {};
    }

    // Copies bytes [Offset, End) of In to the same offsets of Out, advancing Offset; stops early
    // at the end of In. In the kernel while that works; once the kernel declines, this and later
    // ranges go by reads and writes.
    QString range(qint64& Offset, qint64 End) {
        QString failure;
        if (FRoute == Route::CopyRange)
            failure = copyRange(Offset, End);
        else if (FRoute == Route::Splice)
            failure = spliced(Offset, End);
        if (failure.isEmpty() && FRoute == Route::ReadWrite)
            failure = readWrite(Offset, End);
        return failure;
    }

    // The kernel declined: the rest of the file goes by reads and writes (range carries on).
    QString byReadsAndWrites() {
        FRoute = Route::ReadWrite;
        return {};
    }

    // Bytes more of the copy, from Offset on, are in Out: the hooks are told, Offset moves on.
    QString copied(qint64& Offset, qint64 Bytes) {
        if (const QString failure = showCopied(Offset, Bytes); !failure.isEmpty())
            return failure;
        Offset += Bytes;
        return blockWritten(Offset, Bytes);
    }

    QString copyRange(qint64& Offset, qint64 End) {
        while (Offset < End) {
            loff_t inOffset = Offset;
            loff_t outOffset = Offset;
            const ssize_t moved =
                copy_file_range(FIn, &inOffset, FOut, &outOffset,
                                size_t(std::min(CopyRangeChunk, End - Offset)), 0);
            if (moved > 0) {
                if (const QString failure = copied(Offset, moved); !failure.isEmpty())
                    return failure;
            } else if (moved == 0)
                return {};
            else if (errno == EINTR)
                continue;
            else if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)
                return writeFailure(errno);
            else
                // Besides EXDEV/ENOSYS/EOPNOTSUPP/EINVAL (no in-kernel copy between these two
                // files), any other error goes to the plain path too: it either works there or
                // fails with a reason that tells reading from writing. Offset moved only by what
                // was copied, so it carries on from there.
                return byReadsAndWrites();
        }
        return {};
    }

    // As copyRange, through this thread's SplicePipe.
    QString spliced(qint64& Offset, qint64 End) {
        SplicePipe& pipe = SplicePipe::OfThisThread();
        if (!pipe.open())
            return byReadsAndWrites();
        while (Offset < End) {
            loff_t inOffset = Offset;
            const ssize_t taken = splice(FIn, &inOffset, pipe.in(), nullptr,
                                         size_t(std::min(pipe.bytes(), End - Offset)), 0);
            if (taken == 0)
                return {};
            if (taken < 0 && errno == EINTR)
                continue;
            if (taken < 0) {
                // A file system that cannot splice its files still reads them.
                if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                    return Reason("Read error", errno);
                return byReadsAndWrites();
            }
            qint64 put = 0;
            const int error = splicedOut(pipe, Offset, taken, put);
            if (put > 0)
                if (const QString failure = copied(Offset, put); !failure.isEmpty())
                    return failure;
            if (error == EINVAL)
                return byReadsAndWrites();
            if (error != 0)
                return writeFailure(error);
        }
        return {};
    }

    // Empties Bytes of Pipe into Out at Offset; Put tells how many made it. 0 or the error.
    int splicedOut(const SplicePipe& Pipe, qint64 Offset, qint64 Bytes, qint64& Put) {
        while (Put < Bytes) {
            loff_t outOffset = Offset + Put;
            const ssize_t put =
                splice(Pipe.out(), nullptr, FOut, &outOffset, size_t(Bytes - Put), 0);
            if (put < 0 && errno == EINTR)
                continue;
            // As with a write, nothing written of a non-empty block means a full device.
            if (put <= 0)
                return put < 0 ? errno : ENOSPC;
            Put += put;
        }
        return 0;
    }

    // Hands the zeros of a hole to the hooks that see the data; the hole itself stays a hole.
    void hole(qint64 Bytes) {
        if (!FHooks.onData || FHooks.onCopiedUpTo)
            return;
        static const std::vector<char> Zeros(size_t(BufferSize), 0);
        for (; Bytes > 0; Bytes -= std::min(Bytes, BufferSize))
            FHooks.onData(Zeros.data(), std::min(Bytes, BufferSize));
    }

    // Copies only the data extents of a file with holes and leaves the holes as holes, as cp
    // does: the backup takes no more room than the original, and zeros are not pushed through by
    // the gigabyte. Reached tells how far the source really went.
    QString sparse(qint64 Size, qint64& Reached) {
        qint64 offset = 0;
        while (offset < Size) {
            off_t data = lseek(FIn, offset, SEEK_DATA);
            off_t holeEnd = Size;
            if (data < 0 && errno == ENXIO)
                break; // a hole up to the end
            if (data < 0) {
                data = offset; // no extent map here: the rest is copied as it stands
            } else {
                holeEnd = lseek(FIn, data, SEEK_HOLE);
                if (holeEnd < 0 || holeEnd > Size)
                    holeEnd = Size;
            }
            if (data >= Size)
                break;
            hole(data - offset);
            qint64 reached = data;
            if (const QString failure = range(reached, holeEnd); !failure.isEmpty())
                return failure;
            if (reached < holeEnd) {
                Reached = reached;
                return {};
            }
            offset = holeEnd;
        }
        if (ftruncate(FOut, Size) != 0)
            return writeFailure(errno);
        // A shrunk file shows up as a hole up to the old end: only its size tells.
        struct stat now {};
        if (fstat(FIn, &now) != 0)
            return Reason("Read error", errno);
        Reached = std::min<qint64>(now.st_size, Size);
        hole(Reached - offset);
        return {};
    }

    const int FIn;
    const int FOut;
    const FileCopyHooks& FHooks;
    WriteBack FWriteBack;
    enum class Route { CopyRange, Splice, ReadWrite };
    Route FRoute;
};

bool FileSystemKeepsNoModes(int Error) {
    // FAT and exFAT sticks refuse a mode they cannot store; the copy is still whole there.
    return Error == EPERM || Error == EOPNOTSUPP;
}

// Further metadata, mode bits and times of In onto the copy Out, whose data is in, then closes
// it: a close error counts, since some network file systems report a failed write only there.
QString FinishCopy(int In, const struct stat& SourceStat, UniqueFd& Out, const FileCopyHooks& Hooks,
                   QStringList* NotKept, QString Failure = {}) {
    if (Failure.isEmpty() && Hooks.keepMetadata) {
        const QStringList notKept = Hooks.keepMetadata(In, SourceStat, Out.get());
        if (NotKept != nullptr)
            *NotKept << notKept;
    }
    if (Failure.isEmpty() && fchmod(Out.get(), SourceStat.st_mode & 07777) != 0 &&
        !FileSystemKeepsNoModes(errno))
        Failure = Reason("Cannot set the file mode", errno);
    if (Failure.isEmpty()) {
        const struct timespec times[2] = {SourceStat.st_atim, SourceStat.st_mtim};
        if (futimens(Out.get(), times) != 0)
            Failure = Reason("Cannot set the modification time", errno);
    }
    const int closeError = Out.close();
    if (Failure.isEmpty())
        Failure = WriteFailure(Hooks, closeError);
    return Failure;
}

// Data, further metadata, mode bits and times into the freshly created Out, then closes it.
QString FillCopy(int In, const struct stat& SourceStat, UniqueFd& Out, const FileCopyHooks& Hooks,
                 QStringList* NotKept) {
    DataCopy copy(In, Out.get(), Hooks);
    return FinishCopy(In, SourceStat, Out, Hooks, NotKept, copy.run(SourceStat));
}

// DestName, created exclusively and private (the source's own mode is set at the end) in
// DestFolderFd, or nothing with the reason after telling the hooks.
UniqueFd CreateCopy(int DestFolderFd, const char* DestName, const FileCopyHooks& Hooks,
                    QString& Failure) {
    UniqueFd out(
        openat(DestFolderFd, DestName, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600));
    if (!out.valid()) {
        const int error = errno;
        if (Hooks.onWriteError)
            Hooks.onWriteError(error);
        Failure = Reason("Cannot create the copy", error);
    }
    return out;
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

QString ReadWholeFile(int In, const std::function<void(const char* Data, qint64 Bytes)>& Sink,
                      qint64& Bytes) {
    return ReadFileStart(In, std::numeric_limits<qint64>::max(), Sink, Bytes);
}

QString ReadFileStart(int In, qint64 Length,
                      const std::function<void(const char* Data, qint64 Bytes)>& Sink,
                      qint64& Bytes) {
    Bytes = 0;
    while (Bytes < Length) {
        char* buffer = CopyBuffer();
        const ssize_t got = pread(In, buffer, size_t(std::min(BufferSize, Length - Bytes)), Bytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Reason("Read error", errno);
        if (got == 0)
            return {};
        Sink(buffer, got);
        Bytes += got;
    }
    return {};
}

QString CopyOpenFileInto(int SourceFd, const struct stat& SourceStat, int DestFolderFd,
                         const char* DestName, const FileCopyHooks& Hooks, QStringList* NotKept) {
    QString failure;
    UniqueFd out = CreateCopy(DestFolderFd, DestName, Hooks, failure);
    if (!out.valid())
        return failure;
    failure = FillCopy(SourceFd, SourceStat, out, Hooks, NotKept);
    if (!failure.isEmpty())
        unlinkat(DestFolderFd, DestName, 0);
    return failure;
}

QString CloneOpenFileInto(int DataFd, int SourceFd, const struct stat& SourceStat, int DestFolderFd,
                          const char* DestName, const FileCopyHooks& Hooks, QStringList* NotKept,
                          int* CloneError) {
    QString failure;
    UniqueFd out = CreateCopy(DestFolderFd, DestName, Hooks, failure);
    if (!out.valid())
        return failure;
    struct stat cloned {};
    if (ioctl(out.get(), FICLONE, DataFd) != 0) {
        if (CloneError != nullptr)
            *CloneError = errno;
        failure = Reason("Cannot clone the earlier copy", errno);
        out = UniqueFd();
    } else if (fstat(out.get(), &cloned) != 0) {
        failure = Reason("Cannot check the copy", errno);
        out = UniqueFd();
    } else {
        QString data;
        if (cloned.st_size < SourceStat.st_size)
            data = DataCopy(SourceFd, out.get(), Hooks).run(SourceStat, cloned.st_size);
        else if (cloned.st_size > SourceStat.st_size)
            data = SizeChanged(SourceStat.st_size, cloned.st_size);
        failure = FinishCopy(SourceFd, SourceStat, out, Hooks, NotKept, data);
    }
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
                              O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600));
        if (!out.valid() && errno != EEXIST)
            break;
    }
    if (!out.valid())
        return Reason("Cannot create the copy", errno);
    failure = FillCopy(in.get(), sourceStat, out, {}, nullptr);
    if (failure.isEmpty() &&
        renameat(destFolder.get(), temp.constData(), destFolder.get(), name.constData()) != 0)
        failure = Reason("Cannot replace the destination", errno);
    if (!failure.isEmpty())
        unlinkat(destFolder.get(), temp.constData(), 0);
    return failure;
}
