#include "BackupSources.h"

#include "EscapedPathLines.h"

namespace {

qint64 Nanoseconds(const timespec& Time) {
    return qint64(Time.tv_sec) * 1000000000 + Time.tv_nsec;
}

} // namespace

BackupSources::State BackupSources::State::Of(const struct stat& Status) {
    return {quint64(Status.st_ino), qint64(Status.st_size), Nanoseconds(Status.st_mtim),
            Nanoseconds(Status.st_ctim)};
}

QByteArray BackupSources::FileName(int Number) {
    return "Thunderbird" + QByteArray::number(Number) + ".sources";
}

void BackupSources::add(const QByteArray& Path, const struct stat& Status) {
    FStates.append({Path, State::Of(Status)});
}

QByteArray BackupSources::text() const {
    QByteArray text;
    text.reserve(FStates.size() * 100);
    for (const auto& [path, state] : FStates)
        text += EscapedPathLines::Line(
            QByteArray::number(state.inode) + ':' + QByteArray::number(state.size) + ':' +
                QByteArray::number(state.modifiedNs) + ':' + QByteArray::number(state.changedNs),
            path);
    return text;
}

QString BackupSources::Parse(const QByteArray& Text, QHash<QByteArray, State>& States) {
    States.clear();
    return EscapedPathLines::ForEachLine(Text, [&States](const QByteArray& Line) -> QString {
        QByteArray field;
        QByteArray path;
        if (const QString problem = EscapedPathLines::Split(Line, field, path); !problem.isEmpty())
            return problem;
        const QList<QByteArray> parts = field.split(':');
        bool ok[4] = {};
        if (parts.size() == 4) {
            State state{parts[0].toULongLong(&ok[0]), parts[1].toLongLong(&ok[1]),
                        parts[2].toLongLong(&ok[2]), parts[3].toLongLong(&ok[3])};
            if (ok[0] && ok[1] && ok[2] && ok[3] && state.size >= 0) {
                States.insert(path, state);
                return {};
            }
        }
        return QStringLiteral("not a file state line");
    });
}
