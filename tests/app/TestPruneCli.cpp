/*
 * Runs the real pelliwick-backup program in a temporary folder and checks what --prune prints,
 * returns and deletes, both with and without --dry-run. It also checks that wrong --keep-last
 * arguments are refused with exit code 2 while leaving the backups as they were. Finally it checks
 * that --saved, which reads the window's settings through XDG_CONFIG_HOME, prunes only after its
 * own backup succeeded. Backups are made by writing a folder and a record file directly rather
 * than by running the program. initTestCase must run first, since every test reads FTemp and
 * FProfile.
 */
#include "BackupRecord.h"
#include "FixtureFiles.h"
#include "ProgramRuns.h"
#include "TIniFile.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// pelliwick-backup --prune, and the pruning an unattended backup does after itself, run as a
// user runs them.
class TestPruneCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void prune_data();
    void prune();
    void wrongKeepLastIsRefused_data();
    void wrongKeepLastIsRefused();
    void savedPrunesOnlyAfterAGoodBackup_data();
    void savedPrunesOnlyAfterAGoodBackup();

private:
    // Holds every root, config folder and the shared profile for the whole test case.
    QTemporaryDir FTemp;
    // Ends in '/', so that names appended to it land inside the profile folder.
    QString FProfile;
};

namespace {

QString Cli() {
    return QStringLiteral(PELLIWICK_BACKUP_CLI);
}

QString Name(int Number) {
    return QStringLiteral("Thunderbird%1").arg(Number);
}

// A complete backup made on day Number of March 2024.
void MakeBackup(const QString& Root, int Number) {
    // A backup is a ThunderbirdN folder with one file, plus a record beside it named by
    // BackupRecord::FileName; the expected listings show that name as ThunderbirdN.json.
    WriteFile(Root + Name(Number) + QStringLiteral("/prefs.js"), "prefs");
    BackupRecord record;
    record.number = Number;
    record.started =
        QDateTime::fromString(QStringLiteral("2024-03-0%1T10:00:00Z").arg(Number), Qt::ISODate);
    record.files = 1;
    record.bytes = 5;
    WriteFile(Root + QString::fromLatin1(BackupRecord::FileName(Number)), record.toJson());
}

QStringList EntriesOf(const QString& Folder) {
    // Hidden entries are included and the list is sorted by name, so the before-and-after
    // comparisons are exact and do not depend on order.
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

void TestPruneCli::initTestCase() {
    QVERIFY(FTemp.isValid());
    FProfile = FTemp.filePath(QStringLiteral("profile/"));
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Inbox"), "From someone\n");
}

void TestPruneCli::prune_data() {
    QTest::addColumn<bool>("dryRun");
    QTest::newRow("--dry-run") << true;
    QTest::newRow("for real") << false;
}

void TestPruneCli::prune() {
    QFETCH(bool, dryRun);
    // Each data row gets its own root, so the real deletion cannot remove the backups that the dry
    // run counts on.
    const QString root = FTemp.filePath(QStringLiteral("prune-%1/").arg(dryRun));
    for (int number = 1; number <= 3; ++number)
        MakeBackup(root, number);
    // A file that is not a backup, which pruning must leave in place.
    WriteFile(root + QStringLiteral("notes.txt"), "notes");
    const QStringList before = EntriesOf(root);
    QStringList arguments{QStringLiteral("--prune"), root, QStringLiteral("--keep-last"),
                          QStringLiteral("1")};
    if (dryRun)
        arguments << QStringLiteral("--dry-run");

    const ProcessResult cli = RunProgram(Cli(), arguments);

    QVERIFY(cli.finished);
    QCOMPARE(cli.err, QString());
    QCOMPARE(cli.exitCode, 0);
    const QStringList lines = cli.out.split(u'\n', Qt::SkipEmptyParts);
    // There are two deleted lines, for backups 1 and 2, and one total line; SkipEmptyParts drops
    // the empty piece after the final newline.
    QCOMPARE(lines.size(), 3);
    const QString verb = dryRun ? QStringLiteral("Would delete ") : QStringLiteral("Deleted ");
    for (int number : {1, 2}) {
        const QString& line = lines[number - 1];
        QVERIFY2(line.startsWith(verb + Name(number) + QStringLiteral(" (made ")),
                 qPrintable(line));
        QVERIFY2(line.endsWith(QStringLiteral("): older than the last complete backup.")),
                 qPrintable(line));
    }
    QVERIFY2(lines[2].startsWith(dryRun ? QStringLiteral("Would free ") : QStringLiteral("Freed ")),
             qPrintable(cli.out));
    // Of three complete backups, --keep-last 1 keeps only the newest, number 3 with its record.
    // The notes stay, and a dry run leaves the listing exactly as it was.
    QCOMPARE(EntriesOf(root), dryRun ? before
                                     : QStringList({Name(3), Name(3) + QStringLiteral(".json"),
                                                    QStringLiteral("notes.txt")}));
}

void TestPruneCli::wrongKeepLastIsRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");
    const QString keepLastText =
        QStringLiteral("--keep-last takes a whole number of 1 or more: how many of the newest "
                       "complete backups to keep.");
    const QString prune = QStringLiteral("--prune");
    const QString keepLast = QStringLiteral("--keep-last");
    // The empty second argument is a slot for the root, which wrongKeepLastIsRefused fills in at
    // run time.
    QTest::newRow("0") << QStringList{prune, {}, keepLast, QStringLiteral("0")} << keepLastText;
    QTest::newRow("negative") << QStringList{prune, {}, keepLast, QStringLiteral("-2")}
                              << keepLastText;
    QTest::newRow("not a number") << QStringList{prune, {}, keepLast, QStringLiteral("all")}
                                  << keepLastText;
    // --prune with no --keep-last at all is refused with its own message.
    QTest::newRow("missing") << QStringList{prune, {}} << "--prune needs --keep-last N.";
    QTest::newRow("--keep-last without --prune")
        << QStringList{QStringLiteral("--list"), {}, keepLast, QStringLiteral("1")}
        << "--keep-last goes with --prune.";
    // --saved cannot be combined with --prune, even when --keep-last is valid.
    QTest::newRow("with --saved")
        << QStringList{prune, {}, keepLast, QStringLiteral("1"), QStringLiteral("--saved")}
        << "--prune goes with --keep-last and --dry-run only.";
}

void TestPruneCli::wrongKeepLastIsRefused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    const QString root = FTemp.filePath(QStringLiteral("refused/"));
    // Every row uses the same root; MakeBackup only rewrites the same files, and since a refused
    // run deletes nothing, the listing stays the same from row to row.
    for (int number = 1; number <= 2; ++number)
        MakeBackup(root, number);
    const QStringList before = EntriesOf(root);
    arguments[1] = root;

    const ProcessResult cli = RunProgram(Cli(), arguments);

    QVERIFY(cli.finished);
    QCOMPARE(cli.exitCode, 2);
    // The reason must come first and on its own line; the usage text follows somewhere after it.
    QVERIFY2(cli.err.startsWith(problem + u'\n'), qPrintable(cli.err));
    QVERIFY2(cli.err.contains(QStringLiteral("Usage: pelliwick-backup [options]")),
             qPrintable(cli.err));
    QCOMPARE(cli.out, QString());
    QCOMPARE(EntriesOf(root), before);
}

void TestPruneCli::savedPrunesOnlyAfterAGoodBackup_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("backup ok") << QStringLiteral("ok") << 0;
    QTest::newRow("files not copied") << QStringLiteral("incomplete") << 1;
    // Exit code 1 means the backup ran but not every file was copied; exit code 2 means the backup
    // was refused.
    QTest::newRow("backup refused") << QStringLiteral("refused") << 2;
}

// The window's "keep the last N backups" holds for unattended backups too, but only after one
// that went well: a failing backup disk must not eat the history.
void TestPruneCli::savedPrunesOnlyAfterAGoodBackup() {
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    const QString config = FTemp.filePath(QStringLiteral("config-") + kind);
    const QString root = FTemp.filePath(QStringLiteral("saved-%1/").arg(kind));
    for (int number = 1; number <= 2; ++number)
        MakeBackup(root, number);
    // FProfile is shared by all rows, so the pipe exists only during the "incomplete" row and is
    // removed right after the run.
    const QString fifo = FProfile + QStringLiteral("pipe");
    if (kind == QStringLiteral("incomplete"))
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QDir().mkpath(config + QStringLiteral("/Pelliwick")));
    TIniFile settings(config + QStringLiteral("/Pelliwick/Pelliwick.ini"));
    const QString section = QStringLiteral("frmMain");
    settings.WriteString(section, QStringLiteral("PathIn"),
                         kind == QStringLiteral("refused") ? FTemp.filePath(QStringLiteral("gone/"))
                                                           : FProfile);
    settings.WriteString(section, QStringLiteral("PathOut"), root);
    // Backups 1 and 2 already exist, so the good run makes backup 3. Keeping the last one should
    // then leave only Thunderbird3.json.
    settings.WriteInteger(section, QStringLiteral("spnCurNo"), 3);
    settings.WriteInteger(section, QStringLiteral("spnKeepLast"), 1);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // --saved reads Pelliwick/Pelliwick.ini under this folder, not the real user's settings.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);

    const ProcessResult cli = RunProgram(Cli(), {QStringLiteral("--saved")}, environment);
    QFile::remove(fifo);

    QVERIFY(cli.finished);
    QCOMPARE(cli.exitCode, exitCode);
    const QStringList backups = EntriesOf(root).filter(QStringLiteral(".json"));
    // After a failed or refused backup, neither older record may go and no deletion may be
    // reported.
    if (exitCode != 0) {
        QVERIFY2(!cli.out.contains(QStringLiteral("Deleted")), qPrintable(cli.out));
        QVERIFY(backups.contains(QStringLiteral("Thunderbird1.json")));
        QVERIFY(backups.contains(QStringLiteral("Thunderbird2.json")));
        return;
    }
    QCOMPARE(backups, QStringList{QStringLiteral("Thunderbird3.json")});
    // The settings line comes before the deletions, and backup 1 is deleted first, straight after
    // it.
    QVERIFY2(cli.out.contains(QStringLiteral("\nKeeping the last complete backup, as the "
                                             "settings say.\nDeleted Thunderbird1 (made ")),
             qPrintable(cli.out));
    QVERIFY2(cli.out.contains(QStringLiteral("\nDeleted Thunderbird2 (made ")),
             qPrintable(cli.out));
}

QTEST_GUILESS_MAIN(TestPruneCli)
#include "TestPruneCli.moc"
