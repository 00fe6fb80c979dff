#pragma once

#include "BackupDeletion.h"
#include "BackupList.h"

#include <QList>
#include <QLocale>
#include <QString>

// Keeping the last N backups of a root: which backups that deletes, and the run that deletes
// them. Only complete backups are ever deleted: the oldest of them beyond the N newest complete
// ones, newest by when they were made (a number set back by hand does not make a new backup
// old). Nothing else in the root is touched: no .partial folder, no incomplete backup, none
// without a readable record, none found damaged at its last verify (it does not count among the
// N either, so that N good ones stay), and nothing that is not a backup.
class BackupPruning {
public:
    struct Plan {
        int keepLast = 0;
        // The complete backups kept, newest first.
        QList<BackupList::Entry> kept;
        // The backups to delete, oldest first.
        QList<BackupList::Entry> toDelete;
        // What deleting all of them together frees (HeldOnlyHere over all their folders at
        // once, so that a file only they share counts); -1 when it cannot be told.
        qint64 bytesFreed = -1;
    };

    // The plan for the listed backups of a root (BackupList::Read) and KeepLast >= 1, without
    // bytesFreed. Spared: a backup never deleted and counted as the newest (the one just made),
    // or -1.
    static Plan Choose(const QList<BackupList::Entry>& Entries, int KeepLast, int Spared = -1);

    // Reads the root and makes the plan, with bytesFreed. Returns an empty text, or why the root
    // cannot be read.
    static QString PlanFor(const QString& Root, int KeepLast, Plan& Result, int Spared = -1);

    // Deletes the plan's backups one by one, oldest first, each as a whole (BackupDeletion), after
    // finishing what earlier deletions left. A backup whose record no longer is the one planned
    // with, or that is gone, is left alone and named in problems. Stops at a failure or a cancel.
    // done gets one line for each backup deleted (DeletedText). Progress counts the backups (which
    // of how many) and the files of the one being deleted. May run in a worker thread.
    static BackupDeletion::Result Run(const QString& Root, const Plan& Plan,
                                      const BackupDeletion::Options& Options = {});

    // "older than the last 3 complete backups"
    static QString Reason(int KeepLast);
    // "Thunderbird1 (made 2024-03-01 10:00, 3 files, 1.2 MB, 800 kB only here)"
    static QString Describe(const BackupList::Entry& Backup, const QLocale& Locale = QLocale());
    // "Deleted <Describe>: <Reason>."
    static QString DeletedText(const BackupList::Entry& Backup, int KeepLast,
                               const QLocale& Locale = QLocale());
};
