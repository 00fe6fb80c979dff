#include "FolderTreeCopy.h"

#include "Assert.h"
#include "BackgroundSync.h"
#include "BackupManifest.h"
#include "BackupSources.h"
#include "CopyDigests.h"
#include "DirHandle.h"
#include "Drives.h"
#include "EBackupWriteError.h"
#include "ECopyCancelled.h"
#include "Exception.h"
#include "FileCopy.h"
#include "FileMetadata.h"
#include "FolderEntries.h"
#include "PreviousBackup.h"
#include "Sha256Pipeline.h"
#include "StagingJournal.h"
#include "UniqueFd.h"
#include "WorkerThreads.h"

#include <QFile>
#include <QHash>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A file rewritten while it is copied is copied again this many times in all before it is given
// up as failed: mail files are rewritten now and then, not all the time.
constexpr int MaxCopyTries = 3;

// How much a copy writes between flushes of the destination's file system: enough that a flush
// costs little next to the data, little enough that the last one is short even on a slow disk.
constexpr qint64 WrittenOutEvery = qint64(32) << 20;

// How much copied data may wait to be hashed (CopyDigests), and how many copied files may wait for
// their digests to be listed: both still in memory, the one as data, the other as descriptors.
constexpr qint64 HashedBehindAtMost = qint64(256) << 20;
constexpr size_t ListedBehindAtMost = 64;
// Smaller files are hashed on their way, as handing them over would cost more than hashing them.
constexpr qint64 HashedBehindFrom = qint64(1) << 20;

QString Reason(const char* What, int Error) {
    return QLatin1String(What) + QLatin1String(": ") + SystemErrorText(Error);
}

// Report paths are built as prefix + '/' + relative path, so the root "/" gives an empty prefix.
QByteArray WithoutTrailingSlashes(QByteArray Path) {
    while (Path.endsWith('/'))
        Path.chop(1);
    return Path;
}

// The names in the open folder Folder (the descriptor is not taken over); false when it cannot be
// read to the end.
bool ListFolder(int Folder, std::vector<QByteArray>& Names) {
    return ForEachEntryIn(Folder,
                          [&Names](const dirent& Entry) { Names.emplace_back(Entry.d_name); });
}

// Removes Name from the open folder Folder, a whole folder tree included, never following a link.
QString RemoveEntryAt(int Folder, const char* Name) {
    if (unlinkat(Folder, Name, 0) == 0 || errno == ENOENT)
        return {};
    // Linux says EISDIR for a folder, POSIX EPERM.
    if (errno != EISDIR && errno != EPERM)
        return Reason("Cannot remove", errno);
    const UniqueFd folder(openat(Folder, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return Reason("Cannot remove", errno);
    // A folder of an earlier copy may already have a read-only mode of the source's.
    fchmod(folder.get(), 0700);
    std::vector<QByteArray> names;
    if (!ListFolder(folder.get(), names))
        return Reason("Cannot remove", errno);
    for (const QByteArray& name : names)
        if (const QString failure = RemoveEntryAt(folder.get(), name.constData());
            !failure.isEmpty())
            return failure;
    if (unlinkat(Folder, Name, AT_REMOVEDIR) != 0)
        return Reason("Cannot remove", errno);
    return {};
}

bool SameTime(const timespec& A, const timespec& B) {
    return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

// Two looks at one file tell whether it changed in between: a rewrite in place may keep the size,
// but it moves the modification and change times.
bool Changed(const struct stat& Before, const struct stat& After) {
    return Before.st_dev != After.st_dev || Before.st_ino != After.st_ino ||
           Before.st_size != After.st_size || !SameTime(Before.st_mtim, After.st_mtim) ||
           !SameTime(Before.st_ctim, After.st_ctim);
}

using InodeKey = QPair<quint64, quint64>;

InodeKey KeyOf(const struct stat& Status) {
    return {quint64(Status.st_dev), quint64(Status.st_ino)};
}

// The walk goes by descriptor (openat, fstatat, mkdirat...): no full path is ever handed to the
// kernel, so there is no length limit, no repeated path lookup, and a link planted in the
// destination is never followed. Names stay bytes throughout, which copies a name exactly even
// when it is not valid in the locale's encoding; they become text only for reports. Each folder
// level holds three descriptors while its sub-folders are copied; a tree deeper than about a third
// of the open-file limit gets its deepest folders reported as failed (too many open files), never
// dropped unseen.
class TreeCopier {
public:
    TreeCopier(const QString& FromFolder, const QString& ToFolder, const TreeCopyOptions& Options)
        : FOptions(Options), FFromText(FromFolder), FFrom(QFile::encodeName(FromFolder)),
          FFromPrefix(WithoutTrailingSlashes(FFrom)),
          FToPrefix(WithoutTrailingSlashes(QFile::encodeName(ToFolder))),
          FFileHooks(KeepingMetadata()) {
        FFileHooks.onBlock = [this](qint64 Bytes) { blockWritten(Bytes); };
        FFileHooks.writeBack = FOptions.writeBack;
        FFileHooks.ownBlocks = FOptions.ownCopy;
        FFileHooks.cannotClone = std::make_shared<std::atomic<bool>>(false);
        FFileHooks.onWriteError = [this](int Error) { stopOnDiskError(Error, FCurrent); };
        if (wantsDigest())
            FFileHooks.onData = [this](const char* Data, qint64 Bytes) { FHash.add(Data, Bytes); };
        FHashedBehindHooks = FFileHooks;
        FHashedBehindHooks.onData = nullptr;
        FHashedBehindHooks.onCopiedUpTo = [this](int Copy, qint64 End) {
            if (FJob == 0)
                FJob = FHashedBehind->begin(Copy);
            FHashedBehind->copiedUpTo(FJob, End);
        };
    }

    TreeCopyResult run(int To) {
        const UniqueFd from(open(FFrom.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat fromStat {};
        if (!from.valid() || fstat(from.get(), &fromStat) != 0) {
            failRoot(Reason("Cannot open the folder", errno));
            return FResult;
        }
        struct stat toStat {};
        if (fstat(To, &toStat) != 0) {
            failRoot(Reason("Cannot open the destination folder", errno));
            return FResult;
        }
        FToDevice = toStat.st_dev;
        FToInode = toStat.st_ino;
        FDestRoot = To;
        // With the source's data compared after the copy, its digest is wanted at once.
        if (wantsDigest() && !FOptions.sourceMayChange)
            FHashedBehind.emplace(WorkerThreads(), HashedBehindAtMost);
        // Big files also pace themselves against their own write-back as they go
        // (FileCopyHooks::writeBack); thousands of small ones would otherwise pile up in memory
        // for one long flush at the end, the time left untrue meanwhile.
        if (FOptions.writeBack)
            FWrittenOut.emplace(To, WrittenOutEvery);
        if (FOptions.previous != nullptr && FOptions.previous->found() && !FOptions.ownCopy)
            FPrevious = FOptions.previous->folder();
        if (fromStat.st_dev == FToDevice && fromStat.st_ino == FToInode) {
            failRoot(QStringLiteral("The destination folder is the source folder"));
            return FResult;
        }
        if (const QString pseudo = PseudoFileSystemOf(from.get()); !pseudo.isEmpty()) {
            skip({}, pseudo);
            return FResult;
        }
        FDevice = fromStat.st_dev;
        const bool fresh = !FOptions.resume;
        // Private while it fills, also when it was just made with the umask's mode; the
        // source's mode follows at the end.
        if (fchmod(To, 0700) != 0 && !fresh) {
            failRoot(Reason("Cannot write into the destination folder", errno));
            return FResult;
        }
        FResult.totalFiles = FOptions.totalFiles;
        FResult.totalBytes = FOptions.totalBytes;
        progress();
        QByteArray relative;
        copyContents(from.get(), To, relative, fresh);
        listHashedBehind(true);
        if (const QString failure = finishFolder(from.get(), To, fromStat, relative, !fresh);
            !failure.isEmpty())
            failRoot(failure);
        return FResult;
    }

private:
    // Copies the entries of the open folder Source into the folder Dest. Fresh: Dest was made by
    // this walk and holds nothing yet.
    void copyContents(int Source, int Dest, QByteArray& Relative, bool Fresh) {
        UniqueFd listing(fcntl(Source, F_DUPFD_CLOEXEC, 0));
        DirHandle dir(listing.valid() ? fdopendir(listing.get()) : nullptr);
        if (!dir) {
            fail(Relative, Reason("Cannot read the folder", errno));
            return;
        }
        listing.release();
        QSet<QByteArray> names;
        for (;;) {
            errno = 0;
            const dirent* entry = readdir(dir.get());
            if (entry == nullptr) {
                // A listing that breaks off would silently drop the rest of the folder; what the
                // copy of it holds beyond that point is left alone too.
                if (errno != 0)
                    fail(Relative, Reason("Cannot read the folder", errno));
                else if (!Fresh)
                    removeExtras(Dest, names, Relative);
                return;
            }
            const char* name = entry->d_name;
            if (IsDotOrDotDot(name))
                continue;
            checkCancel();
            if (!Fresh)
                names.insert(QByteArray(name));
            const qsizetype parentLength = Relative.size();
            if (parentLength > 0)
                Relative += '/';
            Relative += name;
            copyEntry(Source, Dest, name, entry->d_type, Relative, Fresh);
            Relative.truncate(parentLength);
        }
    }

    void copyEntry(int Source, int Dest, const char* Name, unsigned char Type,
                   const QByteArray& Relative, bool Fresh) {
        mode_t mode = 0;
        switch (Type) {
        case DT_REG:
            return copyFile(Source, Dest, Name, Relative, Fresh);
        case DT_DIR:
            return copyFolder(Source, Dest, Name, Relative, Fresh);
        case DT_LNK:
            return copyLink(Source, Dest, Name, Relative, Fresh);
        case DT_FIFO:
            mode = S_IFIFO;
            break;
        case DT_SOCK:
            mode = S_IFSOCK;
            break;
        case DT_CHR:
            mode = S_IFCHR;
            break;
        case DT_BLK:
            mode = S_IFBLK;
            break;
        default: {
            // Some file systems leave the type out of the listing.
            struct stat status {};
            if (fstatat(Source, Name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                return failAndClear(Dest, Name, Relative, Fresh,
                                    Reason("Cannot read the file information", errno));
            if (S_ISREG(status.st_mode))
                return copyFile(Source, Dest, Name, Relative, Fresh);
            if (S_ISDIR(status.st_mode))
                return copyFolder(Source, Dest, Name, Relative, Fresh);
            if (S_ISLNK(status.st_mode))
                return copyLink(Source, Dest, Name, Relative, Fresh);
            mode = status.st_mode;
        }
        }
        failAndClear(Dest, Name, Relative, Fresh,
                     QStringLiteral("Special file (%1) not copied").arg(FileTypeName(mode)));
    }

    // Whether each copy's data is hashed on its way: for the manifest, the journal, or the
    // comparison with the source read again.
    bool wantsDigest() const {
        return FOptions.manifest != nullptr || FOptions.journal != nullptr ||
               FOptions.sourceMayChange;
    }

    void copyFile(int Source, int Dest, const char* Name, const QByteArray& Relative, bool Fresh) {
        listHashedBehind(FListBehind.size() >= ListedBehindAtMost);
        UniqueFd in;
        struct stat status {};
        if (const QString failure = openSource(Source, Name, Relative, in, status);
            !failure.isEmpty())
            return failAndClear(Dest, Name, Relative, Fresh, failure);
        if (!Fresh) {
            const Existing existing = takeExisting(Source, Dest, Name, Relative, in, status);
            if (existing != Existing::Cleared)
                return;
        }
        if (status.st_nlink > 1 && linkToEarlierCopy(Dest, Name, Relative, status))
            return;
        if (shareWithPrevious(Dest, Name, Relative, in, status))
            return;
        FCurrent = Relative;
        QStringList notKept;
        QByteArray digest;
        CopyDigests::Job hashing = 0;
        if (const QString failure =
                copyWithRetries(Source, Dest, Name, Relative, in, status, notKept, digest, hashing);
            !failure.isEmpty())
            return fail(Relative, failure);
        warn(Relative, notKept);
        if (status.st_nlink > 1)
            FHardLinks.insert(KeyOf(status), Relative);
        if (hashing != 0)
            listWhenHashed(Dest, Name, Relative, status, hashing);
        else
            listFinished(Relative, status, digest);
        ++FResult.filesCopied;
        // Holes and the copy seam write no blocks: a copied file counts with its whole size.
        FResult.bytesCopied += status.st_size - FFileBytes;
        progress();
    }

    // Opens the source file, or with the copy seam only looks at it. Listed as a regular file, it
    // may have been swapped for a FIFO or a link since: the open neither blocks nor follows, and
    // the type is confirmed on the descriptor.
    QString openSource(int Source, const char* Name, const QByteArray& Relative, UniqueFd& In,
                       struct stat& Status) {
        if (!FOptions.copyFile)
            return OpenRegularFileAt(Source, Name, false, In, Status);
        if (fstatat(Source, Name, &Status, AT_SYMLINK_NOFOLLOW) != 0)
            return Reason("Cannot read the file information", errno);
        // A name that is not valid in the file name encoding has no exact text form, and a guess
        // would make the seam copy some other file, or none.
        const QByteArray path = FFromPrefix + '/' + Relative;
        if (QFile::encodeName(QFile::decodeName(path)) != path)
            return QStringLiteral("The name is not valid text, so it cannot be passed on");
        return {};
    }

    enum class Existing { Kept, Cleared, Failed };

    // What an earlier, unfinished copy left at Name: kept when it is a finished copy of the file,
    // else removed to make room for a new one.
    Existing takeExisting(int Source, int Dest, const char* Name, const QByteArray& Relative,
                          const UniqueFd& In, const struct stat& Status) {
        struct stat existing {};
        if (fstatat(Dest, Name, &existing, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return Existing::Cleared;
            fail(Relative, Reason("Cannot read the earlier copy", errno));
            return Existing::Failed;
        }
        // A kept copy that cannot be read back is copied anew.
        const StagingJournal::Entry* journalled = journalEntry(Relative, Status);
        const bool finished = isFinishedCopy(Source, Dest, Name, existing, In, Status) &&
                              (FOptions.journal == nullptr || journalled != nullptr);
        QString unreadable;
        const PreviousBackup::File* shared = sharedEarlier(Name, Relative, existing, Status);
        const bool listed = FOptions.manifest != nullptr || FOptions.journal != nullptr;
        const QByteArray digest = !finished || !listed ? QByteArray()
                                  : shared != nullptr
                                      ? shared->digest
                                      : digestOfCopy(Dest, Name, Status, unreadable);
        // The copy must still hold what was written into it.
        if (finished && unreadable.isEmpty() &&
            (journalled == nullptr || digest == journalled->digest)) {
            listInManifest(Relative, Status, digest);
            listSource(Relative, Status);
            if (Status.st_nlink > 1 && !FHardLinks.contains(KeyOf(Status)))
                FHardLinks.insert(KeyOf(Status), Relative);
            ++FResult.filesKept;
            // The other names of a file count no bytes of their own.
            if (Status.st_nlink <= 1 || FHardLinks.value(KeyOf(Status)) == Relative)
                FResult.bytesKept += Status.st_size;
            progress();
            return Existing::Kept;
        }
        if (const QString failure = RemoveEntryAt(Dest, Name); !failure.isEmpty()) {
            fail(Relative, failure);
            return Existing::Failed;
        }
        return Existing::Cleared;
    }

    // What the journal says was finished at Relative, from a source that still looks as it did
    // then (the change time cannot be set back); nullptr otherwise, or without a journal.
    const StagingJournal::Entry* journalEntry(const QByteArray& Relative,
                                              const struct stat& Status) const {
        if (FOptions.journal == nullptr)
            return nullptr;
        const StagingJournal::Entry* entry = FOptions.journal->entry(Relative);
        return entry != nullptr && entry->source == BackupSources::State::Of(Status) ? entry
                                                                                     : nullptr;
    }

    // A copy's modification time is set only once its data is complete, so a file cut off
    // half-way never looks finished. Mode, owner and attributes are compared too: changing them
    // in the source since moved only its change time.
    bool isFinishedCopy(int Source, int Dest, const char* Name, const struct stat& Existing,
                        const UniqueFd& In, const struct stat& Status) const {
        if (!S_ISREG(Existing.st_mode))
            return false;
        const auto earlier = FHardLinks.constFind(KeyOf(Status));
        if (Status.st_nlink > 1 && earlier != FHardLinks.cend()) {
            struct stat first {};
            return fstatat(FDestRoot, earlier->constData(), &first, AT_SYMLINK_NOFOLLOW) == 0 &&
                   first.st_dev == Existing.st_dev && first.st_ino == Existing.st_ino;
        }
        if (Existing.st_size != Status.st_size || !SameTime(Existing.st_mtim, Status.st_mtim) ||
            Existing.st_mode != Status.st_mode || Existing.st_uid != Status.st_uid ||
            Existing.st_gid != Status.st_gid)
            return false;
        constexpr int Flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        const UniqueFd copy(openat(Dest, Name, Flags));
        const UniqueFd opened(In.valid() ? -1 : openat(Source, Name, Flags));
        const int original = In.valid() ? In.get() : opened.get();
        return copy.valid() && original >= 0 && SameExtendedAttributes(original, copy.get());
    }

    // A second name of a file copied earlier in this walk becomes a hard link to that copy.
    bool linkToEarlierCopy(int Dest, const char* Name, const QByteArray& Relative,
                           const struct stat& Status) {
        if (!FHardLinks.contains(KeyOf(Status)))
            return false;
        // The earlier copy's digest, and whether it stays at all.
        listHashedBehind(true);
        const auto earlier = FHardLinks.constFind(KeyOf(Status));
        if (earlier == FHardLinks.cend())
            return false;
        if (linkat(FDestRoot, earlier->constData(), Dest, Name, 0) == 0) {
            listFinished(Relative, Status, FDigests.value(KeyOf(Status)));
            ++FResult.filesCopied;
            ++FResult.hardLinksMade;
            progress();
            return true;
        }
        warn(Relative,
             {QStringLiteral("Cannot keep the hard link to %1 (%2); copied as a file "
                             "of its own")
                  .arg(QFile::decodeName(FFromPrefix + '/' + *earlier), SystemErrorText(errno))});
        return false;
    }

    // The copy's digest is still being made: it is listed once that is ready (listHashedBehind),
    // or now when the copy's folder cannot be kept open until then.
    void listWhenHashed(int Dest, const char* Name, const QByteArray& Relative,
                        const struct stat& Status, CopyDigests::Job Hashing) {
        UniqueFd folder(fcntl(Dest, F_DUPFD_CLOEXEC, 0));
        const bool now = !folder.valid();
        FListBehind.push_back({Relative, Status, Hashing, std::move(folder), QByteArray(Name)});
        if (now)
            listHashedBehind(true, Dest);
    }

    // Lists the copies whose digests were made behind them, in the order they were copied: those
    // whose digests are ready, or with Wait all of them. A copy that could not be read back is
    // removed and fails.
    // Folder: the last copy's folder, when it is not kept with it.
    void listHashedBehind(bool Wait, int Folder = -1) {
        while (!FListBehind.empty() &&
               (Wait || FHashedBehind->ready(FListBehind.front().hashing))) {
            const HashedBehind copy = std::move(FListBehind.front());
            FListBehind.pop_front();
            const CopyDigests::Result hashed = FHashedBehind->take(copy.hashing);
            if (hashed.failure.isEmpty()) {
                listFinished(copy.relative, copy.status, hashed.digest);
                continue;
            }
            unlinkat(copy.folder.valid() ? copy.folder.get() : Folder, copy.name.constData(), 0);
            if (FHardLinks.value(KeyOf(copy.status)) == copy.relative)
                FHardLinks.remove(KeyOf(copy.status));
            --FResult.filesCopied;
            FResult.bytesCopied -= copy.status.st_size;
            fail(copy.relative, hashed.failure);
            progress();
        }
    }

    void listSource(const QByteArray& Relative, const struct stat& Status) {
        if (FOptions.sources != nullptr)
            FOptions.sources->add(Relative, Status);
    }

    // A file just made complete in the destination, whatever way: listed in the manifest and the
    // sources, and journalled for a resume.
    void listFinished(const QByteArray& Relative, const struct stat& Status,
                      const QByteArray& Digest) {
        listInManifest(Relative, Status, Digest);
        listSource(Relative, Status);
        if (FOptions.journal != nullptr)
            FOptions.journal->add(Relative, Status, Digest);
    }

    // Whether the previous backup's copy (Earlier) is still as it was made of the source Status:
    // same size, time, mode and owner. Attributes are compared by the caller.
    static bool CopyUnchanged(const struct stat& Earlier, const struct stat& Status) {
        return S_ISREG(Earlier.st_mode) && Earlier.st_size == Status.st_size &&
               SameTime(Earlier.st_mtim, Status.st_mtim) && Earlier.st_mode == Status.st_mode &&
               Earlier.st_uid == Status.st_uid && Earlier.st_gid == Status.st_gid;
    }

    // A resumed backup's copy that an earlier try took over from the previous backup (the very
    // same file) keeps that backup's digest rather than being read again.
    const PreviousBackup::File* sharedEarlier(const char* Name, const QByteArray& Relative,
                                              const struct stat& Existing,
                                              const struct stat& Status) const {
        if (FPrevious < 0)
            return nullptr;
        const PreviousBackup::File* before = FOptions.previous->file(Relative);
        struct stat earlier {};
        if (before == nullptr || !(before->source == BackupSources::State::Of(Status)) ||
            fstatat(FPrevious, Name, &earlier, AT_SYMLINK_NOFOLLOW) != 0 ||
            earlier.st_dev != Existing.st_dev || earlier.st_ino != Existing.st_ino ||
            !CopyUnchanged(earlier, Status))
            return nullptr;
        return before;
    }

    // The same file as the previous backup copied, only longer: a mail file that got new mail.
    bool mayHaveGrown(const BackupSources::State& Was, const struct stat& Status) const {
        return FCloning && FOptions.manifest != nullptr && Was.inode == quint64(Status.st_ino) &&
               Was.size > 0 && Status.st_size > Was.size;
    }

    // A file unchanged since the previous backup copied it is taken over from there rather than
    // copied: cloned where the file system can (the new copy is then a file of its own), else
    // hard-linked; its digest comes from that backup's manifest without reading the data.
    bool shareWithPrevious(int Dest, const char* Name, const QByteArray& Relative,
                           const UniqueFd& In, const struct stat& Status) {
        if (FPrevious < 0 || !In.valid() || !(FCloning || FLinking))
            return false;
        // The list says first whether there is anything to take over at all.
        const PreviousBackup::File* before = FOptions.previous->file(Relative);
        if (before == nullptr)
            return false;
        const bool unchanged = before->source == BackupSources::State::Of(Status);
        if (!unchanged && !mayHaveGrown(before->source, Status))
            return false;
        const UniqueFd earlier(
            openat(FPrevious, Name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat earlierStatus {};
        if (!earlier.valid() || fstat(earlier.get(), &earlierStatus) != 0)
            return false;
        if (!unchanged)
            return growFromPrevious(*before, earlier.get(), earlierStatus, Dest, Name, Relative, In,
                                    Status);
        if (!CopyUnchanged(earlierStatus, Status) ||
            !SameExtendedAttributes(In.get(), earlier.get()))
            return false;
        FCurrent = Relative;
        if (!cloneEarlier(earlier.get(), Dest, Name, Relative, In, Status) &&
            !linkEarlier(Dest, Name, Relative, earlierStatus))
            return false;
        listFinished(Relative, Status, before->digest);
        if (Status.st_nlink > 1)
            FHardLinks.insert(KeyOf(Status), Relative);
        ++FResult.filesShared;
        FResult.bytesShared += Status.st_size;
        progress();
        return true;
    }

    // A mail file that only grew since the previous backup copied it: where the file system can
    // clone, the earlier copy is cloned once the file's first bytes are found to be its bytes (by
    // their digest), and only what was added is copied. The metadata comes from the profile's
    // file as for any copy.
    bool growFromPrevious(const PreviousBackup::File& Before, int Earlier,
                          const struct stat& EarlierStatus, int Dest, const char* Name,
                          const QByteArray& Relative, const UniqueFd& In,
                          const struct stat& Status) {
        const BackupSources::State& was = Before.source;
        if (!S_ISREG(EarlierStatus.st_mode) || EarlierStatus.st_size != was.size ||
            BackupSources::State::Of(EarlierStatus).modifiedNs != was.modifiedNs ||
            !canClone(Earlier, Dest, Name))
            return false;
        FHash.reset();
        qint64 read = 0;
        const QString unread = ReadFileStart(
            In.get(), was.size, [this](const char* Data, qint64 Bytes) { FHash.add(Data, Bytes); },
            read);
        if (!unread.isEmpty() || read != was.size || FHash.resultSoFar() != Before.digest)
            return false;
        FCurrent = Relative;
        FFileBytes = 0;
        QStringList notKept;
        int cloneError = 0;
        const QString failure = CloneOpenFileInto(Earlier, In.get(), Status, Dest, Name, FFileHooks,
                                                  &notKept, &cloneError);
        const QByteArray digest = failure.isEmpty() ? FHash.result() : QByteArray();
        QString unreadAgain;
        if (failure.isEmpty() && !changedMeanwhile(-1, nullptr, In, Status, digest, unreadAgain) &&
            unreadAgain.isEmpty()) {
            warn(Relative, notKept);
            listFinished(Relative, Status, digest);
            if (Status.st_nlink > 1)
                FHardLinks.insert(KeyOf(Status), Relative);
            ++FResult.filesCopied;
            FResult.bytesShared += was.size;
            progress();
            return true;
        }
        // Written while it was copied: the plain copy, with its retries, takes it from here.
        if (failure.isEmpty())
            unlinkat(Dest, Name, 0);
        uncountFileBytes();
        if (cloneError != 0)
            FCloning = false;
        return false;
    }

    // Whether this disk clones, found out once at the cost of one empty file, before a big file
    // is read in vain.
    bool canClone(int Earlier, int Dest, const char* Name) {
        if (FCloneTried)
            return FCloning;
        FCloneTried = true;
        const UniqueFd probe(
            openat(Dest, Name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600));
        FCloning = probe.valid() && ioctl(probe.get(), FICLONE, Earlier) == 0;
        if (probe.valid())
            unlinkat(Dest, Name, 0);
        return FCloning;
    }

    bool cloneEarlier(int Earlier, int Dest, const char* Name, const QByteArray& Relative,
                      const UniqueFd& In, const struct stat& Status) {
        if (!FCloning)
            return false;
        FCloneTried = true;
        QStringList notKept;
        int cloneError = 0;
        const QString failure = CloneOpenFileInto(Earlier, In.get(), Status, Dest, Name, FFileHooks,
                                                  &notKept, &cloneError);
        if (failure.isEmpty()) {
            warn(Relative, notKept);
            return true;
        }
        // Most file systems cannot clone at all; hard links then do.
        if (cloneError != 0)
            FCloning = false;
        return false;
    }

    bool linkEarlier(int Dest, const char* Name, const QByteArray& Relative,
                     const struct stat& Earlier) {
        if (!FLinking)
            return false;
        if (linkat(FPrevious, Name, Dest, Name, 0) != 0) {
            const int error = errno;
            stopOnDiskError(error, Relative);
            // One file with too many names is copied; a file system without hard links, or a
            // previous backup on another one, stops the linking for the rest.
            if (error == EMLINK) {
                note(QStringLiteral("Some unchanged files have too many hard links to get "
                                    "another one, so they are copied"));
                return false;
            }
            FLinking = false;
            note(QStringLiteral("Unchanged files cannot be hard-linked to the previous backup "
                                "here (%1), so they are copied")
                     .arg(SystemErrorText(error)));
            return false;
        }
        // The previous backup's file may have been swapped for another since it was looked at.
        struct stat linked {};
        if (fstatat(Dest, Name, &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
            linked.st_dev == Earlier.st_dev && linked.st_ino == Earlier.st_ino)
            return true;
        unlinkat(Dest, Name, 0);
        return false;
    }

    void note(const QString& Text) {
        if (FNotes.contains(Text))
            return;
        FNotes.insert(Text);
        if (FOptions.onNote)
            FOptions.onNote(Text);
    }

    // Copies the file, again while it changes meanwhile; Digest gets the digest of what was
    // written, when wanted.
    // Hashing: the copy's digest is being made behind the copy (CopyDigests) rather than given
    // in Digest.
    QString copyWithRetries(int Source, int Dest, const char* Name, const QByteArray& Relative,
                            UniqueFd& In, struct stat& Status, QStringList& NotKept,
                            QByteArray& Digest, CopyDigests::Job& Hashing) {
        for (int attempt = 1;; ++attempt) {
            NotKept.clear();
            FFileBytes = 0;
            FJob = 0;
            const bool behind = FHashedBehind && In.valid() && Status.st_size >= HashedBehindFrom;
            QString failure = copyOnce(Dest, Name, Relative, In, Status, NotKept, behind);
            if (failure.isEmpty() && wantsDigest()) {
                if (behind)
                    Assert(FJob != 0, QStringLiteral("A finished copy tells how far it reached"));
                else
                    Digest =
                        In.valid() ? FHash.result() : digestOfCopy(Dest, Name, Status, failure);
                if (!failure.isEmpty())
                    unlinkat(Dest, Name, 0);
            }
            // Bytes of a copy that is thrown away are not done.
            if (!failure.isEmpty())
                uncountFileBytes();
            QString unread;
            const bool changed = changedMeanwhile(
                Source, Name, In, Status, failure.isEmpty() ? Digest : QByteArray(), unread);
            if (!failure.isEmpty() || changed || !unread.isEmpty())
                abandonHashing();
            if (!unread.isEmpty()) {
                unlinkat(Dest, Name, 0);
                uncountFileBytes();
                return unread;
            }
            if (!changed) {
                // The copy holds the whole file as it was looked at.
                if (FJob != 0)
                    FHashedBehind->end(FJob, Status.st_size);
                Hashing = std::exchange(FJob, 0);
                return failure;
            }
            // Whatever was written mixes two versions of the file.
            unlinkat(Dest, Name, 0);
            uncountFileBytes();
            if (attempt == MaxCopyTries)
                return QStringLiteral("The file changed while it was copied, %1 times in a row")
                    .arg(MaxCopyTries);
            In = UniqueFd();
            if (const QString reopened = openSource(Source, Name, Relative, In, Status);
                !reopened.isEmpty())
                return reopened;
        }
    }

    // Whether the source changed while it was copied: a second look at it differs from the one the
    // copy began with (In, or else Name in the folder Source), or, where it may be written
    // meanwhile, it no longer holds the data whose digest is Written (empty: nothing was written).
    // Unread gets the reason when the source cannot be read again.
    bool changedMeanwhile(int Source, const char* Name, const UniqueFd& In,
                          const struct stat& Status, const QByteArray& Written, QString& Unread) {
        struct stat after {};
        const bool looked =
            In.valid() ? fstat(In.get(), &after) == 0
                       : Name != nullptr && fstatat(Source, Name, &after, AT_SYMLINK_NOFOLLOW) == 0;
        if (!looked || Changed(Status, after))
            return true;
        if (!FOptions.sourceMayChange || Written.isEmpty())
            return false;
        return digestOfSource(Source, Name, In, Unread) != Written && Unread.isEmpty();
    }

    // The digest of the source's data as it is now.
    QByteArray digestOfSource(int Source, const char* Name, const UniqueFd& In, QString& Unread) {
        UniqueFd opened;
        if (!In.valid()) {
            struct stat status {};
            if (const QString failure = OpenRegularFileAt(Source, Name, false, opened, status);
                !failure.isEmpty()) {
                Unread = failure;
                return {};
            }
        }
        FHash.reset();
        qint64 read = 0;
        Unread = ReadWholeFile(
            In.valid() ? In.get() : opened.get(),
            [this](const char* Data, qint64 Bytes) { FHash.add(Data, Bytes); }, read);
        return Unread.isEmpty() ? FHash.result() : QByteArray();
    }

    void abandonHashing() {
        if (FJob != 0)
            FHashedBehind->abandon(std::exchange(FJob, 0));
    }

    QString copyOnce(int Dest, const char* Name, const QByteArray& Relative, const UniqueFd& In,
                     const struct stat& Status, QStringList& NotKept, bool HashedBehind) {
        FHash.reset();
        if (In.valid())
            return CopyOpenFileInto(In.get(), Status, Dest, Name,
                                    HashedBehind ? FHashedBehindHooks : FFileHooks, &NotKept);
        return FOptions.copyFile(QFile::decodeName(FFromPrefix + '/' + Relative),
                                 QFile::decodeName(FToPrefix + '/' + Relative));
    }

    void copyFolder(int Source, int Dest, const char* Name, const QByteArray& Relative,
                    bool Fresh) {
        const UniqueFd from(openat(Source, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (!from.valid() || fstat(from.get(), &status) != 0)
            return failAndClear(Dest, Name, Relative, Fresh,
                                Reason("Cannot open the folder", errno));
        // Copying the backup into itself would never end.
        if (status.st_dev == FToDevice && status.st_ino == FToInode)
            return fail(Relative, QStringLiteral("The destination folder itself, not copied"));
        // Only a mount point can bring another file system; most folders cost no look at the
        // mount table.
        if (status.st_dev != FDevice)
            if (const QString pseudo = PseudoFileSystemOf(from.get()); !pseudo.isEmpty()) {
                if (!Fresh)
                    if (const QString failure = RemoveEntryAt(Dest, Name); !failure.isEmpty())
                        fail(Relative, failure);
                return skip(Relative, pseudo);
            }
        bool made = true;
        if (!Fresh) {
            struct stat existing {};
            if (fstatat(Dest, Name, &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(existing.st_mode))
                made = false;
            else if (const QString failure = RemoveEntryAt(Dest, Name); !failure.isEmpty())
                return fail(Relative, failure);
        }
        // Private until its contents are in; the source's mode follows at the end, which also
        // lets a read-only folder be filled.
        if (made && mkdirat(Dest, Name, 0700) != 0 && errno != EEXIST) {
            stopOnDiskError(errno, Relative);
            return fail(Relative, Reason("Cannot create the folder", errno));
        }
        const UniqueFd to(openat(Dest, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!to.valid())
            return fail(Relative, Reason("Cannot create the folder", errno));
        // An earlier copy's folder already has the source's mode, which may not let it be
        // written or may show it to others.
        if (!made && fchmod(to.get(), 0700) != 0)
            return fail(Relative, Reason("Cannot write into the earlier copy", errno));
        ++FResult.foldersCopied;
        QByteArray relative = Relative;
        // The same folder of the previous backup, looked into without following a link.
        const UniqueFd previous(
            FPrevious < 0
                ? -1
                : openat(FPrevious, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int outer = std::exchange(FPrevious, previous.get());
        const dev_t outerDevice = std::exchange(FDevice, status.st_dev);
        copyContents(from.get(), to.get(), relative, made);
        FDevice = outerDevice;
        FPrevious = outer;
        // Writing the contents changed the folder's time, so it is set afterwards.
        if (const QString failure = finishFolder(from.get(), to.get(), status, Relative, !made);
            !failure.isEmpty())
            fail(Relative, failure);
    }

    void copyLink(int Source, int Dest, const char* Name, const QByteArray& Relative, bool Fresh) {
        struct stat status {};
        if (fstatat(Source, Name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return failAndClear(Dest, Name, Relative, Fresh, Reason("Cannot read the link", errno));
        // Some file systems report no size for links; the buffer grows until the target fits.
        FLinkTarget.resize(std::max<size_t>(size_t(status.st_size) + 1, 256));
        for (;;) {
            const ssize_t length = readlinkat(Source, Name, FLinkTarget.data(), FLinkTarget.size());
            if (length < 0)
                return failAndClear(Dest, Name, Relative, Fresh,
                                    Reason("Cannot read the link", errno));
            if (size_t(length) < FLinkTarget.size()) {
                FLinkTarget[size_t(length)] = 0;
                break;
            }
            FLinkTarget.resize(FLinkTarget.size() * 2);
        }
        // A link is made anew each time: cheaper than comparing it.
        if (!Fresh)
            if (const QString failure = RemoveEntryAt(Dest, Name); !failure.isEmpty())
                return fail(Relative, failure);
        if (symlinkat(FLinkTarget.data(), Dest, Name) != 0) {
            stopOnDiskError(errno, Relative);
            return fail(Relative, Reason("Cannot create the link", errno));
        }
        ++FResult.linksCopied;
        warn(Relative, KeepLinkOwner(Dest, Name, status));
        const struct timespec times[2] = {status.st_atim, status.st_mtim};
        if (utimensat(Dest, Name, times, AT_SYMLINK_NOFOLLOW) != 0)
            fail(Relative, Reason("Cannot set the modification time", errno));
    }

    // Entries of an earlier copy that the source no longer has.
    void removeExtras(int Dest, const QSet<QByteArray>& Names, const QByteArray& Relative) {
        std::vector<QByteArray> entries;
        if (!ListFolder(Dest, entries))
            return fail(Relative, Reason("Cannot read the earlier copy", errno));
        for (const QByteArray& entry : entries) {
            if (Names.contains(entry))
                continue;
            if (const QString failure = RemoveEntryAt(Dest, entry.constData()); !failure.isEmpty())
                fail(Relative.isEmpty() ? entry : Relative + '/' + entry,
                     QStringLiteral("Gone from the source, but the earlier copy stays: ") +
                         failure);
            else
                ++FResult.entriesRemoved;
        }
    }

    // Owner and attributes come before the mode, since a change of owner clears set-id bits; and
    // only now, since an inherited access list would open the folder's new contents to others.
    QString finishFolder(int Source, int Dest, const struct stat& Status,
                         const QByteArray& Relative, bool Reused) {
        warn(Relative, KeepOwner(Dest, Status) + CopyExtendedAttributes(Source, Dest, Reused));
        // FAT and exFAT refuse modes they cannot store.
        if (fchmod(Dest, Status.st_mode & 07777) != 0 && errno != EPERM && errno != EOPNOTSUPP)
            return Reason("Cannot set the folder mode", errno);
        const struct timespec times[2] = {Status.st_atim, Status.st_mtim};
        if (futimens(Dest, times) != 0)
            return Reason("Cannot set the modification time", errno);
        return {};
    }

    // The digest of a copy in the destination, read back (a kept or seam-made copy), or of the
    // first name of a hard-linked file listed earlier. Empty, with Failure set, when the copy
    // cannot be read.
    QByteArray digestOfCopy(int Dest, const char* Name, const struct stat& Status,
                            QString& Failure) {
        if (Status.st_nlink > 1 && FDigests.contains(KeyOf(Status)))
            return FDigests.value(KeyOf(Status));
        const UniqueFd copy(openat(Dest, Name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        if (!copy.valid()) {
            Failure = Reason("Cannot read the copy", errno);
            return {};
        }
        FHash.reset();
        qint64 read = 0;
        Failure = ReadWholeFile(
            copy.get(), [this](const char* Data, qint64 Bytes) { FHash.add(Data, Bytes); }, read);
        return Failure.isEmpty() ? FHash.result() : QByteArray();
    }

    void listInManifest(const QByteArray& Relative, const struct stat& Status,
                        const QByteArray& Digest) {
        if (Status.st_nlink > 1 && !Digest.isEmpty())
            FDigests.insert(KeyOf(Status), Digest);
        if (FOptions.manifest != nullptr)
            FOptions.manifest->add(Relative, Digest);
    }

    // A write that no other file would escape either ends the backup.
    void stopOnDiskError(int Error, const QByteArray& Relative) const {
        if (EBackupWriteError::EndsTheBackup(Error))
            throw EBackupWriteError(Error, reportPath(Relative), SystemErrorText(Error));
    }

    void progress() {
        if (FOptions.onProgress)
            FOptions.onProgress(FResult);
    }

    void checkCancel() const {
        if (FOptions.cancel != nullptr && FOptions.cancel->load(std::memory_order_relaxed))
            throw ECopyCancelled();
    }

    void blockWritten(qint64 Bytes) {
        FFileBytes += Bytes;
        FResult.bytesCopied += Bytes;
        if (FWrittenOut)
            FWrittenOut->written(Bytes);
        progress();
        checkCancel();
    }

    void uncountFileBytes() {
        FResult.bytesCopied -= FFileBytes;
        FFileBytes = 0;
    }

    // An item that failed leaves nothing of an earlier copy behind in its place.
    void failAndClear(int Dest, const char* Name, const QByteArray& Relative, bool Fresh,
                      const QString& Reason) {
        if (!Fresh)
            RemoveEntryAt(Dest, Name);
        fail(Relative, Reason);
    }

    QString reportPath(const QByteArray& Relative) const {
        return Relative.isEmpty() ? FFromText : QFile::decodeName(FFromPrefix + '/' + Relative);
    }

    void fail(const QByteArray& Relative, const QString& Reason) {
        ++FResult.failed;
        if (FOptions.onFailure)
            FOptions.onFailure(reportPath(Relative), Reason);
    }

    void failRoot(const QString& Reason) { fail({}, Reason); }

    void skip(const QByteArray& Relative, const QString& FileSystem) {
        if (FOptions.onSkipped)
            FOptions.onSkipped(reportPath(Relative),
                               QStringLiteral("A %1 file system, whose entries the kernel makes up "
                                              "rather than stores")
                                   .arg(FileSystem));
    }

    void warn(const QByteArray& Relative, const QStringList& NotKept) {
        for (const QString& what : NotKept) {
            ++FResult.warnings;
            if (FOptions.onWarning)
                FOptions.onWarning(reportPath(Relative), what);
        }
    }

    const TreeCopyOptions& FOptions;
    const QString FFromText;
    const QByteArray FFrom;
    const QByteArray FFromPrefix;
    const QByteArray FToPrefix;
    FileCopyHooks FFileHooks;
    dev_t FToDevice = 0;
    ino_t FToInode = 0;
    // The device of the source folder being copied.
    dev_t FDevice = 0;
    int FDestRoot = -1;
    std::vector<char> FLinkTarget;
    // The first copy of each multiply linked source file met so far, by the source's identity,
    // as a path relative to the destination.
    QHash<InodeKey, QByteArray> FHardLinks;
    // The digests of multiply linked files listed so far, by the source's identity.
    QHash<InodeKey, QByteArray> FDigests;
    Sha256Pipeline FHash;
    // The folder of the previous backup that matches the one being copied, or -1.
    int FPrevious = -1;
    // Whether files may still be cloned or hard-linked from the previous backup.
    bool FCloning = true;
    bool FCloneTried = false;
    bool FLinking = true;
    QSet<QString> FNotes;
    // The file being copied, for a write error that ends the backup.
    QByteArray FCurrent;
    TreeCopyResult FResult;
    // Bytes written of the file being copied.
    qint64 FFileBytes = 0;
    std::optional<BackgroundSync> FWrittenOut;
    // A copy whose digest is being made behind it, to be listed once that is ready.
    struct HashedBehind {
        QByteArray relative;
        struct stat status;
        CopyDigests::Job hashing;
        UniqueFd folder;
        QByteArray name;
    };
    std::optional<CopyDigests> FHashedBehind;
    FileCopyHooks FHashedBehindHooks;
    // The copy being made, when its digest is made behind it.
    CopyDigests::Job FJob = 0;
    std::deque<HashedBehind> FListBehind;
};

} // namespace

TreeCopyResult CopyFolderTree(const QString& FromFolder, const QString& ToFolder,
                              const TreeCopyOptions& options) {
    UniqueFd destination;
    if (const QString reason = CreateAndOpenFolder(ToFolder, destination); !reason.isEmpty())
        throw Exception(QStringLiteral("Cannot create folder: ") + ToFolder +
                        QStringLiteral("\r\n") + reason);
    return CopyFolderTreeInto(FromFolder, destination.get(), ToFolder, options);
}

TreeCopyResult CopyFolderTreeInto(const QString& FromFolder, int ToFolderFd,
                                  const QString& ToFolder, const TreeCopyOptions& options) {
    return TreeCopier(FromFolder, ToFolder, options).run(ToFolderFd);
}

QString CreateAndOpenFolder(const QString& Folder, UniqueFd& Opened) {
    const QByteArray path = QFile::encodeName(Folder);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()), error);
    Opened = UniqueFd(open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (Opened.valid())
        return {};
    return error ? QString::fromStdString(error.message())
                 : SystemErrorText(path.isEmpty() ? ENOENT : errno);
}

QString RemoveEntryTreeAt(int Folder, const char* Name) {
    return RemoveEntryAt(Folder, Name);
}
