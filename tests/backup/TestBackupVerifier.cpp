/*
 * Tests of BackupVerifier against backups built by hand. Each test adds files to a BackupFolder
 * and calls finish() to write the manifest and, if asked, the record. Only then does it damage the
 * tree with plain POSIX calls, because the manifest keeps the digests taken when each file was
 * added. It then runs the verifier through Verify and checks the Result's outcome, problems,
 * counters, summary text and what the run stored in the record. PathsOf lets a test compare the
 * exact paths reported under one kind of problem.
 */
#include "BackupManifest.h"
#include "BackupRecord.h"
#include "BackupVerifier.h"
#include "FixedClockProvider.h"
#include "RandomBytes.h"
#include "Sha256.h"
#include "UniqueFd.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = BackupVerifier::Problem::Kind;

// The same number goes into the manifest's file name, the record and each BackupVerifier. The
// hard-coded folder name Thunderbird3/ and the expected messages assume this value.
constexpr int Number = 3;

// Gives the digest in the form BackupManifest::add takes. It is used both for true entries and for
// deliberately wrong ones.
QByteArray DigestOf(const QByteArray& Data) {
    Sha256 hash;
    hash.add(Data.constData(), Data.size());
    return hash.result();
}

// A finished backup as the backup leaves it, made by hand: files in <temp>/Thunderbird3/, the
// manifest beside it and, when asked for, the record. Names are bytes, written without Qt's
// file name encoding so that names that are not UTF-8 stay exactly as given.
class BackupFolder {
public:
    BackupFolder() { QVERIFY(FTemp.isValid()); }
    // Not copyable: each BackupFolder owns one temporary tree, and its destructor removes that
    // tree.
    BackupFolder(const BackupFolder&) = delete;
    BackupFolder& operator=(const BackupFolder&) = delete;
    // Qt removes files by their names as text, which a name that is not UTF-8 does not have.
    ~BackupFolder() {
        std::error_code ignored;
        // Removes by encoded bytes. Errors are swallowed so the destructor cannot throw, and
        // QTemporaryDir still makes its own attempt afterwards.
        std::filesystem::remove_all(QFile::encodeName(FTemp.path()).toStdString(), ignored);
    }

    // Ends in a slash. It is handed to BackupVerifier, and the expected messages substitute it for
    // <root>.
    QString root() const { return FTemp.path() + u'/'; }
    QByteArray rootBytes() const { return QFile::encodeName(root()); }
    QByteArray folder() const { return rootBytes() + "Thunderbird3/"; }
    // A sibling of the backup folder that the backup does not contain. It holds the targets of
    // links and of manifest paths that lead out.
    QByteArray outside() const { return rootBytes() + "outside/"; }

    // A file in the backup (Path relative to it), listed in the manifest unless Listed is false.
    void add(const QByteArray& Path, const QByteArray& Data, bool Listed = true) {
        // The file is written before it is listed, so the digest always matches the data as first
        // written.
        write(folder() + Path, Data);
        if (Listed)
            FManifest.add(Path, DigestOf(Data));
    }
    // Lists an entry without writing anything, so the listed digest and the file on disk can
    // disagree, or the path can lead anywhere.
    void list(const QByteArray& Path, const QByteArray& Digest) { FManifest.add(Path, Digest); }

    // The manifest goes next to the backup folder, not inside it. The record keeps a fixed profile
    // path, which the diff hint and outcomeIsStoredInTheRecord later expect to see unchanged.
    void finish(bool WithRecord = true) {
        write(rootBytes() + BackupManifest::FileName(Number), FManifest.text());
        if (!WithRecord)
            return;
        BackupRecord record;
        record.number = Number;
        record.profile = QStringLiteral("/home/someone/.thunderbird/x1.default");
        const UniqueFd rootFd(open(rootBytes().constData(), O_RDONLY | O_DIRECTORY));
        // save reports failure as text, so an empty string means the record was written.
        QCOMPARE(record.save(rootFd.get()), QString());
    }

    BackupRecord record() const {
        BackupRecord record;
        const UniqueFd rootFd(open(rootBytes().constData(), O_RDONLY | O_DIRECTORY));
        // The result of Load is not checked, so callers read whatever record comes back. That
        // includes the case with no record at all, where tests expect verified to be invalid.
        BackupRecord::Load(rootFd.get(), Number, record);
        return record;
    }

    static void write(const QByteArray& Path, const QByteArray& Data) {
        // Makes each parent folder in turn. The search starts at index 1 so that the leading slash
        // of an absolute path does not give mkdir an empty name. For example,
        // /t/Thunderbird3/Mail/a makes /t, /t/Thunderbird3 and /t/Thunderbird3/Mail. Errors such
        // as EEXIST are ignored.
        for (qsizetype slash = Path.indexOf('/', 1); slash >= 0;
             slash = Path.indexOf('/', slash + 1))
            mkdir(Path.left(slash).constData(), 0700);
        // O_TRUNC rewrites an existing file in place instead of replacing it. Writing through one
        // name of a hard-linked file therefore changes every name, which hardLinkedFileIsReadOnce
        // relies on.
        const UniqueFd file(open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        QVERIFY2(file.valid(), Path.constData());
        // A single write must take all the data; a short write fails the test.
        QCOMPARE(::write(file.get(), Data.constData(), size_t(Data.size())), ssize_t(Data.size()));
    }

private:
    QTemporaryDir FTemp;
    BackupManifest FManifest;
};

BackupVerifier::Result Verify(const BackupFolder& Backup, BackupVerifier::Options Options = {}) {
    // A fresh verifier for every run, on the same root and number, so repeated runs share nothing
    // but the files and the record.
    return BackupVerifier(Backup.root(), Number).run(Options);
}

// Keeps the order in which the verifier reported the problems, which is the order the comparisons
// below expect.
QList<QByteArray> PathsOf(const BackupVerifier::Result& Result, Kind What) {
    QList<QByteArray> paths;
    for (const BackupVerifier::Problem& problem : Result.problems)
        if (problem.kind == What)
            paths.append(problem.path);
    return paths;
}

const QByteArray Prefs = "user_pref(\"mail.server.server1.name\", \"Local\");\n";
// Over one read block.
const qsizetype ArchiveSize = (5 << 20) + 3;

// A small profile: a big mail file in a folder with a blank, an empty file.
void AddProfile(BackupFolder& Backup) {
    Backup.add("prefs.js", Prefs);
    // The same seed later gives a byte-identical copy outside the backup, so a link that was
    // followed would find matching data.
    Backup.add("Mail/Local Folders/Archive", RandomBytes(ArchiveSize, 1));
    Backup.add("Mail/Local Folders/Inbox", RandomBytes(70000, 2));
    // Counts as an entry and a checked file but adds no bytes.
    Backup.add("ImapMail/imap.example.com/INBOX.msf", QByteArray());
}

} // namespace

// The engine of `pelliwick-backup --verify`, on backup folders made by hand in a temporary folder.
class TestBackupVerifier : public QObject {
    Q_OBJECT

private slots:
    void intactBackupPasses();
    void damageIsNamed_data();
    void damageIsNamed();
    void manifestPathsLeadingOutAreNotRead_data();
    void manifestPathsLeadingOutAreNotRead();
    void namesOfAnyBytesVerify();
    void hardLinkedFileIsReadOnce();
    void subsetsTogetherCheckEachEntryOnce();
    void cannotCheck_data();
    void cannotCheck();
    void outcomeIsStoredInTheRecord_data();
    void outcomeIsStoredInTheRecord();
    void cancelStopsInsideAFileAndStoresNothing();
};

// With four files, bytesChecked is 48 + 5,242,883 + 70,000 = 5,312,931. The summary shows this as
// 5.3 MB, so a megabyte here is a million bytes; in MiB it would read 5.1. The C locale fixes the
// number format.
void TestBackupVerifier::intactBackupPasses() {
    BackupFolder backup;
    AddProfile(backup);
    backup.finish();
    const BackupVerifier::Result result = Verify(backup);
    QCOMPARE(result.outcome, BackupVerifier::Outcome::Intact);
    QVERIFY(result.problems.isEmpty());
    QCOMPARE(result.entries, qint64(4));
    QCOMPARE(result.filesChecked, qint64(4));
    QCOMPARE(result.bytesChecked, Prefs.size() + ArchiveSize + 70000);
    QCOMPARE(BackupVerifier(backup.root(), Number).summary(result, QLocale::c()),
             QStringLiteral("Backup Thunderbird3 is intact: 4 files, 5.3 MB checked."));
}

void TestBackupVerifier::damageIsNamed_data() {
    QTest::addColumn<QByteArray>("damage");
    QTest::addColumn<bool>("kernelResolve");
    // The kind is carried as an int, so the column needs no registered meta type for the enum.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("path");
    // An empty reason accepts any text, since every string starts with the empty string.
    QTest::addColumn<QString>("reason");
    const QByteArray archive = "Mail/Local Folders/Archive";
    QTest::newRow("one byte changed, size and time kept")
        << QByteArray("byte") << true << int(Kind::Changed) << archive << QString();
    QTest::newRow("removed") << QByteArray("remove") << true << int(Kind::Missing) << archive
                             << QString();
    QTest::newRow("a folder in its place") << QByteArray("folder") << true << int(Kind::Unreadable)
                                           << archive << "Not a regular file (folder)";
    QTest::newRow("a FIFO in its place") << QByteArray("fifo") << true << int(Kind::Unreadable)
                                         << archive << "Not a regular file (FIFO)";
    // Each link leads to a true copy: followed, it would pass.
    for (const bool kernel : {true, false}) {
        const char* how = kernel ? " (openat2)" : " (step by step)";
        // Each link case runs once with kernelResolve on and once with it off. Both ways of
        // resolving paths must refuse the same links.
        QTest::addRow("a link to a copy outside in its place%s", how)
            << QByteArray("link") << kernel << int(Kind::Unreadable) << archive
            << "A symbolic link stands in its path";
        QTest::addRow("its folder a link to a copy outside%s", how)
            << QByteArray("folder link") << kernel << int(Kind::Unreadable) << archive
            << "A symbolic link stands in its path";
    }
    QTest::newRow("an extra file") << QByteArray("extra") << true << int(Kind::Extra)
                                   << QByteArray("Mail/Local Folders/Archive-1") << QString();
    QTest::newRow("an extra file in a new folder")
        << QByteArray("extra deep") << true << int(Kind::Extra) << QByteArray("New/deep/file")
        << QString();
}

void TestBackupVerifier::damageIsNamed() {
    QFETCH(QByteArray, damage);
    QFETCH(bool, kernelResolve);
    QFETCH(int, kind);
    QFETCH(QByteArray, path);
    QFETCH(QString, reason);
    BackupFolder backup;
    AddProfile(backup);
    backup.finish();
    const QByteArray archive = backup.folder() + "Mail/Local Folders/Archive";
    const QByteArray copy = backup.outside() + "Local Folders/Archive";
    // An exact copy of the archive, outside the backup, for the link cases to point at.
    BackupFolder::write(copy, RandomBytes(ArchiveSize, 1));
    if (damage == "byte") {
        // Flips one byte at 3 MiB, well inside the 5,242,883-byte file, then restores the access
        // and modification times. Only the data differs, so a check by size and time alone would
        // pass it.
        struct stat before {};
        QCOMPARE(stat(archive.constData(), &before), 0);
        const UniqueFd file(open(archive.constData(), O_RDWR));
        char byte = 0;
        QCOMPARE(pread(file.get(), &byte, 1, 3 << 20), 1);
        byte = char(~byte);
        QCOMPARE(pwrite(file.get(), &byte, 1, 3 << 20), 1);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(futimens(file.get(), times), 0);
    } else if (damage == "extra") {
        // Listed is false, so the file exists without an entry and must be reported as Extra.
        backup.add("Mail/Local Folders/Archive-1", "late mail", false);
    } else if (damage == "extra deep") {
        backup.add("New/deep/file", "x", false);
    } else if (damage == "folder link") {
        // Both files of the folder go and the folder becomes a link to outside/Local Folders. Both
        // manifest entries under it are then reported as Unreadable, hence the two paths expected
        // below.
        QCOMPARE(unlink(archive.constData()), 0);
        QCOMPARE(unlink((backup.folder() + "Mail/Local Folders/Inbox").constData()), 0);
        QCOMPARE(rmdir((backup.folder() + "Mail/Local Folders").constData()), 0);
        QCOMPARE(symlink((backup.outside() + "Local Folders").constData(),
                         (backup.folder() + "Mail/Local Folders").constData()),
                 0);
        // The other file of the folder is not the point here.
        BackupFolder::write(backup.outside() + "Local Folders/Inbox", RandomBytes(70000, 2));
    } else {
        // The remaining cases first remove the archive, then put something else at its name.
        QCOMPARE(unlink(archive.constData()), 0);
        if (damage == "folder")
            QCOMPARE(mkdir(archive.constData(), 0700), 0);
        else if (damage == "fifo")
            QCOMPARE(mkfifo(archive.constData(), 0600), 0);
        else if (damage == "link")
            QCOMPARE(symlink(copy.constData(), archive.constData()), 0);
    }

    BackupVerifier::Options options;
    options.kernelResolve = kernelResolve;
    const BackupVerifier::Result result = Verify(backup, options);
    QCOMPARE(result.outcome, BackupVerifier::Outcome::Damaged);
    const QList<QByteArray> named = PathsOf(result, Kind(kind));
    // Problems of this kind are expected in manifest order: Archive before Inbox.
    if (damage == "folder link")
        QCOMPARE(named, QList<QByteArray>({path, "Mail/Local Folders/Inbox"}));
    else
        QCOMPARE(named, QList<QByteArray>{path});
    // Nothing of any other kind may be reported besides the expected paths.
    QCOMPARE(result.problems.size(), named.size());
    // Only the first problem's reason is checked.
    QVERIFY2(result.problems[0].reason.startsWith(reason), qPrintable(result.problems[0].reason));
    const QString summary = BackupVerifier(backup.root(), Number).summary(result);
    QVERIFY2(summary.startsWith(QStringLiteral("Backup Thunderbird3 is damaged: ")),
             qPrintable(summary));
}

void TestBackupVerifier::manifestPathsLeadingOutAreNotRead_data() {
    QTest::addColumn<QByteArray>("listed");
    QTest::newRow("up and out") << QByteArray("../outside/secret");
    QTest::newRow("down, then up and out") << QByteArray("Mail/../../outside/secret");
    // The temporary root is not known while rows are made, so <root> is replaced inside the test.
    QTest::newRow("absolute") << QByteArray("<root>outside/secret");
}

// A manifest could be edited to send the check elsewhere; where the path leads, the file would
// even match.
void TestBackupVerifier::manifestPathsLeadingOutAreNotRead() {
    QFETCH(QByteArray, listed);
    BackupFolder backup;
    QByteArray path = listed;
    path.replace("<root>", backup.rootBytes());
    // The outside file matches its listed digest, so only refusing to read it can make the check
    // fail.
    BackupFolder::write(backup.outside() + "secret", "not the backup's");
    // A single true entry, so filesRead shows whether anything beyond it was opened.
    BackupFolder::write(backup.folder() + "Mail/.keep", QByteArray());
    backup.list("Mail/.keep", DigestOf(QByteArray()));
    backup.list(path, DigestOf("not the backup's"));
    backup.finish();
    const BackupVerifier::Result result = Verify(backup);
    QCOMPARE(result.outcome, BackupVerifier::Outcome::Damaged);
    QCOMPARE(PathsOf(result, Kind::Unreadable), QList<QByteArray>{path});
    QCOMPARE(result.problems.size(), 1);
    // Only Mail/.keep was read: the listed path leading out was never opened.
    QCOMPARE(result.filesRead, qint64(1));
}

void TestBackupVerifier::namesOfAnyBytesVerify() {
    BackupFolder backup;
    // Names with a newline, backslashes, a carriage return and a byte that is not UTF-8, one of
    // them also in a sub-folder.
    const QList<QByteArray> names{"new\nline", "back\\slash", "caf\xe9 latin-1",
                                  "sub\\folder\r/in\nner", "plain"};
    for (const QByteArray& name : names)
        backup.add(name, name + " data");
    backup.finish();
    const BackupVerifier::Result result = Verify(backup);
    QCOMPARE(result.outcome, BackupVerifier::Outcome::Intact);
    QCOMPARE(result.filesChecked, qint64(names.size()));

    // The standard tool reads the manifest the same way.
    QProcess sha256sum;
    // sha256sum resolves manifest paths against its working folder, so it runs inside the backup
    // folder and reaches the manifest one level up.
    sha256sum.setWorkingDirectory(QFile::decodeName(backup.folder()));
    sha256sum.start(QStringLiteral("sha256sum"), {QStringLiteral("-c"), QStringLiteral("--quiet"),
                                                  QStringLiteral("../Thunderbird3.sha256")});
    QVERIFY(sha256sum.waitForFinished(60000));
    // Exit code 0 means the tool found every name and digest as the manifest wrote them.
    QVERIFY2(sha256sum.exitCode() == 0, sha256sum.readAll().constData());
}

// Inbox has 100,000 bytes and is hard-linked as Inbox-again; prefs.js has 1 byte. The expected
// counts are 3 files checked and 2 read, with 100,001 bytes read and 200,001 bytes checked.
void TestBackupVerifier::hardLinkedFileIsReadOnce() {
    BackupFolder backup;
    const QByteArray data = RandomBytes(100000, 3);
    backup.add("Mail/Inbox", data);
    QCOMPARE(link((backup.folder() + "Mail/Inbox").constData(),
                  (backup.folder() + "Mail/Inbox-again").constData()),
             0);
    // The second name is listed by hand because the link is made outside add.
    backup.list("Mail/Inbox-again", DigestOf(data));
    backup.add("prefs.js", "x");
    backup.finish();
    BackupVerifier::Result result = Verify(backup);
    QCOMPARE(result.outcome, BackupVerifier::Outcome::Intact);
    QCOMPARE(result.filesChecked, qint64(3));
    QCOMPARE(result.filesRead, qint64(2));
    QCOMPARE(result.bytesRead, data.size() + 1);
    QCOMPARE(result.bytesChecked, 2 * data.size() + 1);

    // Read through one name, the damage shows under both.
    BackupFolder::write(backup.folder() + "Mail/Inbox-again", RandomBytes(100000, 4));
    result = Verify(backup);
    // The file is still read once, yet the mismatch is reported under both of its names.
    QCOMPARE(PathsOf(result, Kind::Changed), QList<QByteArray>({"Mail/Inbox", "Mail/Inbox-again"}));
    QCOMPARE(result.filesRead, qint64(2));
}

void TestBackupVerifier::subsetsTogetherCheckEachEntryOnce() {
    BackupFolder backup;
    QSet<QByteArray> all;
    // Every digest is wrong, so each entry a subset checks is named as changed.
    for (int i = 0; i < 10; ++i) {
        const QByteArray name = "Mail/file" + QByteArray::number(i);
        BackupFolder::write(backup.folder() + name, name);
        // Every digest is wrong, so each checked entry shows up in Changed, and checked gathers
        // what the subsets covered.
        backup.list(name, DigestOf("something else"));
        all.insert(name);
    }
    backup.add("unlisted", "x", false);
    backup.finish();
    QList<QByteArray> checked;
    for (int index = 1; index <= 3; ++index) {
        BackupVerifier::Options options;
        // Subset indexes count from 1.
        options.subset = {index, 3};
        const BackupVerifier::Result result = Verify(backup, options);
        checked += PathsOf(result, Kind::Changed);
        // Ten entries split 4, 3 and 3, with the first subset taking the remainder.
        QCOMPARE(result.entries, qint64(index == 1 ? 4 : 3));
        // The unlisted file is reported as Extra in every subset, not just in one.
        QCOMPARE(PathsOf(result, Kind::Extra), QList<QByteArray>{"unlisted"});
        const QString summary = BackupVerifier(backup.root(), Number).summary(result);
        QVERIFY2(summary.startsWith(
                     QStringLiteral("Backup Thunderbird3, subset %1 of 3, is damaged").arg(index)),
                 qPrintable(summary));
    }
    QCOMPARE(checked.size(), all.size());
    // Equal sizes and equal sets together mean no entry was checked twice and none was left out.
    QCOMPARE(QSet<QByteArray>(checked.cbegin(), checked.cend()), all);
    // The record says which subset its last verify vouches for.
    QCOMPARE(backup.record().verifiedSubset, 3);
    QCOMPARE(backup.record().verifiedSubsets, 3);
}

void TestBackupVerifier::cannotCheck_data() {
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("no backup folder")
        << QByteArray("nothing")
        << QStringList{QStringLiteral("There is no backup Thunderbird3: <root>Thunderbird3/ does "
                                      "not exist.")};
    QTest::newRow("only the unfinished copy")
        << QByteArray("partial")
        << QStringList{QStringLiteral("Backup Thunderbird3 is unfinished: there is only "
                                      "<root>Thunderbird3.partial/")};
    // Without a record, the diff hint has a placeholder for the profile folder. With one, as in
    // the next row, it uses the record's profile path.
    QTest::newRow("no manifest, no record")
        << QByteArray("no manifest")
        << QStringList{QStringLiteral("Backup Thunderbird3 has no manifest "
                                      "(<root>Thunderbird3.sha256)"),
                       QStringLiteral("\n  diff -r PROFILE_FOLDER '<root>Thunderbird3'")};
    QTest::newRow("no manifest, a record")
        << QByteArray("no manifest, record")
        << QStringList{QStringLiteral("\n  diff -r '/home/someone/.thunderbird/x1.default' "
                                      "'<root>Thunderbird3'")};
    QTest::newRow("a damaged manifest")
        << QByteArray("damaged manifest")
        << QStringList{QStringLiteral("The manifest <root>Thunderbird3.sha256 is damaged (line 2: "
                                      "not a checksum line)")};
    QTest::newRow("a folder for a manifest")
        << QByteArray("manifest folder")
        << QStringList{QStringLiteral("Cannot read the manifest <root>Thunderbird3.sha256: Not a "
                                      "regular file (folder)")};
}

void TestBackupVerifier::cannotCheck() {
    QFETCH(QByteArray, state);
    QFETCH(QStringList, said);
    BackupFolder backup;
    const QByteArray manifest = backup.rootBytes() + BackupManifest::FileName(Number);
    // Only Thunderbird3.partial exists; the finished folder Thunderbird3 is absent.
    if (state == "partial") {
        BackupFolder::write(backup.rootBytes() + "Thunderbird3.partial/prefs.js", "x");
    } else if (state != "nothing") {
        AddProfile(backup);
        // A record is made only for the state that expects the record's profile path in the diff
        // hint.
        backup.finish(state == "no manifest, record");
        // The manifest that finish wrote is removed for the no-manifest states and for the state
        // that puts a folder in its place.
        if (state.startsWith("no manifest") || state == "manifest folder")
            QCOMPARE(unlink(manifest.constData()), 0);
        if (state == "manifest folder")
            QCOMPARE(mkdir(manifest.constData(), 0700), 0);
        if (state == "damaged manifest")
            BackupFolder::write(manifest, BackupManifest::Line("a", DigestOf("a")) + "a\n");
    }
    const BackupVerifier::Result result = Verify(backup);
    QCOMPARE(result.outcome, BackupVerifier::Outcome::CannotCheck);
    for (QString text : said) {
        text.replace(QStringLiteral("<root>"), backup.root());
        QVERIFY2(result.whyNot.contains(text), qPrintable(result.whyNot));
    }
    // When the backup cannot be checked, the summary is exactly the reason.
    QCOMPARE(BackupVerifier(backup.root(), Number).summary(result), result.whyNot);
    // A check that could not run leaves no verified time in the record.
    QVERIFY(!backup.record().verified.isValid());
}

void TestBackupVerifier::outcomeIsStoredInTheRecord_data() {
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("withRecord");
    QTest::newRow("intact") << false << true;
    QTest::newRow("damaged") << true << true;
    QTest::newRow("made without a record") << true << false;
}

void TestBackupVerifier::outcomeIsStoredInTheRecord() {
    QFETCH(bool, damaged);
    QFETCH(bool, withRecord);
    const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    // record.verified is expected to equal this instant, so the verifier's time must come from
    // this clock while it lives.
    const FixedClockProvider clock(now);
    BackupFolder backup;
    AddProfile(backup);
    backup.finish(withRecord);
    // The damage is one missing file (prefs.js), one changed file (Inbox rewritten without a new
    // entry) and two extra files. Nothing is unreadable, which gives the counts 1, 1, 0 and 2
    // below.
    if (damaged) {
        QCOMPARE(unlink((backup.folder() + "prefs.js").constData()), 0);
        backup.add("Mail/Local Folders/Inbox", "changed", false);
        backup.add("Mail/extra 1", "", false);
        backup.add("Mail/extra 2", "", false);
    }
    const BackupVerifier::Result result = Verify(backup);
    const QString recordPath = backup.root() + QStringLiteral("Thunderbird3.json");
    if (!withRecord) {
        QVERIFY2(result.recordNote.startsWith(
                     QStringLiteral("Backup Thunderbird3 has no record (") + recordPath + u')'),
                 qPrintable(result.recordNote));
        // Without an existing record, the verifier notes its absence and does not create one.
        QVERIFY(!QFile::exists(recordPath));
        return;
    }
    QCOMPARE(result.recordNote, QString());
    const BackupRecord record = backup.record();
    QCOMPARE(record.verified, now);
    QCOMPARE(record.verifiedChanged, qint64(damaged ? 1 : 0));
    QCOMPARE(record.verifiedMissing, qint64(damaged ? 1 : 0));
    QCOMPARE(record.verifiedUnreadable, qint64(0));
    QCOMPARE(record.verifiedExtra, qint64(damaged ? 2 : 0));
    // A run over the whole backup counts as one subset.
    QCOMPARE(record.verifiedSubsets, 1);
    // What the backup wrote stays.
    QCOMPARE(record.profile, QStringLiteral("/home/someone/.thunderbird/x1.default"));
}

void TestBackupVerifier::cancelStopsInsideAFileAndStoresNothing() {
    BackupFolder backup;
    AddProfile(backup);
    backup.finish();
    std::atomic<bool> cancel{false};
    BackupVerifier::Options options;
    options.cancel = &cancel;
    qint64 lastBytes = 0;
    // Progress is reported with a TreeCopyResult, and bytesCopied counts the bytes checked so far.
    options.onProgress = [&](const TreeCopyResult& soFar) {
        lastBytes = soFar.bytesCopied;
        // The first report past prefs.js, 48 bytes, comes after the archive's first block, so
        // cancelling is asked for inside the archive.
        if (soFar.bytesCopied > Prefs.size())
            cancel.store(true);
    };
    const BackupVerifier::Result result = Verify(backup, options);
    QCOMPARE(result.outcome, BackupVerifier::Outcome::Cancelled);
    // The big file comes second in the manifest: one block of it is read, and nothing after.
    QCOMPARE(lastBytes, Prefs.size() + (4 << 20));
    // Only prefs.js was finished when the run stopped.
    QCOMPARE(result.filesChecked, qint64(1));
    QVERIFY(!backup.record().verified.isValid());
    QCOMPARE(BackupVerifier(backup.root(), Number).summary(result, QLocale::c()),
             QStringLiteral("The check of backup Thunderbird3 was cancelled after 1 of 4 files; "
                            "its result was not stored."));
}

QTEST_GUILESS_MAIN(TestBackupVerifier)
#include "TestBackupVerifier.moc"
