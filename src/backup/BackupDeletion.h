#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Deletes one backup of a root, as a whole or not at all. The folder first leaves its name: it
// is renamed to <root>Thunderbird<N>.deleting (never over an entry, through the root's
// descriptor) and the rename made durable, so that from then on no listing takes it for a backup;
// only then do its manifest, sources and record go, and then its tree, removed name by name
// without following any link. Only the backup's own names are removed: a file it shares with
// other backups (hard link or clone) stays whole for them. A deletion cut off by a kill or a
// cancel leaves the .deleting folder, which the next deletion in the root finishes.
//
// A .partial folder is deleted only when asked for by itself (Unfinished), and only while no
// backup writes into it: the lock a backup holds on it refuses the deletion. While a deletion
// runs, it holds the same lock on the folder it removes, so that two runs never remove one
// folder together.
class BackupDeletion {
public:
    enum class Outcome {
        // Deleted, or nothing was left to finish.
        Done,
        // Not started: no such backup, or one being written; nothing was changed.
        Refused,
        // Stopped by an error: nothing changed when it came before the rename; after it, what was
        // removed stays removed and the rest is left in .deleting for the next run.
        Failed,
        // Stopped by the cancel flag; the rest stays in .deleting for the next run.
        Cancelled,
    };

    struct Progress {
        // The backup being deleted.
        int number = -1;
        // Which of how many backups a run deletes (pruning deletes several in one run).
        int backup = 1;
        int backups = 1;
        // Files (and links) removed so far of the backup's, folders not counted.
        qint64 filesRemoved = 0;
        qint64 files = 0;
    };

    struct Options {
        // Called from the thread that deletes: once before the first file is removed and after
        // each one. Not limited in rate: a display picks the calls it shows.
        std::function<void(const Progress& SoFar)> onProgress;
        // Set from any thread (or a signal handler), it stops the deletion between two files.
        const std::atomic<bool>* cancel = nullptr;
        // Finish what earlier deletions left before deleting: once is enough for a run that
        // deletes several backups.
        bool finishLeftovers = true;
    };

    struct Result {
        Outcome outcome = Outcome::Done;
        // What was done, one line each, for the log: "Deleted <root>Thunderbird3/.", ...
        QStringList done;
        // Leftovers that could not be finished (and backups a pruning run left alone); the
        // deletion asked for went on all the same.
        QStringList problems;
        // Why it was refused, failed or cancelled, in words for the user.
        QString error;
    };

    // Root: the backup root, absolute, with or without its trailing delimiter.
    explicit BackupDeletion(const QString& Root);

    QString root() const { return FRoot; }

    // Deletes <root>Thunderbird<Number>/, or <root>Thunderbird<Number>.partial/ when Unfinished,
    // with the files beside it, after finishing what earlier deletions left (their failure goes
    // to problems, and the deletion goes on). May run in a worker thread.
    Result deleteBackup(int Number, bool Unfinished, const Options& options) const;

    // Finishes every deletion that a kill or a cancel left in the root.
    Result finishLeftovers(const Options& options) const;

    // The .deleting folders left in the root (full paths with a trailing delimiter), for a run
    // that only says what it would do.
    QStringList leftovers() const;

    // "Thunderbird<N>.deleting"
    static QByteArray LeftoverName(int Number);

    // "Deleting Thunderbird3: 1,234 of 3,011 files", with "(2 of 3)" after the name when a run
    // deletes several backups.
    static QString ProgressText(const Progress& SoFar, const QLocale& Locale = QLocale());

private:
    Result deleteOne(int Number, bool Unfinished, const Options& options) const;

    QString FRoot;
};
