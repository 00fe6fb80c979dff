/*
 * Runs BackupDeletion against real folders built in temporary directories and checks both what it
 * reports and what it leaves on disk. Each test lays out numbered backups with their manifest,
 * sources and record beside them. Some also add hard links, a symlink, a read-only folder, a
 * flock, or a leftover .deleting or .partial folder. The test then calls deleteBackup or
 * finishLeftovers and compares the Result's outcome, error and done lines, and the exact sorted
 * entries left in the root. After a cancelled run, BackupList::Read and leftovers() show what the
 * next deletion finds.
 */
#include "BackupDeletion.h"
#include "BackupFiles.h"
#include "BackupList.h"
#include "BackupManifest.h"
#include "BackupRecord.h"
#include "BackupSources.h"
#include "FixtureFiles.h"
#include "StagingJournal.h"
#include "UniqueFd.h"
#include "UnprivilegedRerun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Each private slot is one QtTest case; a slot ending in _data supplies the rows for the slot of
// the same name without it, which then runs once per row.
class TestBackupDeletion : public QObject {
    Q_OBJECT

private slots:
    void deletesOnlyItsOwnNames();
    void cancelledDeletionIsFinishedByTheNextOne();
    void leftoverOfAKillIsFinished_data();
    void leftoverOfAKillIsFinished();
    void unfinishedBackup_data();
    void unfinishedBackup();
    void refusesWhatIsNotABackup_data();
    void refusesWhatIsNotABackup();
};

namespace {

using Outcome = BackupDeletion::Outcome;

// Gives the folder name of backup Number plus an optional suffix, so Name(3, ".partial") is
// Thunderbird3.partial; every expected listing below is built from these names.
QString Name(int Number, const char* Suffix = "") {
    return QStringLiteral("Thunderbird%1").arg(Number) + QString::fromLatin1(Suffix);
}

// A finished backup as a backup leaves it: its folder with Files (path: contents), and beside it
// a manifest sha256sum accepts, its sources and a record that says it is complete.
void MakeBackup(const QString& Root, int Number, const QMap<QString, QByteArray>& Files) {
    // Manifest entries are the paths relative to the backup folder, in the file system's encoding,
    // each with the SHA-256 of the exact bytes written.
    BackupManifest manifest;
    for (auto file = Files.cbegin(); file != Files.cend(); ++file) {
        WriteFile(Root + Name(Number) + u'/' + file.key(), file.value());
        manifest.add(QFile::encodeName(file.key()),
                     QCryptographicHash::hash(file.value(), QCryptographicHash::Sha256));
    }
    // The three side files are named from Number by each class's FileName and written in Root,
    // beside the backup folder, not inside it.
    WriteFile(Root + QString::fromLatin1(BackupManifest::FileName(Number)), manifest.text());
    WriteFile(Root + QString::fromLatin1(BackupSources::FileName(Number)), QByteArray());
    BackupRecord record;
    record.number = Number;
    // A fixed start time keeps the record the same on every run; files is the count of entries in
    // Files.
    record.started = QDateTime::fromString(QStringLiteral("2024-03-01T10:00:00Z"), Qt::ISODate);
    record.files = Files.size();
    WriteFile(Root + QString::fromLatin1(BackupRecord::FileName(Number)), record.toJson());
}

// Writes only the three side files of backup Number, all holding Contents, and no folder, so a
// test can pair them with a missing, leftover or wrongly typed folder.
void SideFiles(const QString& Root, int Number, const QByteArray& Contents) {
    for (const QByteArray& name : {BackupManifest::FileName(Number),
                                   BackupSources::FileName(Number), BackupRecord::FileName(Number)})
        WriteFile(Root + QString::fromLatin1(name), Contents);
}

// Lists every entry, hidden and system ones included, sorted by name, so a comparison also catches
// a stray leftover such as a .deleting folder.
QStringList EntriesOf(const QString& Folder) {
    return QDir(Folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Counts the hard links of Path itself, not of a symlink's target; when lstat fails it gives 0,
// which never equals an expected count of 1.
nlink_t LinksOf(const QString& Path) {
    struct stat status {};
    return lstat(QFile::encodeName(Path).constData(), &status) == 0 ? status.st_nlink : 0;
}

// Default-constructed options, for calls where a test watches neither progress nor cancellation.
BackupDeletion::Options Quiet() {
    return {};
}

} // namespace

// A backup that shares files with a newer one (hard links, as sharing makes them), holds a
// read-only folder and a link that leads out of the root: deleting it removes only its own
// names, and the newer backup still passes sha256sum against its manifest. Run as a user whom
// the read-only folder stops, as root it would not.
void TestBackupDeletion::deletesOnlyItsOwnNames() {
    RERUN_UNPRIVILEGED_IF_ROOT();
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // The root is a subfolder so that outside lies next to it rather than inside it.
    const QString root = temp.path() + QStringLiteral("/root/");
    const QString outside = temp.path() + QStringLiteral("/outside/");
    WriteFile(outside + QStringLiteral("keep"), "not the backup's");
    const QMap<QString, QByteArray> shared{{QStringLiteral("Mail/Local Folders/Inbox"), "mail"},
                                           {QStringLiteral("prefs.js"), "prefs"}};
    MakeBackup(root, 1, shared);
    QMap<QString, QByteArray> newer = shared;
    newer.insert(QStringLiteral("new.msf"), "new");
    MakeBackup(root, 2, newer);
    // Replaces backup 2's copy of each shared file with a hard link to backup 1's, so both names
    // share one inode with a link count of 2.
    for (const QString& path : shared.keys()) {
        const QString older = root + Name(1) + u'/' + path;
        const QString later = root + Name(2) + u'/' + path;
        QVERIFY(QFile::remove(later));
        QCOMPARE(link(QFile::encodeName(older).constData(), QFile::encodeName(later).constData()),
                 0);
    }
    // x is written before its folder is made read-only; mode 0500 lets the owner list and enter
    // the folder but not remove x from it, so the test passes only if deletion still gets x out.
    WriteFile(root + Name(1) + QStringLiteral("/read-only/x"), "x");
    QCOMPARE(
        chmod(QFile::encodeName(root + Name(1) + QStringLiteral("/read-only")).constData(), 0500),
        0);
    // The link out points at the outside folder; deletion must remove the link without following
    // it, which the check on keep below proves.
    QCOMPARE(symlink(QFile::encodeName(outside).constData(),
                     QFile::encodeName(root + Name(1) + QStringLiteral("/out")).constData()),
             0);
    // Baseline: backup 2 verifies before anything is deleted, so a failure afterwards is caused by
    // the deletion.
    QCOMPARE(StandardToolCheck(root, 2), QString());

    BackupDeletion::Options options;
    BackupDeletion::Progress last;
    // Keeps only the latest progress report, which the closing checks read.
    options.onProgress = [&last](const BackupDeletion::Progress& SoFar) { last = SoFar; };
    const BackupDeletion::Result result = BackupDeletion(root).deleteBackup(1, false, options);

    QCOMPARE(result.error, QString());
    QVERIFY(result.outcome == Outcome::Done);
    QCOMPARE(result.done,
             QStringList{QStringLiteral("Deleted ") + root + Name(1) + QStringLiteral("/.")});
    QCOMPARE(EntriesOf(root),
             QStringList({Name(2), Name(2, ".json"), Name(2, ".sha256"), Name(2, ".sources")}));
    QCOMPARE(StandardToolCheck(root, 2), QString());
    // prefs.js drops from two links to one: backup 1's name is gone while the shared inode lives
    // on for backup 2.
    QCOMPARE(LinksOf(root + Name(2) + QStringLiteral("/prefs.js")), nlink_t(1));
    QCOMPARE(Contents(outside + QStringLiteral("keep")), QByteArray("not the backup's"));
    // The two shared files, x and the link.
    QCOMPARE(last.number, 1);
    QCOMPARE(last.filesRemoved, qint64(4));
    // At the end, files equals filesRemoved: 4 counted, 4 removed.
    QCOMPARE(last.files, qint64(4));
}

// Stopped half-way, the backup is gone from the listing at once, its files beside it too; what is
// left of its folder is finished by the next deletion in the root, which says so.
void TestBackupDeletion::cancelledDeletionIsFinishedByTheNextOne() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString root = temp.path() + u'/';
    const QMap<QString, QByteArray> files{
        {QStringLiteral("a"), "a"}, {QStringLiteral("b/c"), "c"}, {QStringLiteral("d"), "d"}};
    MakeBackup(root, 1, files);
    MakeBackup(root, 2, files);

    std::atomic<bool> cancel{false};
    BackupDeletion::Options options;
    options.cancel = &cancel;
    // Raises the cancel flag once the first of the three files is removed, so deletion stops with
    // part of the folder still on disk.
    options.onProgress = [&cancel](const BackupDeletion::Progress& SoFar) {
        if (SoFar.filesRemoved == 1)
            cancel = true;
    };
    // One object serves both calls, so the second call meets what the first one left.
    const BackupDeletion deletion(root);
    const BackupDeletion::Result cancelled = deletion.deleteBackup(1, false, options);

    QVERIFY(cancelled.outcome == Outcome::Cancelled);
    QVERIFY2(cancelled.error.contains(root + Name(1, ".deleting/")), qPrintable(cancelled.error));
    // Backup 1's side files are already gone and its folder survives only under the .deleting
    // name.
    QCOMPARE(EntriesOf(root), QStringList({Name(1, ".deleting"), Name(2), Name(2, ".json"),
                                           Name(2, ".sha256"), Name(2, ".sources")}));
    QList<BackupList::Entry> listed;
    // The listing reads without error and holds only backup 2.
    QCOMPARE(BackupList::Read(root, listed), QString());
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.constFirst().number, 2);
    QCOMPARE(deletion.leftovers(), QStringList{root + Name(1, ".deleting/")});

    const BackupDeletion::Result next = deletion.deleteBackup(2, false, Quiet());

    QVERIFY(next.outcome == Outcome::Done);
    // The leftover's line comes first, then the line for the backup that was asked for.
    QCOMPARE(next.done,
             QStringList({QStringLiteral("Finished deleting ") + root + Name(1, ".deleting/") +
                              QStringLiteral(", left by an interrupted deletion."),
                          QStringLiteral("Deleted ") + root + Name(2) + QStringLiteral("/.")}));
    // Nothing at all is left in the root.
    QCOMPARE(EntriesOf(root), QStringList());
}

void TestBackupDeletion::leftoverOfAKillIsFinished_data() {
    // madeSince names a folder of number 3 created after the kill (empty for none); stays is what
    // the root must hold afterwards.
    QTest::addColumn<QString>("madeSince");
    QTest::addColumn<QStringList>("stays");
    // Killed right after the rename: the manifest, sources and record are still there.
    QTest::newRow("killed before the files beside it went") << QString() << QStringList();
    // The number was used again since: what stands beside the new folder is the new backup's.
    QTest::newRow("a backup of that number made since")
        << Name(3)
        << QStringList({Name(3), Name(3, ".json"), Name(3, ".sha256"), Name(3, ".sources")});
    // An unfinished backup of that number keeps its journal.
    QTest::newRow("a backup of that number being made")
        << Name(3, ".partial") << QStringList({Name(3, ".partial"), Name(3, ".partial.journal")});
}

void TestBackupDeletion::leftoverOfAKillIsFinished() {
    QFETCH(QString, madeSince);
    QFETCH(QStringList, stays);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString root = temp.path() + u'/';
    // Stands for a kill after the rename: a .deleting folder holding one file, backup 3's side
    // files and a staging journal for number 3.
    WriteFile(root + Name(3, ".deleting/Mail/Inbox"), "mail");
    SideFiles(root, 3, "of the deleted backup");
    WriteFile(root + QString::fromLatin1(StagingJournal::FileName(3)), "journal");
    // madeSince gets a file so that it is a folder with something in it.
    if (!madeSince.isEmpty())
        WriteFile(root + madeSince + QStringLiteral("/prefs.js"), "new");

    // No backup is asked for here; the single done line is for the .deleting folder.
    const BackupDeletion::Result result = BackupDeletion(root).finishLeftovers(Quiet());

    QVERIFY(result.outcome == Outcome::Done);
    QCOMPARE(result.done.size(), 1);
    // In the first row everything goes; the side files stay when a Thunderbird3 folder exists, and
    // the journal stays when a Thunderbird3.partial folder does.
    QCOMPARE(EntriesOf(root), stays);
}

void TestBackupDeletion::unfinishedBackup_data() {
    // written says whether the .partial folder is held locked while deletion runs.
    QTest::addColumn<bool>("written");
    QTest::newRow("cut off") << false;
    QTest::newRow("being written") << true;
}

// A .partial folder that a backup holds locked is being written: never deleted then. One that
// nobody holds is a cut-off backup, deleted with its journal when asked for.
void TestBackupDeletion::unfinishedBackup() {
    QFETCH(bool, written);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString root = temp.path() + u'/';
    MakeBackup(root, 4, {{QStringLiteral("prefs.js"), "older"}});
    WriteFile(root + Name(5, ".partial/Mail/Inbox"), "mail");
    WriteFile(root + QString::fromLatin1(StagingJournal::FileName(5)), "journal");
    const QStringList before = EntriesOf(root);
    // held keeps the descriptor, and with it the lock, open until the test returns.
    UniqueFd held;
    if (written) {
        // Takes an exclusive, non-blocking flock on the .partial folder itself through a
        // descriptor opened on the directory.
        held = UniqueFd(open(QFile::encodeName(root + Name(5, ".partial")).constData(),
                             O_RDONLY | O_DIRECTORY));
        QCOMPARE(flock(held.get(), LOCK_EX | LOCK_NB), 0);
    }

    // The second argument is true only here, where backup 5 exists only as a .partial folder with
    // its journal.
    const BackupDeletion::Result result = BackupDeletion(root).deleteBackup(5, true, Quiet());

    if (written) {
        QVERIFY(result.outcome == Outcome::Refused);
        QCOMPARE(result.error, QStringLiteral("A backup is being written into ") + root +
                                   Name(5, ".partial/") +
                                   QStringLiteral(" just now: it cannot be deleted until that "
                                                  "backup has ended."));
        // A refusal leaves every entry in the root as it was.
        QCOMPARE(EntriesOf(root), before);
        return;
    }
    QVERIFY(result.outcome == Outcome::Done);
    // The .partial folder and its journal are both gone, and backup 4 is untouched.
    QCOMPARE(EntriesOf(root),
             QStringList({Name(4), Name(4, ".json"), Name(4, ".sha256"), Name(4, ".sources")}));
}

void TestBackupDeletion::refusesWhatIsNotABackup_data() {
    // An empty kind means nothing is at Thunderbird6; link puts a symlink to elsewhere there, and
    // file puts a regular file there.
    QTest::addColumn<QString>("kind");
    QTest::newRow("no such backup") << QString();
    QTest::newRow("a link named like a backup") << QStringLiteral("link");
    QTest::newRow("a file named like a backup") << QStringLiteral("file");
}

void TestBackupDeletion::refusesWhatIsNotABackup() {
    QFETCH(QString, kind);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString root = temp.path() + QStringLiteral("/root/");
    MakeBackup(root, 1, {{QStringLiteral("prefs.js"), "prefs"}});
    const QString elsewhere = temp.path() + QStringLiteral("/elsewhere/");
    WriteFile(elsewhere + QStringLiteral("keep"), "keep");
    if (kind == QStringLiteral("link"))
        QCOMPARE(symlink(QFile::encodeName(elsewhere).constData(),
                         QFile::encodeName(root + Name(6)).constData()),
                 0);
    else if (kind == QStringLiteral("file"))
        WriteFile(root + Name(6), "a file");
    // Side files are added in every row, so the only thing missing or wrong is the backup folder.
    SideFiles(root, 6, "beside");
    const QStringList before = EntriesOf(root);

    const BackupDeletion::Result result = BackupDeletion(root).deleteBackup(6, false, Quiet());

    QVERIFY(result.outcome == Outcome::Refused);
    // The error names the path as a folder, with a trailing slash.
    QVERIFY2(result.error.contains(root + Name(6) + u'/'), qPrintable(result.error));
    QCOMPARE(EntriesOf(root), before);
    // elsewhere still holds keep alone, so the link was not followed.
    QCOMPARE(EntriesOf(elsewhere), QStringList{QStringLiteral("keep")});
}

// Runs every slot without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestBackupDeletion)
#include "TestBackupDeletion.moc"
