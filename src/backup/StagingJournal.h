#pragma once

#include "BackupSources.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <sys/stat.h>

// The files an unfinished backup has finished so far, kept beside its staging folder as
// <root>Thunderbird<N>.partial.journal, never inside it: one line per name of a regular file whose
// copy is complete, "<inode>:<size>:<modified>:<changed>:<sha256>  <path>", the state the source
// had as BackupSources writes it, the digest of what was written, and the path relative to the
// staging folder, escaped as the manifest escapes it. A resumed backup keeps a file only when the
// source still has that state and the copy still has that digest: the size and time of a copy
// say nothing about a copy changed since, nor about a source rewritten and given its old time.
// Each line goes out in one append once its copy is whole, so a kill leaves at most a torn last
// line, which is cut off when the journal is taken over.
class StagingJournal {
public:
    struct Entry {
        BackupSources::State source;
        QByteArray digest;
    };

    // "Thunderbird<N>.partial.journal"
    static QByteArray FileName(int Number);

    // Opens the journal Name in the open folder Folder. Resume takes over what an interrupted
    // backup wrote there; otherwise the journal starts empty. Returns an empty text, or why there
    // is no journal: the backup goes on without one, and a resume of it then copies every file
    // again.
    QString open(int Folder, const QByteArray& Name, bool Resume);
    bool isOpen() const { return FFile.valid(); }
    // What the journal held for Path when it was opened, or nullptr.
    const Entry* entry(const QByteArray& Path) const;
    qsizetype size() const { return FEntries.size(); }

    // Appends the finished copy at Path, made of a source in the state Status, holding the data
    // whose digest is Digest. After a write that fails, no more are made, so that a line cut off
    // never has another one run into it.
    void add(const QByteArray& Path, const struct stat& Status, const QByteArray& Digest);

    static QByteArray Line(const QByteArray& Path, const BackupSources::State& Source,
                           const QByteArray& Digest);
    // The entries of a journal's text by path, a later line for a path replacing an earlier one.
    // A line that is not whole (the torn last line of a killed backup) is left out.
    static QHash<QByteArray, Entry> Parse(const QByteArray& Text);

private:
    UniqueFd FFile;
    QHash<QByteArray, Entry> FEntries;
};
