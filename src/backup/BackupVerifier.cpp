#include "BackupVerifier.h"

#include "Assert.h"
#include "BackupManifest.h"
#include "BackupProgress.h"
#include "BackupRecord.h"
#include "ClockProvider.h"
#include "DirHandle.h"
#include "FileCopy.h"
#include "ReplaceFileAt.h"
#include "Sha256Pipeline.h"
#include "StagedBackup.h"
#include "UniqueFd.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using Entry = BackupManifest::Entry;
using Problem = BackupVerifier::Problem;
using Kind = BackupVerifier::Problem::Kind;

// Large enough that a system call costs little next to hashing what it brings.
constexpr qint64 ReadSize = qint64(4) << 20;

// Kernels before 5.6, and sandboxes that filter the system calls they do not know, refuse
// openat2; once is enough to know.
std::atomic<bool> KernelLacksOpenat2{false};

QByteArray FolderName(int Number) {
    return "Thunderbird" + QByteArray::number(Number);
}

// A backup never lists anything else, and ".", ".." or an empty component could only point
// somewhere other than where the name says.
bool PlainRelativePath(const QByteArray& Path) {
    if (Path.isEmpty() || Path.startsWith('/'))
        return false;
    for (const QByteArray& component : Path.split('/'))
        if (component.isEmpty() || component == "." || component == "..")
            return false;
    return true;
}

UniqueFd OpenWithOpenat2(int Folder, const QByteArray& Path, int Flags) {
    open_how how{};
    how.flags = quint64(Flags | O_NOFOLLOW | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return UniqueFd(int(syscall(SYS_openat2, Folder, Path.constData(), &how, sizeof how)));
}

// The folders on the way are opened as paths only, never followed when they are links, and
// checked to be folders before the next name is looked up in them.
UniqueFd OpenStepwise(int Folder, const QByteArray& Path, int Flags) {
    UniqueFd parent;
    int at = Folder;
    qsizetype start = 0;
    for (qsizetype slash = Path.indexOf('/'); slash >= 0; slash = Path.indexOf('/', start)) {
        const QByteArray name = Path.mid(start, slash - start);
        UniqueFd next(openat(at, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (!next.valid() || fstat(next.get(), &status) != 0)
            return {};
        if (!S_ISDIR(status.st_mode)) {
            errno = S_ISLNK(status.st_mode) ? ELOOP : ENOTDIR;
            return {};
        }
        parent = std::move(next);
        at = parent.get();
        start = slash + 1;
    }
    return UniqueFd(openat(at, Path.constData() + start, Flags | O_NOFOLLOW | O_CLOEXEC));
}

// Opens Path beneath Folder without following any link on the way; errno tells why not (ELOOP:
// a link stands in the path).
UniqueFd OpenBeneath(int Folder, const QByteArray& Path, int Flags, bool Kernel) {
    if (Kernel && !KernelLacksOpenat2.load(std::memory_order_relaxed)) {
        UniqueFd file = OpenWithOpenat2(Folder, Path, Flags);
        if (file.valid() || (errno != ENOSYS && errno != EPERM))
            return file;
        KernelLacksOpenat2.store(true, std::memory_order_relaxed);
    }
    return OpenStepwise(Folder, Path, Flags);
}

// One run of the check over an open backup folder.
class FolderCheck {
public:
    FolderCheck(int Folder, const QList<Entry>& Entries, const BackupVerifier::Options& Options,
                BackupVerifier::Result& Result)
        : FFolder(Folder), FEntries(Entries), FOptions(Options), FResult(Result),
          FBuffers(std::make_unique_for_overwrite<char[]>(ReadSize * Buffers)) {}

    // False when cancelled.
    bool run() {
        if (!walk())
            return false;
        const BackupVerifier::Subset subset = FOptions.subset;
        for (qsizetype i = subset.index - 1; i < FEntries.size(); i += subset.count) {
            FTotalBytes += FSizes.value(FEntries[i].path, 0);
            ++FResult.entries;
        }
        showProgress();
        for (qsizetype i = subset.index - 1; i < FEntries.size(); i += subset.count) {
            if (cancelled() || !check(FEntries[i]))
                return false;
            showProgress();
        }
        reportExtras();
        return true;
    }

private:
    struct FileId {
        dev_t device;
        ino_t inode;
        bool operator==(const FileId&) const = default;
    };
    friend size_t qHash(const FileId& Id, size_t Seed) {
        return qHashMulti(Seed, quint64(Id.device), quint64(Id.inode));
    }

    bool cancelled() const {
        return FOptions.cancel != nullptr && FOptions.cancel->load(std::memory_order_relaxed);
    }

    void report(Kind What, const QByteArray& Path, const QString& Reason = {}) {
        const Problem problem{What, Path, Reason};
        FResult.problems.append(problem);
        if (FOptions.onProblem)
            FOptions.onProblem(problem);
    }

    void showProgress() {
        if (!FOptions.onProgress)
            return;
        TreeCopyResult soFar;
        soFar.filesCopied = FResult.filesRead;
        soFar.bytesCopied = FResult.bytesRead;
        soFar.filesKept = FFilesPassed;
        soFar.bytesKept = FBytesPassed;
        soFar.totalFiles = FResult.entries;
        soFar.totalBytes = FTotalBytes;
        FOptions.onProgress(soFar);
    }

    // The regular files in the backup folder with their sizes: the totals to show progress
    // against, and the files the manifest does not list. False when cancelled.
    bool walk() {
        QList<QByteArray> pending{QByteArray()};
        while (!pending.isEmpty()) {
            if (cancelled())
                return false;
            const QByteArray folder = pending.takeLast();
            UniqueFd fd = folder.isEmpty() ? UniqueFd(fcntl(FFolder, F_DUPFD_CLOEXEC, 0))
                                           : OpenBeneath(FFolder, folder, O_RDONLY | O_DIRECTORY,
                                                         FOptions.kernelResolve);
            DirHandle listing(fd.valid() ? fdopendir(fd.get()) : nullptr);
            if (!listing) {
                report(Kind::Unreadable, folder,
                       QStringLiteral("Cannot list the folder: ") + SystemErrorText(errno));
                continue;
            }
            fd.release();
            list(listing.get(), folder, pending);
        }
        return true;
    }

    void list(DIR* Listing, const QByteArray& Folder, QList<QByteArray>& Pending) {
        const QByteArray prefix = Folder.isEmpty() ? QByteArray() : Folder + '/';
        for (;;) {
            // The end of a listing and a failure to read it differ only in errno.
            errno = 0;
            const dirent* entry = readdir(Listing);
            if (entry == nullptr)
                break;
            if (IsDotOrDotDot(entry->d_name))
                continue;
            unsigned char type = entry->d_type;
            struct stat status {};
            if (type == DT_REG || type == DT_UNKNOWN) {
                // Gone since it was listed: nothing to say about it.
                if (fstatat(dirfd(Listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = IFTODT(status.st_mode);
            }
            if (type == DT_DIR)
                Pending.append(prefix + entry->d_name);
            else if (type == DT_REG)
                FSizes.insert(prefix + entry->d_name, status.st_size);
        }
        if (errno != 0)
            report(Kind::Unreadable, Folder,
                   QStringLiteral("Cannot list the folder: ") + SystemErrorText(errno));
    }

    // False when cancelled.
    bool check(const Entry& Listed) {
        UniqueFd file;
        struct stat status {};
        if (const std::optional<Problem> problem = openListed(Listed.path, file, status))
            return pass(*problem);
        QByteArray digest;
        QString why;
        if (!digestOf(file.get(), status, digest, why))
            return why.isEmpty() ? false : pass({Kind::Unreadable, Listed.path, why});
        ++FResult.filesChecked;
        if (digest != Listed.digest)
            report(Kind::Changed, Listed.path);
        return true;
    }

    // Opens the listed file and confirms it is a regular file; otherwise says what is wrong.
    std::optional<Problem> openListed(const QByteArray& Path, UniqueFd& File,
                                      struct stat& Status) const {
        if (!PlainRelativePath(Path))
            return Problem{Kind::Unreadable, Path, NotInside()};
        File = OpenBeneath(FFolder, Path, O_RDONLY | O_NONBLOCK | O_NOCTTY, FOptions.kernelResolve);
        if (!File.valid()) {
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR)
                return Problem{Kind::Missing, Path, {}};
            return Problem{Kind::Unreadable, Path, OpenFailure(error)};
        }
        if (fstat(File.get(), &Status) != 0)
            return Problem{Kind::Unreadable, Path,
                           QStringLiteral("Read error: ") + SystemErrorText(errno)};
        if (!S_ISREG(Status.st_mode))
            return Problem{
                Kind::Unreadable, Path,
                QStringLiteral("Not a regular file (%1)").arg(FileTypeName(Status.st_mode))};
        // Only a FIFO would have blocked on opening; reads of a regular file want no such flag.
        fcntl(File.get(), F_SETFL, 0);
        return std::nullopt;
    }

    static QString NotInside() {
        return QStringLiteral("Not a path inside the backup folder, so it was not read");
    }

    static QString OpenFailure(int Error) {
        if (Error == ELOOP)
            return QStringLiteral("A symbolic link stands in its path, and links are not "
                                  "followed");
        if (Error == EXDEV)
            return NotInside();
        return QStringLiteral("Cannot open the file for reading: ") + SystemErrorText(Error);
    }

    // A listed file that could not be checked: reported, and counted as done for the progress.
    bool pass(const Problem& What) {
        report(What.kind, What.path, What.reason);
        ++FFilesPassed;
        FBytesPassed += FSizes.value(What.path, 0);
        return true;
    }

    // The open file's digest: that of another of its names when it was read before, else read.
    // False with Why on a read error, and with Why empty when cancelled.
    bool digestOf(int File, const struct stat& Status, QByteArray& Digest, QString& Why) {
        const FileId id{Status.st_dev, Status.st_ino};
        const auto known = Status.st_nlink > 1 ? FDigests.constFind(id) : FDigests.constEnd();
        if (known != FDigests.constEnd()) {
            Digest = *known;
            ++FFilesPassed;
            FBytesPassed += Status.st_size;
            FResult.bytesChecked += Status.st_size;
            return true;
        }
        qint64 bytes = 0;
        if (!hashWhole(File, Status.st_size, Digest, bytes, Why))
            return false;
        ++FResult.filesRead;
        FResult.bytesChecked += bytes;
        if (Status.st_nlink > 1)
            FDigests.insert(id, Digest);
        return true;
    }

    // Reads the open file from its start, Size bytes as far as it knows. False with Why on a read
    // error, and with Why empty when cancelled.
    bool hashWhole(int File, qint64 Size, QByteArray& Digest, qint64& Bytes, QString& Why) {
        if (Size > ReadSize)
            posix_fadvise(File, 0, 0, POSIX_FADV_SEQUENTIAL);
        FHash.reset();
        for (;;) {
            if (cancelled())
                return false;
            // The digest of a block goes on in its own thread while the next is read; a block
            // is not read into again before the pipeline is done with it.
            char* buffer = FBuffers.get() + ReadSize * (FNextBuffer++ % Buffers);
            const ssize_t got = read(File, buffer, size_t(ReadSize));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                Why = QStringLiteral("Read error: ") + SystemErrorText(errno);
                FResult.bytesRead -= Bytes;
                return false;
            }
            if (got == 0)
                break;
            FHash.add(buffer, got);
            Bytes += got;
            FResult.bytesRead += got;
            showProgress();
        }
        Digest = FHash.result();
        return true;
    }

    void reportExtras() {
        QSet<QByteArray> listed;
        listed.reserve(FEntries.size());
        for (const Entry& entry : FEntries)
            listed.insert(entry.path);
        QList<QByteArray> extras;
        for (auto it = FSizes.cbegin(); it != FSizes.cend(); ++it)
            if (!listed.contains(it.key()))
                extras.append(it.key());
        std::sort(extras.begin(), extras.end());
        for (const QByteArray& extra : extras)
            report(Kind::Extra, extra);
    }

    const int FFolder;
    const QList<Entry>& FEntries;
    const BackupVerifier::Options& FOptions;
    BackupVerifier::Result& FResult;
    static constexpr int Buffers = Sha256Pipeline::MaxPending + 2;
    std::unique_ptr<char[]> FBuffers;
    unsigned FNextBuffer = 0;
    Sha256Pipeline FHash;
    QHash<QByteArray, qint64> FSizes;
    // The digests of files with more than one name, by the file.
    QHash<FileId, QByteArray> FDigests;
    qint64 FTotalBytes = 0;
    // Names not read: another name's digest reused, or nothing there to read.
    qint64 FFilesPassed = 0;
    qint64 FBytesPassed = 0;
};

QString ShellQuoted(const QString& Text) {
    QString quoted = Text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// Why the folder of the backup could not be opened: Error is the failed open's.
QString FolderAbsence(int RootFd, const QString& Root, int Number, int Error) {
    const QString folder = StagedBackup::FinalFolder(Root, Number);
    struct stat status {};
    const QByteArray name = FolderName(Number);
    if (Error == ENOENT) {
        if (fstatat(RootFd, (name + ".partial").constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
            return QStringLiteral("Backup %1 is unfinished: there is only %2, the copy of a "
                                  "backup that is still being made or was interrupted (the next "
                                  "backup with number %3 goes on with it).")
                .arg(QLatin1String(name), StagedBackup::StagingFolder(Root, Number))
                .arg(Number);
        return QStringLiteral("There is no backup %1: %2 does not exist.")
            .arg(QLatin1String(name), folder);
    }
    if (fstatat(RootFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(status.st_mode))
        return QStringLiteral("%1 is not a backup folder but a %2.")
            .arg(Root + QLatin1String(name), FileTypeName(status.st_mode));
    return QStringLiteral("Cannot open the backup folder %1: %2")
        .arg(folder, SystemErrorText(Error));
}

// What to do about a backup made before backups had manifests: compare it with its profile.
QString ManifestAbsence(int RootFd, const QString& Root, int Number) {
    BackupRecord record;
    const bool recorded = BackupRecord::Load(RootFd, Number, record) && !record.profile.isEmpty();
    return QStringLiteral("Backup %1 has no manifest (%2), so there is nothing to check its files "
                          "against: it was made by an older Pelliwick. To compare it with the "
                          "profile it was made from instead%3 (changes made there since the "
                          "backup show up too):\n  diff -r %4 %5")
        .arg(QLatin1String(FolderName(Number)),
             Root + QLatin1String(BackupManifest::FileName(Number)),
             recorded ? QString() : QStringLiteral(", with its folder in place of PROFILE_FOLDER"),
             recorded ? ShellQuoted(record.profile) : QStringLiteral("PROFILE_FOLDER"),
             ShellQuoted(Root + QLatin1String(FolderName(Number))));
}

// Reads the manifest into Entries; returns an empty text or why the backup cannot be checked.
QString ReadManifest(int RootFd, const QString& Root, int Number, QList<Entry>& Entries) {
    const QByteArray name = BackupManifest::FileName(Number);
    const QString path = Root + QLatin1String(name);
    struct stat status {};
    if (fstatat(RootFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        return ManifestAbsence(RootFd, Root, Number);
    QByteArray text;
    if (const QString why = ReadFileAt(RootFd, name, text); !why.isEmpty())
        return QStringLiteral("Cannot read the manifest %1: %2").arg(path, why);
    if (const QString damage = BackupManifest::Parse(text, Entries); !damage.isEmpty())
        return QStringLiteral("The manifest %1 is damaged (%2), so the backup cannot be checked "
                              "against it.")
            .arg(path, damage);
    return {};
}

// Empty when the outcome is in the backup's record now; otherwise why not.
QString StoreOutcome(int RootFd, const QString& Root, int Number,
                     const BackupVerifier::Result& Result) {
    const QByteArray name = BackupRecord::FileName(Number);
    const QString path = Root + QLatin1String(name);
    struct stat status {};
    if (fstatat(RootFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        return QStringLiteral("Backup %1 has no record (%2): it was made by an older Pelliwick, "
                              "so the result was not stored.")
            .arg(QLatin1String(FolderName(Number)), path);
    BackupRecord record;
    QString why;
    if (!BackupRecord::Load(RootFd, Number, record, &why))
        return QStringLiteral("The result was not stored: the record %1 cannot be read (%2).")
            .arg(path, why);
    // Saving goes by the number inside; a record under another's name must not clobber that one.
    if (record.number != Number)
        return QStringLiteral("The result was not stored: the record %1 is that of backup %2.")
            .arg(path)
            .arg(record.number);
    record.verified = ClockProvider::current().now();
    record.verifiedChanged = Result.count(Kind::Changed);
    record.verifiedMissing = Result.count(Kind::Missing);
    record.verifiedUnreadable = Result.count(Kind::Unreadable);
    record.verifiedExtra = Result.count(Kind::Extra);
    record.verifiedSubset = Result.subset.index;
    record.verifiedSubsets = Result.subset.count;
    if (const QString failure = record.save(RootFd); !failure.isEmpty())
        return QStringLiteral("The result was not stored in %1: %2").arg(path, failure);
    return {};
}

BackupVerifier::Result CannotCheck(BackupVerifier::Result& Result, const QString& Why) {
    Result.outcome = BackupVerifier::Outcome::CannotCheck;
    Result.whyNot = Why;
    return Result;
}

} // namespace

qint64 BackupVerifier::Result::count(Problem::Kind kind) const {
    return std::count_if(problems.cbegin(), problems.cend(),
                         [kind](const Problem& problem) { return problem.kind == kind; });
}

BackupVerifier::BackupVerifier(const QString& Root, int Number) : FRoot(Root), FNumber(Number) {}

QString BackupVerifier::folder() const {
    return StagedBackup::FinalFolder(FRoot, FNumber);
}

BackupVerifier::Result BackupVerifier::run(const Options& options) const {
    Assert(options.subset.count >= 1 && options.subset.index >= 1 &&
               options.subset.index <= options.subset.count,
           QStringLiteral("BackupVerifier: subset %1 of %2 does not exist")
               .arg(options.subset.index)
               .arg(options.subset.count));
    Result result;
    result.subset = options.subset;
    const UniqueFd root(
        open(QFile::encodeName(FRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
        const int error = errno;
        return CannotCheck(result, QStringLiteral("Cannot open the backup root %1: %2")
                                       .arg(FRoot, SystemErrorText(error)));
    }
    const UniqueFd folder(openat(root.get(), FolderName(FNumber).constData(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) {
        const int error = errno;
        return CannotCheck(result, FolderAbsence(root.get(), FRoot, FNumber, error));
    }
    QList<Entry> entries;
    if (const QString why = ReadManifest(root.get(), FRoot, FNumber, entries); !why.isEmpty())
        return CannotCheck(result, why);

    if (!FolderCheck(folder.get(), entries, options, result).run()) {
        result.outcome = Outcome::Cancelled;
        return result;
    }
    result.outcome = result.problems.isEmpty() ? Outcome::Intact : Outcome::Damaged;
    result.recordNote = StoreOutcome(root.get(), FRoot, FNumber, result);
    return result;
}

QString BackupVerifier::summary(const Result& result, const QLocale& locale) const {
    QString backup = QLatin1String(FolderName(FNumber));
    if (!result.subset.whole())
        backup +=
            QStringLiteral(", subset %1 of %2,").arg(result.subset.index).arg(result.subset.count);
    switch (result.outcome) {
    case Outcome::Intact:
        return QStringLiteral("Backup %1 is intact: %2 files, %3 checked.")
            .arg(backup, locale.toString(result.filesChecked),
                 DataSizeText(result.bytesChecked, locale));
    case Outcome::Damaged:
        return QStringLiteral("Backup %1 is damaged: %2 changed, %3 missing, %4 unreadable, %5 "
                              "extra.")
            .arg(backup, locale.toString(result.count(Problem::Kind::Changed)),
                 locale.toString(result.count(Problem::Kind::Missing)),
                 locale.toString(result.count(Problem::Kind::Unreadable)),
                 locale.toString(result.count(Problem::Kind::Extra)));
    case Outcome::Cancelled:
        return QStringLiteral("The check of backup %1 was cancelled after %2 of %3 files; its "
                              "result was not stored.")
            .arg(backup, locale.toString(result.filesChecked), locale.toString(result.entries));
    case Outcome::CannotCheck:
        break;
    }
    return result.whyNot;
}
