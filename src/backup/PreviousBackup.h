#pragma once

#include "BackupSources.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// The backup a new one shares its unchanged files with: the newest complete backup before it in
// the same root. Holds its folder open, and for each of its files the state the profile's file
// had when it was copied and the file's digest in its manifest.
class PreviousBackup {
public:
    struct File {
        BackupSources::State source;
        QByteArray digest;
    };

    // Looks in the open backup root RootFd for the highest K below Number whose folder
    // Thunderbird<K>/ stands (never a .partial) and whose record says it is complete, was not
    // found damaged by its last verify, and names a sources file that can be read along with its
    // manifest; false when none does. Why tells the newest backup passed over on the way and why
    // (empty when none was).
    bool find(int RootFd, int Number, QString* Why = nullptr);
    // The same in the backup root Root (a path); no root, no previous backup.
    bool find(const QString& Root, int Number, QString* Why = nullptr);

    bool found() const { return FFolder.valid(); }
    int number() const { return FNumber; }
    // The descriptor of its folder, opened without following a link.
    int folder() const { return FFolder.get(); }
    // The file at Relative (a path inside the backup folder), or nullptr when it has none.
    const File* file(const QByteArray& Relative) const;

    // The bytes of the regular files under Profile that still look as they did when this backup
    // copied them: a backup that shares them needs no new room for them.
    qint64 unchangedBytes(const QString& Profile) const;

private:
    QString take(int RootFd, int Number);

    int FNumber = -1;
    UniqueFd FFolder;
    QHash<QByteArray, File> FFiles;
};
