/*
 * Starts the backup command-line program as a separate process, with real folders, signals, mounts
 * and settings files. Each test checks its exit code, standard output, standard error and the
 * folders it leaves behind. initTestCase builds a small one-file profile that most tests share.
 * bigProfile builds a profile large enough that a running backup can be caught and stopped midway;
 * it does so once, and only when first asked for. Every test writes into its own folders under one
 * temporary directory, which is removed when the test object is destroyed. Data-driven tests list
 * their cases in the matching _data function and read them with QFETCH.
 */
#include "BackupFiles.h"
#include "BackupManifest.h"
#include "FixtureFiles.h"
#include "HeldProfileLock.h"
#include "ProgramRuns.h"
#include "RandomBytes.h"
#include "Sha256.h"
#include "TIniFile.h"
#include "TreeDifferences.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs the command-line front end as a user would and checks what it prints and returns.
class TestBackupCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void outcomes_data();
    void outcomes();
    void folderArgumentsAreTakenAsGiven();
    void stoppedBackupIsResumed_data();
    void stoppedBackupIsResumed();
    void twoBackupsOfOneNumberAtOnce();
    void runningThunderbirdIsRefusedUnlessTold();
    void nonProfileIsWarnedAbout_data();
    void nonProfileIsWarnedAbout();
    void pseudoFileSystemIsSkipped();
    void savedSettings_data();
    void savedSettings();
    void helpAndVersion_data();
    void helpAndVersion();
    void wrongCommandLineShowsUsage_data();
    void wrongCommandLineShowsUsage();
    void folderStartingWithDashAfterDoubleDash();
    void loadsNoQtModuleButCoreAndDBus();
    void verify_data();
    void verify();
    void listShowsWhatBecameOfEachBackup();

private:
    // A profile big enough that a backup of it takes a while.
    QString bigProfile();
    // Lists hidden entries too, but not . and ..; a folder that does not exist yields an empty
    // list, which the wait loop in stoppedBackupIsResumed relies on before the staging folder
    // appears.
    QStringList entriesOf(const QString& folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Holds every folder the tests create, and removes them all when the test object is destroyed.
    QTemporaryDir FTemp;
    QString FProfile;
    // Empty until bigProfile first builds the large profile; later calls reuse that path.
    QString FBigProfile;
};

namespace {

QString Cli() {
    // Path of the program under test, taken from the macro's string literal; the tests start the
    // program through it.
    return QStringLiteral(PELLIWICK_BACKUP_CLI);
}

} // namespace

QString TestBackupCli::bigProfile() {
    // Building the large profile costs about 49 MiB of writes, so it is built only by the tests
    // that ask for it, and only once.
    if (FBigProfile.isEmpty()) {
        FBigProfile = FTemp.filePath(QStringLiteral("big profile"));
        // 48 << 20 is 50331648 bytes: one large file keeps the copy busy long enough to be
        // interrupted. Its seed, 11, is checked again in stoppedBackupIsResumed.
        WriteFile(FBigProfile + QStringLiteral("/Mail/Local Folders/Archive"),
                  RandomBytes(48 << 20, 11));
        // Example: i = 23 writes ImapMail/imap3/INBOX.msf23, so the 200 small files of 4096 bytes
        // are spread over ten folders, each with its own seed.
        for (int i = 0; i < 200; ++i)
            WriteFile(FBigProfile + QStringLiteral("/ImapMail/imap%1/INBOX.msf").arg(i % 10) +
                          QString::number(i),
                      RandomBytes(4096, quint32(i)));
    }
    return FBigProfile;
}

void TestBackupCli::initTestCase() {
    // Every path the tests use lives under this directory, so nothing can proceed if it could not
    // be created.
    QVERIFY(FTemp.isValid());
    FProfile = FTemp.filePath(QStringLiteral("profile"));
    QVERIFY(QDir().mkpath(FProfile + QStringLiteral("/Mail/Local Folders")));
    QFile inbox(FProfile + QStringLiteral("/Mail/Local Folders/Inbox"));
    QVERIFY(inbox.open(QIODevice::WriteOnly));
    // The profile's only file holds 13 bytes, which is why outcomes expects "1 file, 13 bytes".
    QVERIFY(inbox.write("From someone\n") > 0);
}

void TestBackupCli::outcomes_data() {
    // root names the backup root under the temporary folder, where empty means a relative path.
    // number is the third argument, and withFifo puts an uncopyable named pipe into the profile.
    // lastCaption is the output between the first line and the next-number line; it is empty for a
    // usage error.
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("withFifo");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("lastCaption");
    QTest::addColumn<QString>("nextNumber");
    // FOLDERHERE stands for the backup folder, TIMEHERE for how long it took.
    QTest::newRow("ok") << "ok"
                        << "7" << false << 0
                        << "Backup ok\nBacked up 1 file, 13 bytes to FOLDERHERE in TIMEHERE"
                        << "8";
    // The named pipe is the one file that fails, giving exit code 1, yet the next number still
    // advances from 0 to 1.
    QTest::newRow("a file fails")
        << "fails"
        << "0" << true << 1
        << "Failed to copy 1 files!\nBacked up 1 file, 13 bytes to FOLDERHERE in TIMEHERE; 1 file "
           "could not be copied"
        << "1";
    // A relative root is refused with exit code 2, and the next number stays 3.
    QTest::newRow("relative root refused") << ""
                                           << "3" << false << 2 << "Backup abborted"
                                           << "3";
    // x7 is not a number, so only the usage text on standard error is checked.
    QTest::newRow("bad number") << "bad"
                                << "x7" << false << 2 << ""
                                << "";
}

void TestBackupCli::outcomes() {
    QFETCH(QString, root);
    QFETCH(QString, number);
    QFETCH(bool, withFifo);
    QFETCH(int, exitCode);
    QFETCH(QString, lastCaption);
    QFETCH(QString, nextNumber);

    const QString fifo = FProfile + QStringLiteral("/pipe");
    // The pipe goes into the shared small profile, so it is removed right after the run, before
    // the output is checked.
    if (withFifo)
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A non-empty root becomes an absolute folder such as out-ok under the temporary folder; an
    // empty one selects a relative path, which the program must refuse.
    const QString rootArgument = root.isEmpty() ? QStringLiteral("relative/backups")
                                                : FTemp.filePath(QStringLiteral("out-") + root);
    QProcess cli;
    cli.start(QStringLiteral(PELLIWICK_BACKUP_CLI), {FProfile, rootArgument, number});
    QVERIFY(cli.waitForFinished(60000));
    if (withFifo)
        QVERIFY(QFile::remove(fifo));

    QCOMPARE(cli.exitCode(), exitCode);
    const QString out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    if (lastCaption.isEmpty()) {
        QVERIFY(err.contains(QStringLiteral("Usage:")));
        return;
    }
    // The numbered backup folder under the root, with a trailing slash, as the program prints it.
    const QString folder = rootArgument + QStringLiteral("/Thunderbird") + number + u'/';
    // The whole expected text is escaped as literal first. The two placeholders contain no special
    // characters, so they survive escaping, and are then replaced by the escaped folder path and
    // by \d+ s so that any whole number of seconds matches. ^ and $ make the output match in full.
    const QRegularExpression expected(
        u'^' +
        QRegularExpression::escape(QStringLiteral("Backing up...\n") + lastCaption +
                                   QStringLiteral("\nNext backup number: ") + nextNumber + u'\n')
            .replace(QStringLiteral("FOLDERHERE"), QRegularExpression::escape(folder))
            .replace(QStringLiteral("TIMEHERE"), QStringLiteral("\\d+ s")) +
        u'$');
    QVERIFY2(expected.match(out).hasMatch(), qPrintable(out));
    if (withFifo)
        QVERIFY2(err.contains(QStringLiteral("Not copied: ") + fifo), qPrintable(err));
    // Only a successful backup must hold the profile's file.
    if (exitCode == 0)
        QVERIFY(QFile::exists(rootArgument + QStringLiteral("/Thunderbird") + number +
                              QStringLiteral("/Mail/Local Folders/Inbox")));
}

void TestBackupCli::folderArgumentsAreTakenAsGiven() {
    // A blank at the end is part of the name: trimming it would write to another folder.
    const QString blank = FTemp.filePath(QStringLiteral("out-blank "));
    QProcess cli;
    cli.start(Cli(), {FProfile, blank, QStringLiteral("1")});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY(QFile::exists(blank + QStringLiteral("/Thunderbird1/Mail/Local Folders/Inbox")));
    QVERIFY(!QFile::exists(FTemp.filePath(QStringLiteral("out-blank"))));

    // Bytes that are not valid UTF-8 have no text form; a root holding them is refused rather
    // than turned into a folder named with replacement characters.
    QProcess shell;
    // The shell is used so that a raw byte reaches the program's arguments. With sh -c, the words
    // after the script become $0, $1 and $2, so the program gets the profile, the root prefix with
    // one byte from printf's octal escape appended, and the number 1.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("exec \"$0\" \"$1\" \"$2$(printf '\\351')\" 1"), Cli(), FProfile,
                 FTemp.filePath(QStringLiteral("out-latin1-"))});
    QVERIFY(shell.waitForFinished(60000));
    // Exit code 2 means refused, and no folder whose name starts with out-latin1 may have been
    // created under any spelling.
    QCOMPARE(shell.exitCode(), 2);
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("not valid in the system's encoding")), qPrintable(err));
    QCOMPARE(entriesOf(FTemp.path()).filter(QStringLiteral("out-latin1")), QStringList());
}

void TestBackupCli::stoppedBackupIsResumed_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("sharing");
    // Killed: no chance to tidy up. Terminated or interrupted: cancelled between two blocks.
    QTest::newRow("SIGKILL") << int(SIGKILL) << -1 << false;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 3 << false;
    QTest::newRow("SIGINT") << int(SIGINT) << 3 << false;
    // A backup that shares most files with an earlier one, killed while it links and copies.
    QTest::newRow("SIGKILL while sharing") << int(SIGKILL) << -1 << true;
}

void TestBackupCli::stoppedBackupIsResumed() {
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    QFETCH(bool, sharing);
    const QString profile = bigProfile();
    // Each case gets its own root, named after the signal and the sharing flag, so the four cases
    // do not resume each other's backups.
    const QString root = FTemp.filePath(QStringLiteral("out-%1-%2").arg(signal).arg(sharing));
    // Backup 3 is written under this .partial name until it is complete.
    const QString staging = root + QStringLiteral("/Thunderbird3.partial");
    const QString archive = QStringLiteral("/Mail/Local Folders/Archive");
    // Backup 2 is made first, and the archive is then rewritten with another seed, so the profile
    // differs from backup 2 only in that one large file.
    if (sharing) {
        QCOMPARE(RunProgram(Cli(), {profile, root, QStringLiteral("2")}).exitCode, 0);
        // Rewritten since: the next backup copies it, and shares the rest.
        WriteFile(profile + archive, RandomBytes(48 << 20, 12));
    }
    const auto entriesOf3 = [this, &root] {
        return entriesOf(root).filter(QStringLiteral("Thunderbird3"));
    };
    QProcess cli;
    cli.start(Cli(), {profile, root, QStringLiteral("3")});
    QVERIFY(cli.waitForStarted());
    // Stopped once the copy has begun.
    while (cli.state() == QProcess::Running && entriesOf(staging).isEmpty())
        QTest::qWait(1);
    ::kill(pid_t(cli.processId()), signal);
    QVERIFY(cli.waitForFinished(60000));
    // On a fast machine the backup may finish before the signal arrives; the case is then skipped
    // rather than failed.
    if (cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0)
        QSKIP("The backup ended before it could be stopped");
    // SIGKILL ends the process abruptly, which QProcess reports as a crash. After SIGTERM or
    // SIGINT the program must end normally with code 3 and say where the unfinished copy stays.
    if (exitCode < 0) {
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), exitCode);
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("Backup abborted\nBackup cancelled: the unfinished "
                                             "copy stays in ") +
                              staging),
                 qPrintable(out));
        // The number is not advanced: the cancelled backup is still number 3.
        QVERIFY2(out.endsWith(QStringLiteral("Next backup number: 3\n")), qPrintable(out));
    }
    // Either way, exactly the staging folder and its journal must remain, with no finished folder
    // of that number.
    QCOMPARE(entriesOf3(), QStringList({QStringLiteral("Thunderbird3.partial"),
                                        QStringLiteral("Thunderbird3.partial.journal")}));

    // Running the same number again must pick up the staging folder rather than refuse it; 120
    // seconds allow for copying the large profile.
    QProcess again;
    again.start(Cli(), {profile, root, QStringLiteral("3")});
    QVERIFY(again.waitForFinished(120000));
    const QString out = QString::fromUtf8(again.readAllStandardOutput());
    QCOMPARE(again.exitCode(), 0);
    QVERIFY2(out.contains(QStringLiteral("Resuming the interrupted backup in ") + staging),
             qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Backup ok")), qPrintable(out));
    // After the resume, only the finished folder and its three side files are left; the .partial
    // folder and its journal are gone.
    QCOMPARE(entriesOf3(),
             QStringList({QStringLiteral("Thunderbird3"), QStringLiteral("Thunderbird3.json"),
                          QStringLiteral("Thunderbird3.sha256"),
                          QStringLiteral("Thunderbird3.sources")}));
    QCOMPARE(TreeDifferences(profile, root + QStringLiteral("/Thunderbird3"), {}, sharing),
             QStringList());
    QCOMPARE(StandardToolCheck(root + u'/', 3), QString());
    // The remaining checks apply only to the sharing case.
    if (!sharing)
        return;
    // The record of backup 3 must name backup 2 as the backup it shares with.
    QCOMPARE(RecordOf(root + u'/', 3).sharedWith, 2);
    // Backup 2 must still hold the archive from seed 11, so the rewritten archive copied into
    // backup 3 has not reached it through a shared file.
    QCOMPARE(Contents(root + QStringLiteral("/Thunderbird2") + archive), RandomBytes(48 << 20, 11));
}

void TestBackupCli::twoBackupsOfOneNumberAtOnce() {
    const QString profile = bigProfile();
    const QString root = FTemp.filePath(QStringLiteral("out-twice"));
    // Six rounds, numbers 1 to 6, each racing two processes for the same number, so that different
    // timings get a chance to occur.
    for (int number = 1; number <= 6; ++number) {
        QProcess first;
        QProcess second;
        const QStringList arguments{profile, root, QString::number(number)};
        first.start(Cli(), arguments);
        second.start(Cli(), arguments);
        QVERIFY(first.waitForFinished(120000));
        QVERIFY(second.waitForFinished(120000));
        QList<int> codes{first.exitCode(), second.exitCode()};
        // Sorted because either process may win: one must succeed and the other must be refused
        // with 2.
        std::sort(codes.begin(), codes.end());
        QCOMPARE(codes, QList<int>({0, 2}));
        QProcess& loser = first.exitCode() == 2 ? first : second;
        const QString err = QString::fromUtf8(loser.readAllStandardError());
        // The loser either finds the finished folder or finds the other backup still writing; both
        // count as a proper refusal.
        QVERIFY2(err.contains(QStringLiteral("Folder already exists - ")) ||
                     err.contains(QStringLiteral("Another backup is being written into ")),
                 qPrintable(err));
        const QString folder = QStringLiteral("Thunderbird") + QString::number(number);
        QVERIFY(entriesOf(root).contains(folder));
        // The race must leave no staging folder behind, and the winner's folder must match the
        // profile.
        QVERIFY(!entriesOf(root).contains(folder + QStringLiteral(".partial")));
        QCOMPARE(TreeDifferences(profile, root + u'/' + folder, {}, true), QStringList());
    }
}

void TestBackupCli::runningThunderbirdIsRefusedUnlessTold() {
    const HeldProfileLock thunderbird(FProfile);
    // Both runs below happen while this object holds the profile, as isHeld confirms.
    QVERIFY(thunderbird.isHeld());
    const QString root = FTemp.filePath(QStringLiteral("out-running"));
    QProcess refused;
    refused.start(Cli(), {FProfile, root, QStringLiteral("1")});
    QVERIFY(refused.waitForFinished(60000));
    QCOMPARE(refused.exitCode(), 2);
    const QString err = QString::fromUtf8(refused.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("Thunderbird is using this profile")), qPrintable(err));
    // A refused run must not even create the backup root.
    QVERIFY(!QFile::exists(root));

    QProcess told;
    // The option comes before the folders and lets the same backup go ahead despite the held
    // profile.
    told.start(Cli(), {QStringLiteral("--even-if-running"), FProfile, root, QStringLiteral("1")});
    QVERIFY(told.waitForFinished(60000));
    QCOMPARE(told.exitCode(), 0);
    QVERIFY(QFile::exists(root + QStringLiteral("/Thunderbird1/Mail/Local Folders/Inbox")));
}

void TestBackupCli::nonProfileIsWarnedAbout_data() {
    QTest::addColumn<bool>("profile");
    QTest::newRow("a profile") << true;
    QTest::newRow("not a profile") << false;
}

void TestBackupCli::nonProfileIsWarnedAbout() {
    QFETCH(bool, profile);
    // A folder for each case; only the profile case gets prefs.js, one of the two files the
    // warning looks for.
    const QString folder = FTemp.filePath(QStringLiteral("maybe-profile-%1").arg(profile));
    WriteFile(folder + QStringLiteral("/Mail/Inbox"), "From a\n");
    if (profile)
        WriteFile(folder + QStringLiteral("/prefs.js"), "user_pref(1);");
    const QString root = FTemp.filePath(QStringLiteral("out-maybe-profile-%1").arg(profile));

    const ProcessResult run = RunProgram(Cli(), {folder, root, QStringLiteral("1")});

    QCOMPARE(run.exitCode, 0);
    // The warning is the whole of standard error, and it shows the folder with a trailing slash; a
    // real profile produces nothing on standard error.
    QCOMPARE(run.err, profile ? QString()
                              : QStringLiteral("Warning: ") + folder +
                                    QStringLiteral("/ does not look like a Thunderbird profile: "
                                                   "it holds neither prefs.js nor times.json.\n"));
    // The warning does not stop the backup.
    QVERIFY(QFile::exists(root + QStringLiteral("/Thunderbird1/Mail/Inbox")));
}

void TestBackupCli::pseudoFileSystemIsSkipped() {
    // Mounting needs root, so for other users the test is skipped.
    if (geteuid() != 0)
        QSKIP("Only root can mount a file system");
    const QString folder = FTemp.filePath(QStringLiteral("holding proc"));
    WriteFile(folder + QStringLiteral("/prefs.js"), "user_pref(1);");
    const QByteArray point = QFile::encodeName(folder + QStringLiteral("/proc"));
    QCOMPARE(mkdir(point.constData(), 0700), 0);
    // A failing mount is also treated as a skip, not a failure.
    if (mount("proc", point.constData(), "proc", 0, nullptr) != 0)
        QSKIP("Cannot mount proc here");
    // Gone before the temporary folder is removed, which would otherwise reach into it.
    const auto unmount = qScopeGuard([&point] { umount2(point.constData(), MNT_DETACH); });
    const QString root = FTemp.filePath(QStringLiteral("out-holding-proc"));

    const ProcessResult run = RunProgram(Cli(), {folder, root, QStringLiteral("1")});

    QCOMPARE(run.exitCode, 0);
    // The mount point is reported together with its reason, and the backup still ends well.
    QVERIFY2(run.out.contains(QStringLiteral("Skipped: ") + folder +
                              QStringLiteral("/proc (A proc file system, whose entries")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("\nBackup ok\n")), qPrintable(run.out));
    // Only prefs.js is copied: the proc folder is left out entirely, not even created as an empty
    // folder.
    QCOMPARE(entriesOf(root + QStringLiteral("/Thunderbird1")),
             QStringList{QStringLiteral("prefs.js")});
}

void TestBackupCli::savedSettings_data() {
    QTest::addColumn<bool>("saved");
    QTest::newRow("saved by the window") << true;
    QTest::newRow("nothing saved yet") << false;
}

void TestBackupCli::savedSettings() {
    QFETCH(bool, saved);
    // A settings folder of this test's own: other tests run beside it.
    const QString config = FTemp.filePath(QStringLiteral("config-") + QString::number(saved));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program looks up its settings under this variable, so pointing it at the test's folder
    // keeps the user's own settings out of the run.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    // The root ends with a slash, so the folder names below are appended without one.
    const QString root = FTemp.filePath(QStringLiteral("out-saved-%1/").arg(saved));
    const QString ini = config + QStringLiteral("/Pelliwick/Pelliwick.ini");
    if (saved) {
        QVERIFY(QDir().mkpath(config + QStringLiteral("/Pelliwick")));
        // Writes the values a saved window would hold: the profile, the root, number 4, and an
        // unrelated key, Left.
        TIniFile settings(ini);
        settings.WriteString(QStringLiteral("frmMain"), QStringLiteral("PathIn"), FProfile + u'/');
        settings.WriteString(QStringLiteral("frmMain"), QStringLiteral("PathOut"), root);
        settings.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("spnCurNo"), 4);
        settings.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("Left"), 120);
    }
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.start(Cli(), {QStringLiteral("--saved")});
    QVERIFY(cli.waitForFinished(60000));

    if (!saved) {
        // Without the file the program refuses with 2, points the user to the window, and creates
        // nothing.
        QCOMPARE(cli.exitCode(), 2);
        QVERIFY(QString::fromUtf8(cli.readAllStandardError())
                    .contains(QStringLiteral("No saved settings: start Pelliwick once and choose "
                                             "the folders.")));
        QVERIFY(!QFile::exists(root));
        return;
    }
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY(QFile::exists(root + QStringLiteral("Thunderbird4/Mail/Local Folders/Inbox")));
    const TIniFile settings(ini);
    // After backup 4, the stored number becomes 5, ready for the next run.
    QCOMPARE(settings.ReadInteger(QStringLiteral("frmMain"), QStringLiteral("spnCurNo"), -1), 5);
    // The window's other keys stay as they were.
    QCOMPARE(settings.ReadInteger(QStringLiteral("frmMain"), QStringLiteral("Left"), -1), 120);
    QCOMPARE(settings.ReadString(QStringLiteral("frmMain"), QStringLiteral("PathOut"), QString()),
             root);

    // The window's Full copy box holds for unattended backups too: nothing is shared.
    TIniFile(ini).WriteInteger(QStringLiteral("frmMain"), QStringLiteral("chkFullCopy"), 1);
    // This run takes number 5 from the file, now with chkFullCopy set.
    QProcess full;
    full.setProcessEnvironment(environment);
    full.start(Cli(), {QStringLiteral("--saved")});
    QVERIFY(full.waitForFinished(60000));
    QCOMPARE(full.exitCode(), 0);
    const QString inbox = QStringLiteral("/Mail/Local Folders/Inbox");
    struct stat earlier {};
    struct stat later {};
    QCOMPARE(stat(QFile::encodeName(root + QStringLiteral("Thunderbird4") + inbox).constData(),
                  &earlier),
             0);
    QCOMPARE(
        stat(QFile::encodeName(root + QStringLiteral("Thunderbird5") + inbox).constData(), &later),
        0);
    // Files shared between two backups would be one file with one inode, so different inodes show
    // that the Inbox of backup 5 was copied.
    QVERIFY(later.st_ino != earlier.st_ino);
}

void TestBackupCli::helpAndVersion_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("expected");
    // Each entry is a piece the answer must hold. AnswerProblem reports a problem as text, and an
    // empty text passes.
    const QStringList help{
        QStringLiteral("Usage: pelliwick-backup [options] PROFILE_FOLDER BACKUP_ROOT NUMBER\n"),
        QStringLiteral("--saved"),
        QStringLiteral("--even-if-running"),
        QStringLiteral("--verify"),
        QStringLiteral("--subset <K/N>"),
        QStringLiteral("-h, --help"),
        QStringLiteral("-v, --version"),
        QStringLiteral("PROFILE_FOLDER"),
        QStringLiteral("BACKUP_ROOT"),
        QStringLiteral("NUMBER"),
        QStringLiteral("Exit codes:\n  0  backup ok\n  1  some files were not copied"),
        QStringLiteral("\n  2  backup refused or not finished, or a wrong command line"),
        QStringLiteral("\n  3  backup cancelled"),
        QStringLiteral("\nWith --verify:\n  0  the backup is intact\n  1  the backup is damaged"),
        QStringLiteral("\n  2  the backup cannot be checked"),
        QStringLiteral("\n  3  the check was cancelled"),
        QStringLiteral("--prune"),
        QStringLiteral("--keep-last <N>"),
        QStringLiteral("--dry-run"),
        QStringLiteral("\nWith --prune:\n  0  done")};
    QTest::newRow("--help") << "--help" << help;
    QTest::newRow("-h") << "-h" << help;
    // The version macro is joined to the literal at compile time, so the answer holds the program
    // name and that version on one line.
    const QStringList version{QStringLiteral("pelliwick-backup " PELLIWICK_VERSION "\n")};
    QTest::newRow("--version") << "--version" << version;
    QTest::newRow("-v") << "-v" << version;
}

// Asked for help or the version, it answers on standard output and succeeds, without backing up.
void TestBackupCli::helpAndVersion() {
    QFETCH(QString, option);
    QFETCH(QStringList, expected);
    // Backup arguments are given too: the answer must come instead of a backup, so the out-help
    // folder must not appear.
    const ProcessResult cli = RunProgram(
        Cli(), {option, FProfile, FTemp.filePath(QStringLiteral("out-help")), QStringLiteral("1")},
        QProcessEnvironment::systemEnvironment(), 60000);
    QVERIFY(cli.finished);
    QCOMPARE(cli.exitCode, 0);
    const QString problem = AnswerProblem(cli.out, expected);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(!QFile::exists(FTemp.filePath(QStringLiteral("out-help"))));
}

void TestBackupCli::wrongCommandLineShowsUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--keep-all")} << "Unknown option 'keep-all'.";
    // Rows with an empty problem check only the usage text, since every error text starts with the
    // empty string.
    QTest::newRow("no arguments") << QStringList() << "";
    QTest::newRow("folders with --saved")
        << QStringList{QStringLiteral("--saved"), QStringLiteral("/a"), QStringLiteral("/b"),
                       QStringLiteral("1")}
        << "";
    // 100000 is one past the largest allowed number.
    QTest::newRow("number too large")
        << QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("100000")}
        << "NUMBER must be a whole number from 0 to 99999.";
    QTest::newRow("--if-due without --saved")
        << QStringList{QStringLiteral("--if-due"), QStringLiteral("/a"), QStringLiteral("/b"),
                       QStringLiteral("1")}
        << "--if-due goes with --saved.";
    QTest::newRow("--if-due with --even-if-running")
        << QStringList{QStringLiteral("--saved"), QStringLiteral("--if-due"),
                       QStringLiteral("--even-if-running")}
        << "--if-due does not go with --even-if-running";
}

void TestBackupCli::wrongCommandLineShowsUsage() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    QProcess cli;
    cli.start(Cli(), arguments);
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    // The specific problem comes first on standard error, followed by the usage; standard output
    // stays empty.
    QVERIFY2(err.startsWith(problem), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Usage: pelliwick-backup [options]")), qPrintable(err));
    QCOMPARE(cli.readAllStandardOutput(), QByteArray());
}

void TestBackupCli::folderStartingWithDashAfterDoubleDash() {
    const QString work = FTemp.filePath(QStringLiteral("dash"));
    // The profile folder's name starts with a dash, and the run below gives it as a path relative
    // to the working folder.
    WriteFile(work + QStringLiteral("/-profile/Mail/Inbox"), QByteArray());
    QProcess cli;
    cli.setWorkingDirectory(work);
    // -- ends the options, so -profile is taken as the profile folder instead of an unknown
    // option.
    cli.start(Cli(), {QStringLiteral("--"), QStringLiteral("-profile"),
                      work + QStringLiteral("/backups"), QStringLiteral("4")});
    QVERIFY(cli.waitForFinished(60000));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    QVERIFY(QFile::exists(work + QStringLiteral("/backups/Thunderbird4/Mail/Inbox")));
}

// A backup started by a timer on a machine without a display must not need the GUI libraries.
void TestBackupCli::loadsNoQtModuleButCoreAndDBus() {
    QProcess ldd;
    // ldd prints the shared libraries the program would load, one per line.
    ldd.start(QStringLiteral("ldd"), {Cli()});
    QVERIFY(ldd.waitForFinished(60000));
    QCOMPARE(ldd.exitCode(), 0);
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    QStringList qtModules;
    // One line per library: its name, then where it was found.
    const QRegularExpression qtModule(QStringLiteral("^\\s*libQt6(\\w+)\\.so"),
                                      QRegularExpression::MultilineOption);
    // Example: a line starting with libQt6Core.so.6 yields Core; the multiline option lets ^ match
    // at the start of each line.
    for (auto match = qtModule.globalMatch(libraries); match.hasNext();)
        qtModules << match.next().captured(1);
    // D-Bus only for the desktop notifications of unattended backups.
    qtModules.sort();
    // Exactly these two modules, in sorted order; any further Qt module fails the test.
    QCOMPARE(qtModules, QStringList({QStringLiteral("Core"), QStringLiteral("DBus")}));
    // The windowing and graphics libraries are checked separately, by name anywhere in the output.
    for (const QString& library :
         {QStringLiteral("libX11"), QStringLiteral("libxcb"), QStringLiteral("libEGL"),
          QStringLiteral("libGL"), QStringLiteral("libfontconfig")})
        QVERIFY2(!libraries.contains(library), qPrintable(libraries));
}

void TestBackupCli::verify_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString verify = QStringLiteral("--verify");
    // <root> is replaced, in each case, with that case's own folder, which is known only when the
    // test runs.
    const QString root = QStringLiteral("<root>");
    // Printed because the setup writes a manifest for backup 5 but no .json record.
    const QString notStored =
        QStringLiteral("Backup Thunderbird5 has no record (<root>/Thunderbird5.json): it was made "
                       "by an older Pelliwick, so the result was not stored.\n");
    // 3 files and 19 bytes: prefs.js holds 2 bytes, Inbox 13 and Inbox.msf 4.
    QTest::newRow("intact") << QStringList{verify, root, QStringLiteral("5")} << false << 0
                            << notStored +
                                   QStringLiteral("Backup Thunderbird5 is intact: 3 files, 19 "
                                                  "bytes checked.\n")
                            << QString();
    // Subset 1 of 2 has 2 files and 6 bytes, which among these three files can only be prefs.js
    // and Inbox.msf.
    QTest::newRow("one subset")
        << QStringList{verify, QStringLiteral("--subset"), QStringLiteral("1/2"), root,
                       QStringLiteral("5")}
        << false << 0
        << notStored + QStringLiteral("Backup Thunderbird5, subset 1 of 2, is intact: 2 files, 6 "
                                      "bytes checked.\n")
        << QString();
    // A name that is not UTF-8 is shown with the byte escaped.
    QTest::newRow("damaged") << QStringList{verify, root, QStringLiteral("5")} << true << 1
                             << QStringLiteral("Changed: <root>/Thunderbird5/Mail/Local "
                                               "Folders/Inbox\n"
                                               "Extra: <root>/Thunderbird5/caf\\xE9\n") +
                                    notStored +
                                    QStringLiteral("Backup Thunderbird5 is damaged: 1 changed, 0 "
                                                   "missing, 0 unreadable, 1 extra.\n")
                             << QString();
    // Number 6 was never written, so the program cannot check it and answers 2.
    QTest::newRow("no such backup")
        << QStringList{verify, root, QStringLiteral("6")} << false << 2 << QString()
        << QStringLiteral("There is no backup Thunderbird6: <root>/Thunderbird6/ does not exist.");
    // K greater than N is refused with 2.
    QTest::newRow("a subset that does not exist")
        << QStringList{verify, QStringLiteral("--subset"), QStringLiteral("3/2"), root,
                       QStringLiteral("5")}
        << false << 2 << QString() << QStringLiteral("--subset takes K/N");
    // Without a number, the verify call is a command-line error that shows the usage.
    QTest::newRow("no number") << QStringList{verify, root} << false << 2 << QString()
                               << QStringLiteral("Usage: pelliwick-backup [options]");
}

void TestBackupCli::verify() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, damaged);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const QString root =
        FTemp.filePath(QStringLiteral("verify ") + QString::fromLatin1(QTest::currentDataTag()));
    const QString folder = root + QStringLiteral("/Thunderbird5/");
    BackupManifest manifest;
    // The three files of backup 5; their sizes give the byte counts expected above.
    const QList<QPair<QByteArray, QByteArray>> files{{"prefs.js", "x\n"},
                                                     {"Mail/Local Folders/Inbox", "From someone\n"},
                                                     {"Mail/Local Folders/Inbox.msf", "msf\n"}};
    for (const auto& [path, data] : files) {
        WriteFile(folder + QString::fromUtf8(path), data);
        Sha256 digest;
        digest.add(data.constData(), data.size());
        // The manifest pairs each path with its SHA-256 digest, and is stored beside the folder as
        // the .sha256 file that the check compares against.
        manifest.add(path, digest.result());
    }
    WriteFile(root + QStringLiteral("/Thunderbird5.sha256"), manifest.text());
    // A name built from bytes, one of which is not valid UTF-8 on its own, so it has no text form
    // and is created with open() directly.
    const QByteArray latin1 = QFile::encodeName(folder) + "caf\xe9";
    if (damaged) {
        // Damage: the Inbox's contents change, and an extra file appears that the manifest does
        // not list.
        WriteFile(folder + QStringLiteral("Mail/Local Folders/Inbox"), "From someone else\n");
        QCOMPARE(::close(::open(latin1.constData(), O_WRONLY | O_CREAT, 0600)), 0);
    }
    arguments.replaceInStrings(QStringLiteral("<root>"), root);
    const ProcessResult cli = RunProgram(Cli(), arguments);
    // Qt would remove it by a name as text, which it does not have.
    ::unlink(latin1.constData());
    QVERIFY(cli.finished);
    QCOMPARE(cli.exitCode, exitCode);
    QCOMPARE(cli.out, QString(out).replace(QStringLiteral("<root>"), root));
    // An empty expected err is contained in any text, so those cases do not check standard error.
    QVERIFY2(cli.err.contains(QString(err).replace(QStringLiteral("<root>"), root)),
             qPrintable(cli.err));
}

void TestBackupCli::listShowsWhatBecameOfEachBackup() {
    const QString root = FTemp.filePath(QStringLiteral("list"));
    const QString profile = FTemp.filePath(QStringLiteral("list profile"));
    WriteFile(profile + QStringLiteral("/prefs.js"), "user_pref(1);");
    WriteFile(profile + QStringLiteral("/Mail/Inbox"), "From a\n");
    // 1 complete and intact at its verify, 2 incomplete, 3 damaged since, 4 unfinished.
    const auto backUp = [&](const QString& Number) {
        return RunProgram(Cli(), {profile, root, Number}).exitCode;
    };
    QCOMPARE(backUp(QStringLiteral("1")), 0);
    // The pipe cannot be copied, so backup 2 ends with code 1 and is listed as incomplete with one
    // file missing; the pipe is removed before backup 3.
    const QString fifo = profile + QStringLiteral("/Mail/pipe");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(backUp(QStringLiteral("2")), 1);
    QVERIFY(QFile::remove(fifo));
    QCOMPARE(backUp(QStringLiteral("3")), 0);
    // A staging folder made by hand stands for a backup that never finished.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Thunderbird4.partial")));
    QCOMPARE(RunProgram(Cli(), {QStringLiteral("--verify"), root, QStringLiteral("1")}).exitCode,
             0);
    // Backup 1 was verified while intact; backup 3 is changed after the backup and before its
    // verify, so only backup 3 is recorded as damaged.
    WriteFile(root + QStringLiteral("/Thunderbird3/Mail/Inbox"), "From b\n");
    QCOMPARE(RunProgram(Cli(), {QStringLiteral("--verify"), root, QStringLiteral("3")}).exitCode,
             1);

    const ProcessResult text = RunProgram(Cli(), {QStringLiteral("--list"), root});
    QCOMPARE(text.exitCode, 0);
    const QStringList lines = text.out.split(u'\n', Qt::SkipEmptyParts);
    // Matches the number followed by a blank, so 1 does not match a line for 10. A missing line
    // gives a marker text that shows up in the failure message.
    const auto lineOf = [&lines](const QString& Number) {
        for (const QString& line : lines)
            if (line.trimmed().startsWith(Number + u' '))
                return line;
        return QStringLiteral("<none for ") + Number + u'>';
    };
    QVERIFY2(
        lineOf(QStringLiteral("1")).contains(QStringLiteral("complete, intact at last verify")),
        qPrintable(text.out));
    QVERIFY2(lineOf(QStringLiteral("2")).contains(QStringLiteral("incomplete, 1 file missing")),
             qPrintable(text.out));
    QVERIFY2(lineOf(QStringLiteral("3")).contains(QStringLiteral("damaged at last verify")) &&
                 lineOf(QStringLiteral("3")).contains(QStringLiteral("1 changed")),
             qPrintable(text.out));
    QVERIFY2(lineOf(QStringLiteral("4")).contains(QStringLiteral("unfinished")),
             qPrintable(text.out));

    const ProcessResult json =
        RunProgram(Cli(), {QStringLiteral("--list"), QStringLiteral("--json"), root});
    QCOMPARE(json.exitCode, 0);
    const QJsonArray backups = QJsonDocument::fromJson(json.out.toUtf8()).array();
    QStringList states;
    // A backup that was never verified has no lastVerify result, which reads as an empty string
    // and gives entries such as incomplete/. The array is expected in backup-number order.
    for (const QJsonValue& backup : backups)
        states << backup[QStringLiteral("state")].toString() + u'/' +
                      backup[QStringLiteral("lastVerify")][QStringLiteral("result")].toString();
    QCOMPARE(states,
             QStringList({QStringLiteral("complete/intact"), QStringLiteral("incomplete/"),
                          QStringLiteral("complete/damaged"), QStringLiteral("unfinished/")}));
}

// Runs the tests under a QCoreApplication, without the GUI libraries.
QTEST_GUILESS_MAIN(TestBackupCli)
#include "TestBackupCli.moc"
