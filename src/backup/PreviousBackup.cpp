/*
 * Picks the newest earlier finished backup under a backup root that can serve as the base for a
 * new one, and answers questions about its files. find lists the finished folders numbered below
 * the given one, highest first, and calls take on each until one passes. take checks the record,
 * manifest and list of file states, then opens the folder. The found number, folder and file table
 * change only when every check passes. file looks up a relative path in that table, and
 * unchangedBytes uses it to sum profile files whose state still matches.
 */
#include "PreviousBackup.h"

#include "BackupList.h"
#include "BackupManifest.h"
#include "BackupRecord.h"
#include "FileCopy.h"
#include "FolderEntries.h"
#include "ReplaceFileAt.h"
#include "StagedBackup.h"

#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace {

// The numbers of the finished backup folders in the open root below Number, highest first.
std::vector<int> EarlierFolders(int RootFd, int Number) {
    std::vector<int> numbers;
    // Names that ParseFolderName rejects, unfinished folders, and numbers at or above Number are
    // all left out.
    ForEachEntryIn(RootFd, [Number, &numbers](const dirent& Entry) {
        int number = -1;
        bool unfinished = false;
        if (BackupList::ParseFolderName(Entry.d_name, number, unfinished) && !unfinished &&
            number < Number)
            numbers.push_back(number);
    });
    // Newest first, so the backup tried first is the one closest to Number.
    std::sort(numbers.begin(), numbers.end(), std::greater<int>());
    return numbers;
}

} // namespace

bool PreviousBackup::find(int RootFd, int Number, QString* Why) {
    QString firstReason;
    bool found = false;
    for (const int candidate : EarlierFolders(RootFd, Number)) {
        // Why gets the reason of the first candidate passed over, even when a later one is taken.
        // If 7 is incomplete and 6 passes, the result is true and Why names 7.
        const QString reason = take(RootFd, candidate);
        found = reason.isEmpty();
        if (found)
            break;
        if (firstReason.isEmpty())
            firstReason =
                StagedBackup::FolderName(candidate) + QStringLiteral(" is passed over: ") + reason;
    }
    if (Why != nullptr)
        *Why = firstReason;
    return found;
}

bool PreviousBackup::find(const QString& Root, int Number, QString* Why) {
    const UniqueFd root(
        open(QFile::encodeName(Root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.valid())
        return find(root.get(), Number, Why);
    // A root that cannot be opened gives false with no reason.
    if (Why != nullptr)
        Why->clear();
    return false;
}

// The checks run in order and return the first failure text. A failed take leaves the result of
// any earlier successful take untouched.
QString PreviousBackup::take(int RootFd, int Number) {
    BackupRecord record;
    QString why;
    if (!BackupRecord::Load(RootFd, Number, record, &why))
        return QStringLiteral("its record cannot be read (") + why + u')';
    if (record.number != Number)
        return QStringLiteral("its record is that of another backup");
    if (!record.complete())
        return QStringLiteral("it is incomplete");
    if (record.verifiedDamaged())
        return QStringLiteral("its last check found it damaged");
    if (record.sources.isEmpty())
        return QStringLiteral("its record does not say what the profile's files looked like");
    QByteArray manifestText;
    QByteArray sourcesText;
    QList<BackupManifest::Entry> digests;
    QHash<QByteArray, BackupSources::State> states;
    if (const QString failure = ReadFileAt(RootFd, BackupManifest::FileName(Number), manifestText);
        !failure.isEmpty())
        return QStringLiteral("its manifest cannot be read (") + failure + u')';
    if (const QString failure = BackupManifest::Parse(manifestText, digests); !failure.isEmpty())
        return QStringLiteral("its manifest is damaged (") + failure + u')';
    if (const QString failure = ReadFileAt(RootFd, BackupSources::FileName(Number), sourcesText);
        !failure.isEmpty())
        return QStringLiteral("its list of file states cannot be read (") + failure + u')';
    if (const QString failure = BackupSources::Parse(sourcesText, states); !failure.isEmpty())
        return QStringLiteral("its list of file states is damaged (") + failure + u')';
    UniqueFd folder(openat(RootFd, QFile::encodeName(StagedBackup::FolderName(Number)).constData(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return QStringLiteral("its folder cannot be opened (") + SystemErrorText(errno) + u')';
    FFiles.clear();
    // Only paths present in both the manifest and the state list enter the table; a path in just
    // one of them is dropped.
    for (const BackupManifest::Entry& entry : digests)
        if (const auto state = states.constFind(entry.path); state != states.cend())
            FFiles.insert(entry.path, {*state, entry.digest});
    FNumber = Number;
    FFolder = std::move(folder);
    return {};
}

const PreviousBackup::File* PreviousBackup::file(const QByteArray& Relative) const {
    const auto found = FFiles.constFind(Relative);
    // The pointer points into FFiles and stays valid only until the next successful take clears
    // it.
    return found == FFiles.cend() ? nullptr : &*found;
}

qint64 PreviousBackup::unchangedBytes(const QString& Profile) const {
    namespace fs = std::filesystem;
    if (!found())
        return 0;
    // Walk errors end the loop and return the sum so far. Entries that cannot be examined and
    // entries that are not regular files are skipped.
    const fs::path root(QFile::encodeName(Profile).toStdString());
    qint64 bytes = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        struct stat status {};
        if (lstat(it->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        // For profile /p and file /p/a/b, the key looked up is "a/b".
        const std::string relative = it->path().lexically_relative(root).native();
        const File* before = file(QByteArray::fromStdString(relative));
        if (before != nullptr && before->source == BackupSources::State::Of(status))
            bytes += status.st_size;
    }
    return bytes;
}
