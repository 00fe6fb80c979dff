#include "FolderTreeCopy.h"

#include "Exception.h"
#include "FileCopy.h"
#include "UniqueFd.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

struct DirCloser {
    void operator()(DIR* Dir) const noexcept { closedir(Dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

QString Reason(const char* What, int Error) {
    return QLatin1String(What) + QLatin1String(": ") + SystemErrorText(Error);
}

// Report paths are built as prefix + '/' + relative path, so the root "/" gives an empty prefix.
QByteArray WithoutTrailingSlashes(QByteArray Path) {
    while (Path.endsWith('/'))
        Path.chop(1);
    return Path;
}

// The walk goes by descriptor (openat, fstatat, mkdirat...): no full path is ever handed to the
// kernel, so there is no length limit and no repeated path lookup. Names stay bytes throughout,
// which copies a name exactly even when it is not valid in the locale's encoding; they become
// text only for reports. Each folder level holds two descriptors while its sub-folders are copied;
// a tree deeper than about half the open-file limit gets its deepest folders reported as failed
// (too many open files), never dropped unseen.
class TreeCopier {
public:
    TreeCopier(const QString& FromFolder, const QString& ToFolder, const TreeCopyOptions& Options)
        : FOptions(Options), FFromText(FromFolder), FToText(ToFolder),
          FFrom(QFile::encodeName(FromFolder)), FTo(QFile::encodeName(ToFolder)) {}

    TreeCopyResult run() {
        const UniqueFd to = createDestination();
        UniqueFd from(open(FFrom.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat fromStat {};
        if (!from.valid() || fstat(from.get(), &fromStat) != 0) {
            failRoot(Reason("Cannot open the folder", errno));
            return FResult;
        }
        struct stat toStat {};
        if (fstat(to.get(), &toStat) != 0) {
            failRoot(Reason("Cannot open the destination folder", errno));
            return FResult;
        }
        FToDevice = toStat.st_dev;
        FToInode = toStat.st_ino;
        if (fromStat.st_dev == FToDevice && fromStat.st_ino == FToInode) {
            failRoot(QStringLiteral("The destination folder is the source folder"));
            return FResult;
        }
        FFromPrefix = WithoutTrailingSlashes(FFrom);
        FToPrefix = WithoutTrailingSlashes(FTo);
        QByteArray relative;
        copyContents(std::move(from), to.get(), relative);
        if (const QString failure = finishFolder(to.get(), fromStat); !failure.isEmpty())
            failRoot(failure);
        return FResult;
    }

private:
    UniqueFd createDestination() {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(FTo.toStdString()), error);
        UniqueFd to(open(FTo.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!to.valid()) {
            const QString reason = error ? QString::fromStdString(error.message())
                                         : SystemErrorText(FTo.isEmpty() ? ENOENT : errno);
            throw Exception(QStringLiteral("Cannot create folder: ") + FToText +
                            QStringLiteral("\r\n") + reason);
        }
        return to;
    }

    // Copies the entries of the open folder Source (taken over here) into the folder Dest.
    void copyContents(UniqueFd Source, int Dest, QByteArray& Relative) {
        DirHandle dir(fdopendir(Source.get()));
        if (!dir) {
            fail(Relative, Reason("Cannot read the folder", errno));
            return;
        }
        Source.release();
        const int source = dirfd(dir.get());
        for (;;) {
            errno = 0;
            const dirent* entry = readdir(dir.get());
            if (entry == nullptr) {
                // A listing that breaks off would silently drop the rest of the folder.
                if (errno != 0)
                    fail(Relative, Reason("Cannot read the folder", errno));
                return;
            }
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            const qsizetype parentLength = Relative.size();
            if (parentLength > 0)
                Relative += '/';
            Relative += name;
            copyEntry(source, Dest, name, entry->d_type, Relative);
            Relative.truncate(parentLength);
        }
    }

    void copyEntry(int Source, int Dest, const char* Name, unsigned char Type,
                   QByteArray& Relative) {
        switch (Type) {
        case DT_REG:
            copyFile(Source, Dest, Name, Relative);
            return;
        case DT_DIR:
            copyFolder(Source, Dest, Name, Relative);
            return;
        case DT_LNK:
            copyLink(Source, Dest, Name, Relative);
            return;
        case DT_FIFO:
            failNonCopyable(Relative, S_IFIFO);
            return;
        case DT_SOCK:
            failNonCopyable(Relative, S_IFSOCK);
            return;
        case DT_CHR:
            failNonCopyable(Relative, S_IFCHR);
            return;
        case DT_BLK:
            failNonCopyable(Relative, S_IFBLK);
            return;
        default:
            break;
        }
        // Some file systems leave the type out of the listing.
        struct stat status {};
        if (fstatat(Source, Name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(Relative, Reason("Cannot read the file information", errno));
            return;
        }
        if (S_ISREG(status.st_mode))
            copyFile(Source, Dest, Name, Relative);
        else if (S_ISDIR(status.st_mode))
            copyFolder(Source, Dest, Name, Relative);
        else if (S_ISLNK(status.st_mode))
            copyLink(Source, Dest, Name, Relative);
        else
            failNonCopyable(Relative, status.st_mode);
    }

    void copyFile(int Source, int Dest, const char* Name, const QByteArray& Relative) {
        if (FOptions.copyFile) {
            copyFileThroughSeam(Source, Name, Relative);
            return;
        }
        // Listed as a regular file, yet it may have been swapped for a FIFO or a link since:
        // the open neither blocks nor follows, and the type is confirmed on the descriptor.
        UniqueFd in;
        struct stat status {};
        if (const QString failure = OpenRegularFileAt(Source, Name, false, in, status);
            !failure.isEmpty()) {
            fail(Relative, failure);
            return;
        }
        const QString failure = CopyOpenFileInto(in.get(), status, Dest, Name);
        if (!failure.isEmpty()) {
            fail(Relative, failure);
            return;
        }
        countCopiedFile(status.st_size);
    }

    void countCopiedFile(qint64 Size) {
        ++FResult.filesCopied;
        FResult.bytesCopied += Size;
        if (FOptions.onProgress)
            FOptions.onProgress(FResult);
    }

    void copyFileThroughSeam(int Source, const char* Name, const QByteArray& Relative) {
        struct stat status {};
        if (fstatat(Source, Name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(Relative, Reason("Cannot read the file information", errno));
            return;
        }
        // A name that is not valid in the file name encoding has no exact text form, and a guess
        // would make the seam copy some other file, or none.
        const QString source = QFile::decodeName(FFromPrefix + '/' + Relative);
        if (QFile::encodeName(source) != FFromPrefix + '/' + Relative) {
            fail(Relative, QStringLiteral("The name is not valid text, so it cannot be passed on"));
            return;
        }
        const QString failure =
            FOptions.copyFile(source, QFile::decodeName(FToPrefix + '/' + Relative));
        if (!failure.isEmpty()) {
            fail(Relative, failure);
            return;
        }
        countCopiedFile(status.st_size);
    }

    void copyFolder(int Source, int Dest, const char* Name, QByteArray& Relative) {
        UniqueFd from(openat(Source, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (!from.valid() || fstat(from.get(), &status) != 0) {
            fail(Relative, Reason("Cannot open the folder", errno));
            return;
        }
        // Copying the backup into itself would never end.
        if (status.st_dev == FToDevice && status.st_ino == FToInode) {
            fail(Relative, QStringLiteral("The destination folder itself, not copied"));
            return;
        }
        // Private until its contents are in; the source's mode follows at the end, which also
        // lets a read-only folder be filled.
        if (mkdirat(Dest, Name, 0700) != 0 && errno != EEXIST) {
            fail(Relative, Reason("Cannot create the folder", errno));
            return;
        }
        const UniqueFd to(openat(Dest, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!to.valid()) {
            fail(Relative, Reason("Cannot create the folder", errno));
            return;
        }
        ++FResult.foldersCopied;
        copyContents(std::move(from), to.get(), Relative);
        // Writing the contents changed the folder's time, so it is set afterwards.
        if (const QString failure = finishFolder(to.get(), status); !failure.isEmpty())
            fail(Relative, failure);
    }

    void copyLink(int Source, int Dest, const char* Name, const QByteArray& Relative) {
        struct stat status {};
        if (fstatat(Source, Name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(Relative, Reason("Cannot read the link", errno));
            return;
        }
        // Some file systems report no size for links; the buffer grows until the target fits.
        FLinkTarget.resize(std::max<size_t>(size_t(status.st_size) + 1, 256));
        for (;;) {
            const ssize_t length = readlinkat(Source, Name, FLinkTarget.data(), FLinkTarget.size());
            if (length < 0) {
                fail(Relative, Reason("Cannot read the link", errno));
                return;
            }
            if (size_t(length) < FLinkTarget.size()) {
                FLinkTarget[size_t(length)] = 0;
                break;
            }
            FLinkTarget.resize(FLinkTarget.size() * 2);
        }
        if (symlinkat(FLinkTarget.data(), Dest, Name) != 0) {
            fail(Relative, Reason("Cannot create the link", errno));
            return;
        }
        ++FResult.linksCopied;
        const struct timespec times[2] = {status.st_atim, status.st_mtim};
        if (utimensat(Dest, Name, times, AT_SYMLINK_NOFOLLOW) != 0)
            fail(Relative, Reason("Cannot set the modification time", errno));
    }

    static QString finishFolder(int Folder, const struct stat& Status) {
        // FAT and exFAT refuse modes they cannot store.
        if (fchmod(Folder, Status.st_mode & 07777) != 0 && errno != EPERM && errno != EOPNOTSUPP)
            return Reason("Cannot set the folder mode", errno);
        const struct timespec times[2] = {Status.st_atim, Status.st_mtim};
        if (futimens(Folder, times) != 0)
            return Reason("Cannot set the modification time", errno);
        return {};
    }

    void failNonCopyable(const QByteArray& Relative, mode_t Mode) {
        fail(Relative, QStringLiteral("Special file (%1) not copied").arg(FileTypeName(Mode)));
    }

    void fail(const QByteArray& Relative, const QString& Reason) {
        if (Relative.isEmpty()) {
            failRoot(Reason);
            return;
        }
        ++FResult.failed;
        if (FOptions.onFailure)
            FOptions.onFailure(QFile::decodeName(FFromPrefix + '/' + Relative), Reason);
    }

    void failRoot(const QString& Reason) {
        ++FResult.failed;
        if (FOptions.onFailure)
            FOptions.onFailure(FFromText, Reason);
    }

    const TreeCopyOptions& FOptions;
    const QString FFromText;
    const QString FToText;
    const QByteArray FFrom;
    const QByteArray FTo;
    QByteArray FFromPrefix;
    QByteArray FToPrefix;
    dev_t FToDevice = 0;
    ino_t FToInode = 0;
    std::vector<char> FLinkTarget;
    TreeCopyResult FResult;
};

} // namespace

TreeCopyResult CopyFolderTree(const QString& FromFolder, const QString& ToFolder,
                              const TreeCopyOptions& options) {
    return TreeCopier(FromFolder, ToFolder, options).run();
}
