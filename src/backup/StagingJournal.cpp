/*
 * Keeps a journal of the files already copied into a staging folder, one escaped line per path
 * with its source state and hex SHA-256 digest. When resuming, open reads back the whole lines of
 * the old journal; otherwise it empties the file. entry then answers lookups by path, and add
 * appends one line for each newly copied file. A failed append closes the file, so later adds do
 * nothing and the journal keeps only whole lines.
 */
#include "StagingJournal.h"

#include "EscapedPathLines.h"
#include "FileCopy.h"
#include "Sha256.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool IsHex(const QByteArray& Text) {
    for (const char c : Text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

QByteArray StagingJournal::FileName(int Number) {
    return "Thunderbird" + QByteArray::number(Number) + ".partial.journal";
}

QString StagingJournal::open(int Folder, const QByteArray& Name, bool Resume) {
    FEntries.clear();
    FFile = UniqueFd(openat(Folder, Name.constData(),
                            O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!FFile.valid())
        return SystemErrorText(errno);
    struct stat status {};
    if (fstat(FFile.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        FFile = UniqueFd();
        return QStringLiteral("not a file");
    }
    QByteArray text;
    qint64 read = 0;
    if (Resume) {
        if (const QString failure = ReadWholeFile(
                FFile.get(), [&text](const char* Data, qint64 Bytes) { text.append(Data, Bytes); },
                read);
            !failure.isEmpty()) {
            FFile = UniqueFd();
            return failure;
        }
        // What follows the last line end is a line cut off: appends go on after whole lines.
        text.truncate(text.lastIndexOf('\n') + 1);
    }
    // Truncating to the kept text drops a torn tail on resume. When not resuming the text is
    // empty, so an old journal is emptied and starts anew.
    if (ftruncate(FFile.get(), text.size()) != 0) {
        const int error = errno;
        FFile = UniqueFd();
        return SystemErrorText(error);
    }
    FEntries = Parse(text);
    return {};
}

const StagingJournal::Entry* StagingJournal::entry(const QByteArray& Path) const {
    const auto found = FEntries.constFind(Path);
    return found == FEntries.cend() ? nullptr : &*found;
}

void StagingJournal::add(const QByteArray& Path, const struct stat& Status,
                         const QByteArray& Digest) {
    if (!FFile.valid())
        return;
    const QByteArray line = Line(Path, BackupSources::State::Of(Status), Digest);
    ssize_t written = 0;
    do
        written = write(FFile.get(), line.constData(), size_t(line.size()));
    while (written < 0 && errno == EINTR);
    // A short write leaves part of a line. Closing the file stops any later line from being
    // appended onto that part.
    if (written != line.size())
        FFile = UniqueFd();
}

QByteArray StagingJournal::Line(const QByteArray& Path, const BackupSources::State& Source,
                                const QByteArray& Digest) {
    return EscapedPathLines::Line(Source.field() + ':' + Digest.toHex(), Path);
}

QHash<QByteArray, StagingJournal::Entry> StagingJournal::Parse(const QByteArray& Text) {
    QHash<QByteArray, Entry> entries;
    // Only the last line can be torn; it is skipped like any line that is not whole.
    EscapedPathLines::ForEachLine(Text, [&entries](const QByteArray& Line) -> QString {
        QByteArray field;
        QByteArray path;
        if (!EscapedPathLines::Split(Line, field, path).isEmpty())
            return {};
        // The digest follows the last colon, so a state field that itself holds colons still
        // splits right: "a:b:<64 hex>" gives the state "a:b".
        const qsizetype colon = field.lastIndexOf(':');
        const QByteArray hex = field.mid(colon + 1);
        Entry entry;
        if (colon < 0 || hex.size() != 2 * Sha256::Size || !IsHex(hex) ||
            !BackupSources::State::FromField(field.left(colon), entry.source))
            return {};
        entry.digest = QByteArray::fromHex(hex);
        // A path listed twice keeps its last line, because insert replaces the earlier entry.
        entries.insert(path, entry);
        return {};
    });
    return entries;
}
