/*
 * Works out, from a backup root's records, which good backup ended last and when the next one
 * falls due, then words that for the window and messages. Both constructors hand their backups to
 * FindLastGood, which sets the last number, end time and due time once. The text methods then only
 * read those fields and FNow. WaitingReason stands apart: it looks at the disk and at Thunderbird,
 * not at the records.
 */
#include "BackupSchedule.h"

#include "BackupList.h"
#include "BackupStateText.h"
#include "StagedBackup.h"
#include "ThunderbirdLock.h"

#include <QDir>
#include <QFileInfo>

const QString BackupSchedule::WaitingForDisk = QStringLiteral("waiting for the backup disk");
const QString BackupSchedule::WaitingForThunderbird =
    QStringLiteral("waiting for Thunderbird to close");

namespace {

// A complete backup that a verify found damaged does not count, and neither does one without a
// valid end time, since it cannot be ordered against the others.
bool IsGood(const BackupList::Entry& Backup) {
    return Backup.state == BackupList::State::Complete && !Backup.record.verifiedDamaged() &&
           Backup.record.ended.isValid();
}

} // namespace

BackupSchedule::BackupSchedule(const QString& Root, int IntervalDays, const QDateTime& Now)
    : FNow(Now.toLocalTime()) {
    QList<BackupList::Entry> backups;
    // A root not yet created leaves the list empty and FError empty, so the schedule is due at
    // once and no read failure is reported.
    if (QFileInfo::exists(Root))
        FError = BackupList::ReadRecords(Root, backups);
    FindLastGood(backups, IntervalDays);
}

BackupSchedule::BackupSchedule(const QList<BackupList::Entry>& Backups, int IntervalDays,
                               const QDateTime& Now)
    : FNow(Now.toLocalTime()) {
    FindLastGood(Backups, IntervalDays);
}

void BackupSchedule::FindLastGood(const QList<BackupList::Entry>& Backups, int IntervalDays) {
    for (const BackupList::Entry& backup : Backups)
        if (IsGood(backup) && (!FLastEnded.isValid() || backup.record.ended > FLastEnded)) {
            FLastNumber = backup.number;
            FLastEnded = backup.record.ended.toLocalTime();
        }
    if (FLastEnded.isValid())
        FNextDue = FLastEnded.addDays(qMax(1, IntervalDays));
}

QString BackupSchedule::lastBackupLine() const {
    if (FLastNumber < 0)
        return QStringLiteral("Last backup: none yet");
    return QStringLiteral("Last backup: ") + WhenText(FLastEnded, FNow) + QStringLiteral(", ") +
           StagedBackup::FolderName(FLastNumber) + QStringLiteral(", ok");
}

QString BackupSchedule::nextDueLine() const {
    // due() is true whenever FNextDue is invalid, so WhenText is only ever given a valid time
    // here.
    return QStringLiteral("Next backup due: ") +
           (due() ? QStringLiteral("now") : WhenText(FNextDue, FNow));
}

QString BackupSchedule::notDueMessage() const {
    // A schedule that is not due has a valid FNextDue, and that is only set once a good backup was
    // found, so both times and the folder name here are known.
    return QStringLiteral("Next backup due ") + BackupTimeText(FNextDue) + QStringLiteral(" (") +
           StagedBackup::FolderName(FLastNumber) + QStringLiteral(" was made ") +
           BackupTimeText(FLastEnded) + QStringLiteral(").");
}

QString BackupSchedule::sinceText() const {
    if (FLastNumber < 0)
        return QStringLiteral("No backup yet");
    return QStringLiteral("No backup since ") + BackupTimeText(FLastEnded) + QStringLiteral(" (") +
           StagedBackup::FolderName(FLastNumber) + u')';
}

QString BackupSchedule::WhenText(const QDateTime& When, const QDateTime& Now) {
    const QDateTime when = When.toLocalTime();
    // Days are counted between calendar dates in local time, not as 24-hour spans. From Now 23:50
    // to When 00:10 the next day is 1, so the result is "tomorrow 00:10".
    const qint64 days = Now.toLocalTime().date().daysTo(when.date());
    const QString time = when.toString(QStringLiteral("HH:mm"));
    switch (days) {
    case -1:
        return QStringLiteral("yesterday ") + time;
    case 0:
        return QStringLiteral("today ") + time;
    case 1:
        return QStringLiteral("tomorrow ") + time;
    default:
        return BackupTimeText(when);
    }
}

QString BackupSchedule::WaitingReason(const QString& Profile, const QString& Root) {
    // The root itself is created by the backup; the folder it is to be made in is not.
    const QString holder = QFileInfo(QDir::cleanPath(Root)).path();
    // An empty root skips the disk test, leaving only the Thunderbird test.
    if (!Root.isEmpty() && !QFileInfo(holder).isDir())
        return WaitingForDisk;
    if (ThunderbirdUsesProfile(Profile))
        return WaitingForThunderbird;
    return {};
}
