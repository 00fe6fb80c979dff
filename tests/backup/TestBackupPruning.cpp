/*
 * Checks BackupPruning, which plans to delete finished backups so that the newest keepLast
 * complete ones stay, and then runs that plan through BackupDeletion. MakeRoot fills a root with
 * every kind of entry a root may hold. PlanFor must list the complete backups to keep, newest by
 * start time first, and those to delete, oldest first, without changing the root. Run must delete
 * exactly the planned folders and records, report progress and results, leave alone a backup whose
 * record changed since planning, and stop when the cancel flag is set.
 */
#include "BackupList.h"
#include "BackupPruning.h"
#include "BackupRecord.h"
#include "FixtureFiles.h"
#include "RandomBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

class TestBackupPruning : public QObject {
    Q_OBJECT

private slots:
    void plan_data();
    void plan();
    void runDeletesThePlannedBackupsAndNothingElse();
    void freedSpaceCountsWhatOnlyTheyShareOnce();
    void backupMadeAnewSincePlannedIsLeftAlone();
    void cancelStopsTheRun();
};

namespace {

using Outcome = BackupDeletion::Outcome;

// No leading slash, so callers pass a root that ends in one.
QString Name(int Number, const char* Suffix = "") {
    return QStringLiteral("Thunderbird%1").arg(Number) + QString::fromLatin1(Suffix);
}

// A backup folder with a file, and its record: made on day Day of March 2024, incomplete when
// Missing, found damaged at its last verify when Damaged.
void MakeBackup(const QString& Root, int Number, int Day, bool Missing = false,
                bool Damaged = false) {
    WriteFile(Root + Name(Number) + QStringLiteral("/prefs.js"), QByteArray::number(Number));
    BackupRecord record;
    record.number = Number;
    record.started = QDateTime::fromString(
        QStringLiteral("2024-03-%1T10:00:00Z").arg(Day, 2, 10, QChar(u'0')), Qt::ISODate);
    record.files = 1;
    record.bytes = 1;
    if (Missing)
        record.notCopied = {{QStringLiteral("Mail/Inbox"), QStringLiteral("unreadable")}};
    if (Damaged) {
        // A verify a day later that found one changed file marks the backup damaged.
        record.verified = record.started.addDays(1);
        record.verifiedChanged = 1;
    }
    WriteFile(Root + QString::fromLatin1(BackupRecord::FileName(Number)), record.toJson());
}

// Every kind of thing a backup root may hold. Complete: 1, 2, 3, 5, 7, and 0, made last (its
// number was set back by hand). Incomplete: 4 (older than the newest complete one) and 8 (newer).
// 11 is complete but was found damaged, 9 unfinished, 6 has no record, 10 an unreadable one.
// The rest is no backup.
void MakeRoot(const QString& Root, const QString& Elsewhere) {
    // Backup 0 has the latest day, so ordering by time puts it first although its number is
    // lowest.
    const std::pair<int, int> complete[] = {{1, 1}, {2, 2}, {3, 3}, {5, 5}, {7, 7}, {0, 12}};
    for (const auto& [number, day] : complete)
        MakeBackup(Root, number, day);
    MakeBackup(Root, 4, 4, true);
    MakeBackup(Root, 8, 8, true);
    MakeBackup(Root, 11, 11, false, true);
    WriteFile(Root + Name(9, ".partial/prefs.js"), "9");
    WriteFile(Root + Name(6) + QStringLiteral("/prefs.js"), "6");
    WriteFile(Root + Name(10) + QStringLiteral("/prefs.js"), "10");
    WriteFile(Root + QString::fromLatin1(BackupRecord::FileName(10)), "{ not a record");
    WriteFile(Root + QStringLiteral("photos/2023.jpg"), "photo");
    WriteFile(Root + QStringLiteral("notes.txt"), "notes");
    WriteFile(Root + QStringLiteral("Thunderbird007/prefs.js"), "007");
    WriteFile(Elsewhere + QStringLiteral("prefs.js"), "elsewhere");
    // Backup 12 is a symbolic link to a folder outside the root, which must not be planned for or
    // deleted through.
    QCOMPARE(symlink(QFile::encodeName(Elsewhere).constData(),
                     QFile::encodeName(Root + Name(12)).constData()),
             0);
}

QList<int> Numbers(const QList<BackupList::Entry>& Backups) {
    QList<int> numbers;
    for (const BackupList::Entry& backup : Backups)
        numbers.append(backup.number);
    return numbers;
}

QStringList EntriesOf(const QString& Folder) {
    return QDir(Folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

qint64 BlocksOf(const QString& Path) {
    struct stat status {};
    return lstat(QFile::encodeName(Path).constData(), &status) == 0 ? qint64(status.st_blocks) * 512
                                                                    : -1;
}

// The root without the backups Deleted and what stands beside them.
QStringList Without(QStringList Entries, const QList<int>& Deleted) {
    // A deleted backup takes its folder and its record with it; anything else in the root must
    // remain.
    for (const int number : Deleted)
        for (const char* suffix : {"", ".json"})
            Entries.removeOne(Name(number, suffix));
    return Entries;
}

} // namespace

// Only complete, undamaged backups take part: 4 and 8 are incomplete, 11 was found damaged, and 6,
// 9, 10 and 12 have no readable finished record, so none of them appears in either list.
void TestBackupPruning::plan_data() {
    QTest::addColumn<int>("keepLast");
    QTest::addColumn<int>("spared");
    QTest::addColumn<QList<int>>("kept");
    QTest::addColumn<QList<int>>("deleted");
    QTest::newRow("keep 1") << 1 << -1 << QList<int>{0} << QList<int>{1, 2, 3, 5, 7};
    QTest::newRow("keep 3") << 3 << -1 << QList<int>{0, 7, 5} << QList<int>{1, 2, 3};
    QTest::newRow("keep as many as there are")
        << 6 << -1 << QList<int>{0, 7, 5, 3, 2, 1} << QList<int>();
    QTest::newRow("keep more than there are")
        << 40 << -1 << QList<int>{0, 7, 5, 3, 2, 1} << QList<int>();
    // The backup just made stays whatever its record's time says.
    QTest::newRow("the one just made is spared")
        << 2 << 3 << QList<int>{3, 0} << QList<int>{1, 2, 5, 7};
}

void TestBackupPruning::plan() {
    QFETCH(int, keepLast);
    QFETCH(int, spared);
    QFETCH(QList<int>, kept);
    QFETCH(QList<int>, deleted);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString root = temp.path() + QStringLiteral("/root/");
    MakeRoot(root, temp.path() + QStringLiteral("/elsewhere/"));
    const QStringList before = EntriesOf(root);

    BackupPruning::Plan plan;
    QCOMPARE(BackupPruning::PlanFor(root, keepLast, plan, spared), QString());

    QCOMPARE(Numbers(plan.kept), kept);
    QCOMPARE(Numbers(plan.toDelete), deleted);
    QCOMPARE(plan.keepLast, keepLast);
    QVERIFY(plan.bytesFreed >= 0);
    // Planning only reads: the root holds the same entries afterward.
    QCOMPARE(EntriesOf(root), before);
}

void TestBackupPruning::runDeletesThePlannedBackupsAndNothingElse() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString root = temp.path() + QStringLiteral("/root/");
    const QString elsewhere = temp.path() + QStringLiteral("/elsewhere/");
    MakeRoot(root, elsewhere);
    const QStringList before = EntriesOf(root);
    BackupPruning::Plan plan;
    // keepLast 3 plans to delete backups 1, 2 and 3.
    QCOMPARE(BackupPruning::PlanFor(root, 3, plan), QString());
    QList<int> progressed;
    BackupDeletion::Options options;
    // Progress arrives more than once per backup; backup is its 1-based position in the run, so a
    // number is recorded the first time that position passes the list's size, giving the order in
    // which the backups were taken.
    options.onProgress = [&progressed](const BackupDeletion::Progress& SoFar) {
        QCOMPARE(SoFar.backups, 3);
        if (progressed.size() < SoFar.backup)
            progressed.append(SoFar.number);
    };

    const BackupDeletion::Result result = BackupPruning::Run(root, plan, options);

    QCOMPARE(result.error, QString());
    QVERIFY(result.outcome == Outcome::Done);
    QCOMPARE(result.problems, QStringList());
    QCOMPARE(result.done.size(), 3);
    QVERIFY2(result.done.constFirst().startsWith(QStringLiteral("Deleted Thunderbird1 (made ")),
             qPrintable(result.done.constFirst()));
    QVERIFY2(result.done.constFirst().endsWith(
                 QStringLiteral("): older than the last 3 complete backups.")),
             qPrintable(result.done.constFirst()));
    QCOMPARE(progressed, (QList<int>{1, 2, 3}));
    QCOMPARE(EntriesOf(root), Without(before, {1, 2, 3}));
    // The folder reached through the link is untouched.
    QCOMPARE(EntriesOf(elsewhere), QStringList{QStringLiteral("prefs.js")});
}

// Two old backups that share a file no other backup has: deleting both frees it, though
// deleting either alone would not.
void TestBackupPruning::freedSpaceCountsWhatOnlyTheyShareOnce() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString root = temp.path() + u'/';
    for (int number = 1; number <= 3; ++number)
        MakeBackup(root, number, number);
    const QString shared = root + Name(1) + QStringLiteral("/Mail/Archive");
    WriteFile(shared, RandomBytes(256 << 10, 5));
    QVERIFY(QDir().mkpath(root + Name(2) + QStringLiteral("/Mail")));
    // Archive is hard-linked into backups 1 and 2 only, so neither one's bytesOnlyHere counts it.
    QCOMPARE(link(QFile::encodeName(shared).constData(),
                  QFile::encodeName(root + Name(2) + QStringLiteral("/Mail/Archive")).constData()),
             0);
    QList<BackupList::Entry> entries;
    QCOMPARE(BackupList::Read(root, entries), QString());
    QCOMPARE(entries.size(), 3);

    BackupPruning::Plan plan;
    QCOMPARE(BackupPruning::PlanFor(root, 1, plan), QString());

    QCOMPARE(Numbers(plan.toDelete), (QList<int>{1, 2}));
    QVERIFY(BlocksOf(shared) > 0);
    // bytesFreed adds each deleted backup's own blocks and, once, the blocks of a file whose links
    // all lie in deleted backups.
    QCOMPARE(plan.bytesFreed,
             entries[0].bytesOnlyHere + entries[1].bytesOnlyHere + BlocksOf(shared));
}

// Planned in a window and run once the user agrees: a backup deleted and made anew under its
// number meanwhile is not the one the user agreed to delete.
void TestBackupPruning::backupMadeAnewSincePlannedIsLeftAlone() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString root = temp.path() + u'/';
    for (int number = 1; number <= 3; ++number)
        MakeBackup(root, number, number);
    BackupPruning::Plan plan;
    QCOMPARE(BackupPruning::PlanFor(root, 1, plan), QString());
    // Backup 1 is made again on a later day after planning, so its record no longer matches the
    // one in the plan.
    MakeBackup(root, 1, 20);

    const BackupDeletion::Result result = BackupPruning::Run(root, plan, {});

    QVERIFY(result.outcome == Outcome::Done);
    QCOMPARE(result.problems.size(), 1);
    // The problem line starts with the path of the folder left alone, and backup 2 is still
    // deleted.
    QVERIFY2(result.problems.constFirst().startsWith(root + Name(1) + u'/'),
             qPrintable(result.problems.constFirst()));
    QCOMPARE(result.done.size(), 1);
    QCOMPARE(EntriesOf(root), QStringList({Name(1), Name(1, ".json"), Name(3), Name(3, ".json")}));
}

void TestBackupPruning::cancelStopsTheRun() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString root = temp.path() + u'/';
    for (int number = 1; number <= 4; ++number)
        MakeBackup(root, number, number);
    // A second file in backup 2 lets the cancel land after its first file is removed, partway
    // through.
    WriteFile(root + Name(2) + QStringLiteral("/more"), "more");
    BackupPruning::Plan plan;
    QCOMPARE(BackupPruning::PlanFor(root, 1, plan), QString());
    std::atomic<bool> cancel{false};
    BackupDeletion::Options options;
    options.cancel = &cancel;
    options.onProgress = [&cancel](const BackupDeletion::Progress& SoFar) {
        if (SoFar.backup == 2 && SoFar.filesRemoved == 1)
            cancel = true;
    };

    const BackupDeletion::Result result = BackupPruning::Run(root, plan, options);

    QVERIFY(result.outcome == Outcome::Cancelled);
    QCOMPARE(result.done.size(), 1);
    // Backup 1 is gone. Backup 2 has lost its record and been renamed to .deleting, so it no
    // longer lists as a backup. Backups 3 and 4 are untouched.
    QCOMPARE(EntriesOf(root), QStringList({Name(2, ".deleting"), Name(3), Name(3, ".json"), Name(4),
                                           Name(4, ".json")}));
}

QTEST_GUILESS_MAIN(TestBackupPruning)
#include "TestBackupPruning.moc"
