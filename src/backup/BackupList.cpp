/*
 * Lists the backups of a root: each entry named Thunderbird<N> or Thunderbird<N>.partial that is a
 * real folder becomes an Entry. ReadRoot reads the root through one descriptor and passes each
 * match to ReadEntry. ReadEntry notes whether a manifest file exists and, for finished folders,
 * reads the record into the entry's state and counts. When measuring, it adds bytesOnlyHere and
 * walks the tree of any folder without a usable record. Entries are sorted by number, a finished
 * folder before a .partial one; Read measures and ReadRecords does not.
 */
#include "BackupList.h"

#include "BackupManifest.h"
#include "DirHandle.h"
#include "FileCopy.h"
#include "HeldOnlyHere.h"
#include "PathText.h"
#include "TreeSize.h"
#include "UniqueFd.h"

#include <QByteArrayView>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using Entry = BackupList::Entry;
using State = BackupList::State;

constexpr QByteArrayView BaseName = "Thunderbird";
constexpr QByteArrayView StagingSuffix = ".partial";
// Five digits cap N at 99999, BackupCommand's MaxBackupNumber, and keep toInt in range.
constexpr qsizetype MaxDigits = 5;

// "0" passes, "07" and an empty text fail, so each number has one folder name.
bool IsDecimalWithoutLeadingZero(QByteArrayView Digits) {
    if (Digits.isEmpty() || (Digits.size() > 1 && Digits.front() == '0'))
        return false;
    return std::all_of(Digits.begin(), Digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool StatAt(int RootFd, const QByteArray& Name, struct stat& Status) {
    return fstatat(RootFd, Name.constData(), &Status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsFolderAt(int RootFd, const QByteArray& Name) {
    struct stat status {};
    return StatAt(RootFd, Name, status) && S_ISDIR(status.st_mode);
}

bool IsFileAt(int RootFd, const QByteArray& Name) {
    struct stat status {};
    return StatAt(RootFd, Name, status) && S_ISREG(status.st_mode);
}

// MeasureTree takes a path. The folder's descriptor, named through /proc, is the very folder this
// listing found, whatever has been renamed or linked into its place since.
TreeSize CountFolder(int RootFd, const QByteArray& Name) {
    const UniqueFd folder(
        openat(RootFd, Name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A folder that cannot be opened, or has become a link, counts as zero.
    if (!folder.valid())
        return {};
    return MeasureTree(QStringLiteral("/proc/self/fd/%1").arg(folder.get()));
}

// Why the record of Number cannot be used, or an empty text once it is in Record. Sets NoRecord
// when there is none at all.
QString LoadRecord(int RootFd, int Number, BackupRecord& Record, bool& NoRecord) {
    const QByteArray name = BackupRecord::FileName(Number);
    struct stat status {};
    // The record name itself is stat'ed, so a link is reported as a link.
    if (!StatAt(RootFd, name, status)) {
        const int error = errno;
        // Only ENOENT means no record; any other error makes the record unreadable.
        NoRecord = error == ENOENT;
        return SystemErrorText(error);
    }
    // Said in words here: reading a link or a folder fails with a system error that tells little.
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("a symbolic link");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("not a file");
    QString why;
    if (!BackupRecord::Load(RootFd, Number, Record, &why))
        return why;
    // A record copied or renamed by hand would describe some other backup.
    if (Record.number < 0)
        return QStringLiteral("it names no backup");
    if (Record.number != Number)
        return QStringLiteral("it is the record of backup %1").arg(Record.number);
    return {};
}

void ReadRecordOf(int RootFd, Entry& Backup) {
    bool noRecord = false;
    const QString why = LoadRecord(RootFd, Backup.number, Backup.record, noRecord);
    if (why.isEmpty()) {
        Backup.state = Backup.record.complete() ? State::Complete : State::Incomplete;
        Backup.files = Backup.record.files;
        Backup.bytes = Backup.record.bytes;
        return;
    }
    // A record that failed to load is reset, so no half-read fields stay in the entry.
    Backup.record = BackupRecord();
    Backup.state = noRecord ? State::NoRecord : State::UnreadableRecord;
    if (!noRecord)
        Backup.why = why;
}

// A record describes a finished backup: a .partial folder is counted even when one stands
// beside it.
Entry ReadEntry(int RootFd, const QString& Root, const QByteArray& Name, int Number,
                bool Unfinished, bool Measure) {
    Entry backup;
    backup.number = Number;
    backup.folder = Root + QFile::decodeName(Name) + u'/';
    // True only for a regular file; a link or folder of that name counts as no manifest.
    backup.manifest = IsFileAt(RootFd, BackupManifest::FileName(Number));
    if (Unfinished)
        backup.state = State::Unfinished;
    else
        ReadRecordOf(RootFd, backup);
    if (!Measure)
        return backup;
    const UniqueFd folder(
        openat(RootFd, Name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Measured for every entry, complete ones included.
    if (folder.valid())
        backup.bytesOnlyHere = HeldOnlyHere(folder.get());
    // Complete and Incomplete keep the record's counts; any other state is counted by walking the
    // folder, and counted is set.
    if (backup.state == State::Complete || backup.state == State::Incomplete)
        return backup;
    const TreeSize size = CountFolder(RootFd, Name);
    backup.files = size.files;
    backup.bytes = size.bytes;
    backup.counted = true;
    return backup;
}

bool ComesFirst(const Entry& A, const Entry& B) {
    const bool unfinishedA = A.state == State::Unfinished;
    const bool unfinishedB = B.state == State::Unfinished;
    // Gives the order 3, 3.partial, 4.
    return A.number != B.number ? A.number < B.number : !unfinishedA && unfinishedB;
}

QString ReadRoot(const QString& Root, QList<Entry>& Entries, bool Measure) {
    Entries.clear();
    if (Root.isEmpty())
        return QStringLiteral("no folder given");
    const QString root = WithTrailingDelimiter(Root);
    UniqueFd opened(open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.valid())
        return SystemErrorText(errno);
    const DirHandle dir(fdopendir(opened.get()));
    if (!dir)
        return SystemErrorText(errno);
    // The listing owns the descriptor from here on; every look below the root goes through it.
    opened.release();
    const int rootFd = dirfd(dir.get());
    for (;;) {
        // Reset so that a null from readdir can tell the end from an error.
        errno = 0;
        const dirent* item = readdir(dir.get());
        if (item == nullptr)
            break;
        const QByteArray name(item->d_name);
        int number = -1;
        bool unfinished = false;
        // A link named Thunderbird5, even to a folder, is left out.
        if (BackupList::ParseFolderName(name, number, unfinished) && IsFolderAt(rootFd, name))
            Entries.append(ReadEntry(rootFd, root, name, number, unfinished, Measure));
    }
    // A read error drops the entries read so far.
    if (errno != 0) {
        const int error = errno;
        Entries.clear();
        return SystemErrorText(error);
    }
    std::sort(Entries.begin(), Entries.end(), ComesFirst);
    return {};
}

} // namespace

bool BackupList::ParseFolderName(const QByteArray& Name, int& Number, bool& Unfinished) {
    QByteArrayView rest(Name);
    if (!rest.startsWith(BaseName))
        return false;
    rest = rest.sliced(BaseName.size());
    // "Thunderbird12.partial" leaves "12.partial", sets Unfinished and then "12", giving 12;
    // "Thunderbird.partial" leaves no digits and fails.
    Unfinished = rest.endsWith(StagingSuffix);
    if (Unfinished)
        rest.chop(StagingSuffix.size());
    if (rest.size() > MaxDigits || !IsDecimalWithoutLeadingZero(rest))
        return false;
    Number = rest.toInt();
    return true;
}

QString BackupList::Read(const QString& Root, QList<Entry>& Entries) {
    return ReadRoot(Root, Entries, true);
}

QString BackupList::ReadRecords(const QString& Root, QList<Entry>& Entries) {
    return ReadRoot(Root, Entries, false);
}
