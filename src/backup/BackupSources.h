#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <sys/stat.h>

// What each file of the profile looked like when a backup copied it, kept beside the backup as
// <root>Thunderbird<N>.sources: one line per name of a regular file, "<inode>:<size>:<modified>:
// <changed>  <path>", the times in nanoseconds since 1970 and the path relative to the backup
// folder, written as the manifest writes it. A later backup takes a file over from this one only
// when the profile's file still looks exactly so: the change time moves with every write and
// cannot be set back, so a file rewritten and then given its old modification time is copied.
class BackupSources {
public:
    struct State {
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;

        static State Of(const struct stat& Status);
        bool operator==(const State& Other) const = default;

        // "<inode>:<size>:<modified>:<changed>", and back; false for anything else.
        QByteArray field() const;
        static bool FromField(const QByteArray& Field, State& Parsed);
    };

    // "Thunderbird<N>.sources"
    static QByteArray FileName(int Number);

    void add(const QByteArray& Path, const struct stat& Status);
    QByteArray text() const;
    qsizetype size() const { return FStates.size(); }

    // Reads a file's text into States, by path. Returns an empty text, or what is wrong with it
    // ("line 3: ...").
    static QString Parse(const QByteArray& Text, QHash<QByteArray, State>& States);

private:
    QList<QPair<QByteArray, State>> FStates;
};
