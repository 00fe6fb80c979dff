/*
 * Checks BackupList against folders built in a temporary root. It covers how a folder name becomes
 * a backup number and an unfinished flag, which entries Read lists and in what state, how a record
 * it will not use is reported, which roots it refuses, and how bytesOnlyHere counts disk blocks
 * shared through hard links. Each listing test writes folders and records with the helpers below,
 * calls Read, and compares Summary's lines. Read returns an empty string on success and a message
 * otherwise. The expected listings are ordered by number, with a finished backup ahead of an
 * unfinished one of the same number.
 */
#include "BackupList.h"
#include "BackupManifest.h"
#include "FixtureFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestBackupList : public QObject {
    Q_OBJECT

private slots:
    void parsesFolderNames_data();
    void parsesFolderNames();
    void listsEveryBackupAndNothingElse();
    void unreadableRecord_data();
    void unreadableRecord();
    void refusesARootItCannotRead();
    void bytesOnlyHereAreWhatDeletingFrees();
};

using namespace Qt::StringLiterals;

namespace {

using State = BackupList::State;

// Joins a root and a Latin-1 name with one slash; the name may hold further slashes, so one call
// can name a file deep inside a backup folder.
QString Path(const QString& Root, const QByteArray& Name) {
    return Root + u'/' + QString::fromLatin1(Name);
}

// Start time falls on day Number of a fixed month and the end 90 seconds later; Number must be a
// single digit for the ISO string to parse.
BackupRecord Record(int Number, qint64 Files, qint64 Bytes) {
    BackupRecord record;
    record.number = Number;
    record.started =
        QDateTime::fromString(QStringLiteral("2024-03-0%1T10:00:00Z").arg(Number), Qt::ISODate);
    record.ended = record.started.addSecs(90);
    record.files = Files;
    record.bytes = Bytes;
    return record;
}

// The record goes beside the backup folders, under the file name BackupRecord gives for its
// number, not inside the folder.
void Save(const QString& Root, const BackupRecord& Record) {
    WriteFile(Path(Root, BackupRecord::FileName(Record.number)), Record.toJson());
}

// A backup folder whose contents differ from what its record says, so that a listing that
// counted instead of reading the record shows.
void MakeBackup(const QString& Root, const BackupRecord& Record) {
    // The folder holds one one-byte file whatever Files and Bytes say, so an entry showing the
    // record's counts proves the record was read rather than the folder walked.
    WriteFile(Path(Root, "Thunderbird" + QByteArray::number(Record.number) + "/prefs.js"), "x");
    Save(Root, Record);
}

// Gives each State a fixed word for Summary; the final return is reached only for a value outside
// the enum.
QString StateName(State Value) {
    switch (Value) {
    case State::Complete:
        return QStringLiteral("complete");
    case State::Incomplete:
        return QStringLiteral("incomplete");
    case State::Unfinished:
        return QStringLiteral("unfinished");
    case State::NoRecord:
        return QStringLiteral("no record");
    case State::UnreadableRecord:
        return QStringLiteral("unreadable");
    }
    return {};
}

// Space on disk as st_blocks times 512 without following a link, or -1 when lstat fails;
// bytesOnlyHere is compared against this, not against file sizes.
qint64 BlocksOf(const QString& Path) {
    struct stat status {};
    return lstat(QFile::encodeName(Path).constData(), &status) == 0 ? qint64(status.st_blocks) * 512
                                                                    : -1;
}

// One line per entry, so that a wrong listing shows whole in the failure message.
QStringList Summary(const QList<BackupList::Entry>& Entries) {
    QStringList lines;
    for (const BackupList::Entry& entry : Entries)
        lines.append(QStringLiteral("%1 %2 missing %3, %4 files, %5 bytes%6%7")
                         .arg(entry.number)
                         .arg(StateName(entry.state))
                         .arg(entry.missing())
                         .arg(entry.files)
                         .arg(entry.bytes)
                         .arg(entry.counted ? QStringLiteral(", counted") : QString())
                         .arg(entry.manifest ? QStringLiteral(", manifest") : QString()));
    return lines;
}

} // namespace

// A number of -1 marks a name that must not be taken for a backup: only decimal digits from 0 to
// 99999 with no leading zero, sign or blank qualify, optionally followed by a single .partial, and
// the prefix is case-sensitive.
void TestBackupList::parsesFolderNames_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("unfinished");
    QTest::newRow("zero") << QByteArray("Thunderbird0") << 0 << false;
    QTest::newRow("highest") << QByteArray("Thunderbird99999") << 99999 << false;
    QTest::newRow("unfinished") << QByteArray("Thunderbird12.partial") << 12 << true;
    QTest::newRow("leading zero") << QByteArray("Thunderbird007") << -1 << false;
    QTest::newRow("negative") << QByteArray("Thunderbird-1") << -1 << false;
    QTest::newRow("plus sign") << QByteArray("Thunderbird+1") << -1 << false;
    QTest::newRow("too high") << QByteArray("Thunderbird100000") << -1 << false;
    QTest::newRow("no number") << QByteArray("Thunderbird") << -1 << false;
    QTest::newRow("unfinished without number") << QByteArray("Thunderbird.partial") << -1 << false;
    QTest::newRow("other case") << QByteArray("thunderbird5") << -1 << false;
    QTest::newRow("blank") << QByteArray("Thunderbird 5") << -1 << false;
    QTest::newRow("trailing blank") << QByteArray("Thunderbird5 ") << -1 << false;
    QTest::newRow("record") << QByteArray("Thunderbird5.json") << -1 << false;
    QTest::newRow("manifest") << QByteArray("Thunderbird5.sha256") << -1 << false;
    QTest::newRow("twice unfinished") << QByteArray("Thunderbird5.partial.partial") << -1 << false;
}

void TestBackupList::parsesFolderNames() {
    QFETCH(QByteArray, name);
    QFETCH(int, number);
    QFETCH(bool, unfinished);
    int parsed = -1;
    bool parsedUnfinished = false;
    // The parsed values are only compared when the name is accepted; for a rejected name the
    // return value is all there is to check.
    const bool isBackup = BackupList::ParseFolderName(name, parsed, parsedUnfinished);
    QCOMPARE(isBackup, number >= 0);
    if (isBackup) {
        QCOMPARE(parsed, number);
        QCOMPARE(parsedUnfinished, unfinished);
    }
}

// Builds backups 1 to 6 in every state beside decoys, then checks the whole listing at once.
void TestBackupList::listsEveryBackupAndNothingElse() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString root = temp.path();

    // Only backup 1 gets a manifest file, so only its line may end in ", manifest".
    MakeBackup(root, Record(1, 3, 300));
    WriteFile(Path(root, BackupManifest::FileName(1)), "");
    BackupRecord incomplete = Record(2, 4, 400);
    // Two not-copied paths make backup 2 incomplete with a missing count of 2.
    incomplete.notCopied = {{QStringLiteral("a"), QStringLiteral("gone")},
                            {QStringLiteral("b"), QStringLiteral("gone")}};
    MakeBackup(root, incomplete);
    // Backup 3 exists only unfinished and has no record, so its entry is counted from the folder:
    // files of 5 and 7 bytes give 2 files and 12 bytes.
    WriteFile(Path(root, "Thunderbird3.partial/prefs.js"), "12345");
    WriteFile(Path(root, "Thunderbird3.partial/Mail/Inbox"), "1234567");
    BackupRecord damaged = Record(4, 5, 500);
    // A verify that found 2 changed and 1 missing file still lists as complete; the damage shows
    // only through verifiedIntact.
    damaged.verified = damaged.ended.addDays(1);
    damaged.verifiedChanged = 2;
    damaged.verifiedMissing = 1;
    MakeBackup(root, damaged);
    BackupRecord intact = Record(5, 6, 600);
    intact.verified = intact.ended.addDays(1);
    MakeBackup(root, intact);
    // An empty unfinished folder under finished backup 5's number lists as a second entry counted
    // at 0 files and 0 bytes.
    QVERIFY(QDir().mkpath(Path(root, "Thunderbird5.partial")));
    // Backup 6 has a folder but no record, so it lists as no record with its one 4-byte file
    // counted.
    WriteFile(Path(root, "Thunderbird6/Mail/Inbox"), "1234");

    // Decoys: nothing here is a backup.
    WriteFile(Path(root, "Thunderbird9"), "a file");
    // Symbolic links named like a finished or an unfinished backup must be left out like the other
    // decoys, even though they point at real backup folders.
    QVERIFY(QFile::link(Path(root, "Thunderbird1"), Path(root, "Thunderbird8")));
    QVERIFY(QFile::link(Path(root, "Thunderbird3.partial"), Path(root, "Thunderbird11.partial")));
    WriteFile(Path(root, "Thunderbird007/prefs.js"), "x");
    WriteFile(Path(root, "Mail/prefs.js"), "x");
    // A record and manifest for backup 7 with no folder make no entry.
    Save(root, Record(7, 1, 1));
    WriteFile(Path(root, BackupManifest::FileName(7)), "");

    QList<BackupList::Entry> entries;
    QCOMPARE(BackupList::Read(root, entries), QString());
    QCOMPARE(Summary(entries), QStringList({
                                   u"1 complete missing 0, 3 files, 300 bytes, manifest"_s,
                                   u"2 incomplete missing 2, 4 files, 400 bytes"_s,
                                   u"3 unfinished missing 0, 2 files, 12 bytes, counted"_s,
                                   u"4 complete missing 0, 5 files, 500 bytes"_s,
                                   u"5 complete missing 0, 6 files, 600 bytes"_s,
                                   u"5 unfinished missing 0, 0 files, 0 bytes, counted"_s,
                                   u"6 no record missing 0, 1 files, 4 bytes, counted"_s,
                               }));

    // Folder paths end in a slash.
    QCOMPARE(entries[0].folder, root + QStringLiteral("/Thunderbird1/"));
    QCOMPARE(entries[2].folder, root + QStringLiteral("/Thunderbird3.partial/"));
    QCOMPARE(entries[0].record.started, Record(1, 0, 0).started);
    QVERIFY(!entries[0].verified());
    QVERIFY(entries[3].verified());
    QVERIFY(!entries[3].record.verifiedIntact());
    QCOMPARE(entries[3].record.verifiedChanged, 2);
    QCOMPARE(entries[3].record.verifiedMissing, 1);
    QVERIFY(entries[4].verified());
    QVERIFY(entries[4].record.verifiedIntact());
    // Only a finished backup owns the record of its number.
    QVERIFY(!entries[5].record.started.isValid());
}

void TestBackupList::unreadableRecord_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("why");
    QTest::newRow("not JSON") << QByteArray("{ nonsense") << "not a backup record";
    QTest::newRow("no format") << QByteArray("{}") << "not a backup record (no format)";
    QTest::newRow("newer") << QByteArray(R"({"format": 99, "number": 1})")
                           << "written by a newer Pelliwick (format 99)";
    QTest::newRow("another backup's") << Record(7, 1, 1).toJson() << "it is the record of backup 7";
    // Empty json: the record is a link to a good record, which is not followed.
    QTest::newRow("a link") << QByteArray() << "a symbolic link";
}

// Backup 1 holds one 3-byte file; whatever is wrong with the record, the entry must be unreadable,
// counted from that folder, and hold no record data.
void TestBackupList::unreadableRecord() {
    QFETCH(QByteArray, json);
    QFETCH(QString, why);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString root = temp.path();
    WriteFile(Path(root, "Thunderbird1/Mail/Inbox"), "123");
    const QString recordPath = Path(root, BackupRecord::FileName(1));
    if (json.isEmpty()) {
        // The linked-to record says 9 files and 9 bytes, so an entry showing 1 file and 3 bytes
        // proves the link was not read.
        WriteFile(root + QStringLiteral("/elsewhere.json"), Record(1, 9, 9).toJson());
        QVERIFY(QFile::link(root + QStringLiteral("/elsewhere.json"), recordPath));
    } else {
        WriteFile(recordPath, json);
    }

    QList<BackupList::Entry> entries;
    QCOMPARE(BackupList::Read(root, entries), QString());
    QCOMPARE(Summary(entries),
             QStringList({u"1 unreadable missing 0, 1 files, 3 bytes, counted"_s}));
    QVERIFY2(entries[0].why.startsWith(why), qPrintable(entries[0].why));
    QVERIFY(!entries[0].record.started.isValid());
}

void TestBackupList::refusesARootItCannotRead() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    WriteFile(temp.filePath(QStringLiteral("file")), "x");
    QList<BackupList::Entry> entries;
    // Read answers with a non-empty message for a root that does not exist, one that is a plain
    // file, and an empty path.
    QVERIFY(!BackupList::Read(temp.filePath(QStringLiteral("missing")), entries).isEmpty());
    QVERIFY(!BackupList::Read(temp.filePath(QStringLiteral("file")), entries).isEmpty());
    QVERIFY(!BackupList::Read(QString(), entries).isEmpty());
}

// bytesOnlyHere counts the blocks of files whose every hard link lies inside one backup, each file
// once, so it is what deleting that backup alone would free.
void TestBackupList::bytesOnlyHereAreWhatDeletingFrees() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString root = temp.path();
    // 1 and 2 share "Inbox" (a hard link between the two); each has a file of its own, and 2
    // holds two names of one file of its own.
    MakeBackup(root, Record(1, 2, 0));
    MakeBackup(root, Record(2, 3, 0));
    WriteFile(Path(root, "Thunderbird1/Inbox"), QByteArray(40000, 'i'));
    WriteFile(Path(root, "Thunderbird2/Sent"), QByteArray(20000, 's'));
    // Backup 2's Inbox is a second name for backup 1's file, so neither backup counts it while
    // both exist.
    QCOMPARE(link(QFile::encodeName(Path(root, "Thunderbird1/Inbox")).constData(),
                  QFile::encodeName(Path(root, "Thunderbird2/Inbox")).constData()),
             0);
    // Sent again is a second name for Sent inside backup 2, so the file is counted once for that
    // backup.
    QCOMPARE(link(QFile::encodeName(Path(root, "Thunderbird2/Sent")).constData(),
                  QFile::encodeName(Path(root, "Thunderbird2/Sent again")).constData()),
             0);

    QList<BackupList::Entry> entries;
    QCOMPARE(BackupList::Read(root, entries), QString());

    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].bytesOnlyHere, BlocksOf(Path(root, "Thunderbird1/prefs.js")));
    QCOMPARE(entries[1].bytesOnlyHere, BlocksOf(Path(root, "Thunderbird2/prefs.js")) +
                                           BlocksOf(Path(root, "Thunderbird2/Sent")));
    // Once the other backup is gone, the shared file is this one's alone.
    QVERIFY(QDir(Path(root, "Thunderbird1")).removeRecursively());
    // Read replaces the list's contents, so entries[0] is now backup 2, and its Inbox, with no
    // link left outside it, now counts as its own.
    QCOMPARE(BackupList::Read(root, entries), QString());
    QCOMPARE(entries[0].bytesOnlyHere, BlocksOf(Path(root, "Thunderbird2/prefs.js")) +
                                           BlocksOf(Path(root, "Thunderbird2/Sent")) +
                                           BlocksOf(Path(root, "Thunderbird2/Inbox")));
}

QTEST_GUILESS_MAIN(TestBackupList)
#include "TestBackupList.moc"
