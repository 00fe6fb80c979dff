#pragma once

#include "BackupList.h"

#include <QDateTime>
#include <QList>
#include <QString>

// When the next unattended backup into a backup root is due: once the last good backup there is
// IntervalDays old, and at once while there is none. The last good backup is the one that ended
// last among those whose record says they are complete and that no check found damaged: an
// incomplete or unfinished backup, however new, does not stand in for a good one. Also the lines
// the window shows about it, and what keeps a due backup from being made.
class BackupSchedule {
public:
    // Reads the root's records (BackupList::ReadRecords). A root that does not exist yet holds
    // no backup. Now and the times below are compared as instants, shown in local time.
    BackupSchedule(const QString& Root, int IntervalDays, const QDateTime& Now);
    // The same from a root's backups as they were read already, without reading the disk.
    BackupSchedule(const QList<BackupList::Entry>& Backups, int IntervalDays, const QDateTime& Now);

    // Why the root could not be read (it is then taken to hold no backup); empty when it could.
    QString error() const { return FError; }
    // The last good backup's number, -1 when there is none, and when it ended (local time).
    int lastNumber() const { return FLastNumber; }
    QDateTime lastEnded() const { return FLastEnded; }
    bool due() const { return !FNextDue.isValid() || FNextDue <= FNow; }
    // When the next backup is due (local time); invalid while there is no good backup at all.
    QDateTime nextDue() const { return FNextDue; }

    // "Last backup: yesterday 20:14, Thunderbird41, ok", or "Last backup: none yet".
    QString lastBackupLine() const;
    // "Next backup due: tomorrow 20:14", or "Next backup due: now".
    QString nextDueLine() const;
    // What pelliwick-backup --if-due says when none is due yet: "Next backup due 2026-12-18 20:14
    // (Thunderbird41 was made 2026-12-17 20:14)."
    QString notDueMessage() const;
    // "No backup since 2026-12-17 20:14 (Thunderbird41)", or "No backup yet": the start of a
    // message that may be read days later, so without "today" or "yesterday".
    QString sinceText() const;

    // When, relative to Now: "today 20:14", "yesterday 20:14", "tomorrow 20:14", or else
    // "2026-12-15 20:14" (BackupTimeText), always in local time and the same in every language
    // setting.
    static QString WhenText(const QDateTime& When, const QDateTime& Now);

    // What keeps a due backup of Profile into Root from being made now, as the window shows it
    // and the unattended backup remembers it: "waiting for the backup disk" (the folder that is
    // to hold the root is missing: a disk not mounted), "waiting for Thunderbird to close" (it
    // holds the profile); empty when nothing does.
    static QString WaitingReason(const QString& Profile, const QString& Root);
    static const QString WaitingForDisk;
    static const QString WaitingForThunderbird;

private:
    void FindLastGood(const QList<BackupList::Entry>& Backups, int IntervalDays);

    QDateTime FNow;
    QString FError;
    int FLastNumber = -1;
    QDateTime FLastEnded;
    QDateTime FNextDue;
};
