/*
 * Checks BackupSchedule, which reads a root's backups at a given now to find the newest good one,
 * decide whether the next unattended backup is due after an interval of days, and word this for
 * the window. Each lastGoodBackup row builds its own subfolder of one temporary directory, named
 * by the row's tag, with backups ended some hours before a fixed now. WhenText and WaitingReason
 * are checked on their own, the latter before and while a HeldProfileLock holds the profile.
 */
#include "BackupRecord.h"
#include "BackupSchedule.h"
#include "FixtureFiles.h"
#include "HeldProfileLock.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// When an unattended backup is due, and how the window words it.
class TestBackupSchedule : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lastGoodBackup_data();
    void lastGoodBackup();
    void whenText_data();
    void whenText();
    void waitingReason();

private:
    // One temporary directory for the whole run; rows use subfolders of it.
    QTemporaryDir FTemp;
    QDateTime FNow;
};

namespace {

// Damaged is a complete backup whose last verify found a changed file.
enum class Kind { Complete, Incomplete, Unfinished, Damaged };

struct Made {
    int number;
    // Hours before now at which the backup ended.
    qint64 hoursAgo;
    Kind kind;
};

// A backup as its folder and record show it, ended HoursAgo before Now.
void MakeBackup(const QString& Root, const Made& Backup, const QDateTime& Now) {
    const QString name = QStringLiteral("Thunderbird%1").arg(Backup.number);
    // An unfinished backup is only a .partial folder, with no record.
    if (Backup.kind == Kind::Unfinished) {
        WriteFile(Root + name + QStringLiteral(".partial/prefs.js"), "prefs");
        return;
    }
    WriteFile(Root + name + QStringLiteral("/prefs.js"), "prefs");
    BackupRecord record;
    record.number = Backup.number;
    // The schedule is judged from the end time; the start is a minute earlier.
    record.ended = Now.addSecs(-Backup.hoursAgo * 3600);
    record.started = record.ended.addSecs(-60);
    record.files = 1;
    if (Backup.kind == Kind::Incomplete)
        record.notCopied.append({QStringLiteral("Mail/Inbox"), QStringLiteral("unreadable")});
    if (Backup.kind == Kind::Damaged) {
        record.verified = Now;
        record.verifiedChanged = 1;
    }
    WriteFile(Root + QString::fromLatin1(BackupRecord::FileName(Backup.number)), record.toJson());
}

} // namespace

void TestBackupSchedule::initTestCase() {
    QVERIFY(FTemp.isValid());
    // Mid-day, so that an hour either way stays on the same date in any time zone.
    FNow = QDateTime(QDate(2026, 12, 17), QTime(12, 30));
}

// lastNumber -1 means no good backup: only complete, undamaged backups count, newest by end time.
// A backup is due once now reaches its end plus intervalDays: 24 hours old with 1 day is due, 48
// hours with 3 days is not, 72 hours with 3 days is.
void TestBackupSchedule::lastGoodBackup_data() {
    QTest::addColumn<QList<Made>>("backups");
    QTest::addColumn<int>("intervalDays");
    QTest::addColumn<int>("lastNumber");
    QTest::addColumn<int>("hoursAgo");
    QTest::addColumn<bool>("due");
    QTest::newRow("none yet") << QList<Made>{} << 1 << -1 << 0 << true;
    QTest::newRow("recent") << QList<Made>{{1, 2, Kind::Complete}} << 1 << 1 << 2 << false;
    QTest::newRow("a day old") << QList<Made>{{1, 24, Kind::Complete}} << 1 << 1 << 24 << true;
    QTest::newRow("newest by time, not number")
        << QList<Made>{{5, 30, Kind::Complete}, {2, 3, Kind::Complete}} << 1 << 2 << 3 << false;
    QTest::newRow("newest incomplete")
        << QList<Made>{{1, 30, Kind::Complete}, {2, 1, Kind::Incomplete}} << 1 << 1 << 30 << true;
    QTest::newRow("newest unfinished")
        << QList<Made>{{1, 30, Kind::Complete}, {2, 1, Kind::Unfinished}} << 1 << 1 << 30 << true;
    QTest::newRow("newest found damaged")
        << QList<Made>{{1, 30, Kind::Complete}, {2, 1, Kind::Damaged}} << 1 << 1 << 30 << true;
    QTest::newRow("only incomplete")
        << QList<Made>{{1, 1, Kind::Incomplete}} << 1 << -1 << 0 << true;
    QTest::newRow("3 days, 2 days old")
        << QList<Made>{{1, 48, Kind::Complete}} << 3 << 1 << 48 << false;
    QTest::newRow("3 days, 3 days old")
        << QList<Made>{{1, 72, Kind::Complete}} << 3 << 1 << 72 << true;
}

void TestBackupSchedule::lastGoodBackup() {
    QFETCH(QList<Made>, backups);
    QFETCH(int, intervalDays);
    QFETCH(int, lastNumber);
    QFETCH(int, hoursAgo);
    QFETCH(bool, due);
    // The tag names the row's own root, so rows never see each other's backups.
    const QString root = FTemp.filePath(QString::fromLatin1(QTest::currentDataTag())) + u'/';
    QVERIFY(QDir().mkpath(root));
    for (const Made& backup : backups)
        MakeBackup(root, backup, FNow);

    const BackupSchedule schedule(root, intervalDays, FNow);

    QCOMPARE(schedule.error(), QString());
    QCOMPARE(schedule.lastNumber(), lastNumber);
    QCOMPARE(schedule.due(), due);
    if (lastNumber < 0) {
        QVERIFY(!schedule.lastEnded().isValid());
        QCOMPARE(schedule.lastBackupLine(), QStringLiteral("Last backup: none yet"));
        QCOMPARE(schedule.sinceText(), QStringLiteral("No backup yet"));
        return;
    }
    const QDateTime ended = FNow.addSecs(-hoursAgo * 3600);
    QCOMPARE(schedule.lastEnded(), ended);
    QCOMPARE(schedule.nextDue(), ended.addDays(intervalDays));
    const QString when = ended.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    QCOMPARE(schedule.sinceText(),
             QStringLiteral("No backup since %1 (Thunderbird%2)").arg(when).arg(lastNumber));
    if (!due)
        QCOMPARE(schedule.notDueMessage(),
                 QStringLiteral("Next backup due %1 (Thunderbird%2 was made %3).")
                     .arg(ended.addDays(intervalDays).toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                     .arg(lastNumber)
                     .arg(when));
    else
        QCOMPARE(schedule.nextDueLine(), QStringLiteral("Next backup due: now"));
}

// Times within a day of now read as today, yesterday or tomorrow, others in full, and a UTC time
// is turned into local time first.
void TestBackupSchedule::whenText_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("text");
    const QDate today(2026, 12, 17);
    QTest::newRow("today") << QDateTime(today, QTime(8, 5)) << "today 08:05";
    QTest::newRow("yesterday") << QDateTime(today.addDays(-1), QTime(20, 14)) << "yesterday 20:14";
    QTest::newRow("tomorrow") << QDateTime(today.addDays(1), QTime(0, 0)) << "tomorrow 00:00";
    QTest::newRow("two days ago") << QDateTime(today.addDays(-2), QTime(23, 59))
                                  << "2026-12-15 23:59";
    QTest::newRow("given in UTC, told in local time")
        << QDateTime(today, QTime(12, 0)).toUTC() << "today 12:00";
}

void TestBackupSchedule::whenText() {
    QFETCH(QDateTime, when);
    QFETCH(QString, text);
    QCOMPARE(BackupSchedule::WhenText(when, FNow), text);
}

// An empty reason means nothing holds the backup back. A missing folder above the root reads as
// the disk not being there, and a held profile lock means the program using the profile is still
// open.
void TestBackupSchedule::waitingReason() {
    const QString profile = FTemp.filePath(QStringLiteral("profile/"));
    WriteFile(profile + QStringLiteral("prefs.js"), "prefs");
    const QString root = FTemp.filePath(QStringLiteral("disk/Backups/"));
    QVERIFY(QDir().mkpath(FTemp.filePath(QStringLiteral("disk"))));
    // The root itself is made by the backup.
    QCOMPARE(BackupSchedule::WaitingReason(profile, root), QString());
    QCOMPARE(BackupSchedule::WaitingReason(profile,
                                           FTemp.filePath(QStringLiteral("unmounted/Backups/"))),
             QStringLiteral("waiting for the backup disk"));
    // The lock lasts to the end of the test, and the same profile and root now give the other
    // reason.
    const HeldProfileLock thunderbird(profile);
    QVERIFY(thunderbird.isHeld());
    QCOMPARE(BackupSchedule::WaitingReason(profile, root),
             QStringLiteral("waiting for Thunderbird to close"));
}

QTEST_GUILESS_MAIN(TestBackupSchedule)
#include "TestBackupSchedule.moc"
