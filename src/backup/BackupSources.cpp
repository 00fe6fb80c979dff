/*
 * Records each copied file's inode, size, modification time and change time as one line per path,
 * and reads such text back into a hash keyed by path. add collects the entries in order, and text
 * writes them out through EscapedPathLines. Parse hands each line to EscapedPathLines::ForEachLine
 * and gives back the problem a line reports.
 */
#include "BackupSources.h"

#include "EscapedPathLines.h"

namespace {

qint64 Nanoseconds(const timespec& Time) {
    // Seconds are scaled to nanoseconds and the fraction added: tv_sec 1 with tv_nsec 500000000
    // gives 1500000000. This fits qint64 for times up to about the year 2262.
    return qint64(Time.tv_sec) * 1000000000 + Time.tv_nsec;
}

} // namespace

BackupSources::State BackupSources::State::Of(const struct stat& Status) {
    return {quint64(Status.st_ino), qint64(Status.st_size), Nanoseconds(Status.st_mtim),
            Nanoseconds(Status.st_ctim)};
}

QByteArray BackupSources::State::field() const {
    return QByteArray::number(inode) + ':' + QByteArray::number(size) + ':' +
           QByteArray::number(modifiedNs) + ':' + QByteArray::number(changedNs);
}

bool BackupSources::State::FromField(const QByteArray& Field, State& Parsed) {
    const QList<QByteArray> parts = Field.split(':');
    if (parts.size() != 4)
        return false;
    bool ok[4] = {};
    Parsed = {parts[0].toULongLong(&ok[0]), parts[1].toLongLong(&ok[1]),
              parts[2].toLongLong(&ok[2]), parts[3].toLongLong(&ok[3])};
    // Each of the four numbers must convert, so "1:2:x:4" fails. A negative size is refused as
    // well, so the default of -1 never comes back from a file.
    return ok[0] && ok[1] && ok[2] && ok[3] && Parsed.size >= 0;
}

QByteArray BackupSources::FileName(int Number) {
    return "Thunderbird" + QByteArray::number(Number) + ".sources";
}

void BackupSources::add(const QByteArray& Path, const struct stat& Status) {
    FStates.append({Path, State::Of(Status)});
}

QByteArray BackupSources::text() const {
    QByteArray text;
    // Reserving about 100 bytes per file lets most appends go without reallocating.
    text.reserve(FStates.size() * 100);
    for (const auto& [path, state] : FStates)
        text += EscapedPathLines::Line(state.field(), path);
    return text;
}

QString BackupSources::Parse(const QByteArray& Text, QHash<QByteArray, State>& States) {
    // The hash is cleared first, so entries from an earlier call never mix with this text's.
    States.clear();
    return EscapedPathLines::ForEachLine(Text, [&States](const QByteArray& Line) -> QString {
        QByteArray field;
        QByteArray path;
        if (const QString problem = EscapedPathLines::Split(Line, field, path); !problem.isEmpty())
            return problem;
        State state;
        if (!State::FromField(field, state))
            return QStringLiteral("not a file state line");
        // If a path is listed twice, insert replaces the earlier state, so the last line wins.
        States.insert(path, state);
        return {};
    });
}
