/*
 * Runs the real pelliwick-backup --restore against fake Thunderbird folders, each in its own home
 * folder under FTemp. initTestCase makes two full backups of a large generated profile and removes
 * the record of the second, so there is one complete backup and one without a record. Each test
 * builds a home with makeHome, runs the program and asks the ThunderbirdFixture what state the
 * profiles are in. The tests cover restoring as a new profile, refusals and their exit codes,
 * cancelling with SIGINT, and SIGKILL at random or chosen steps. After a kill, running the same
 * command again must finish the restore.
 */
#include "FixtureFiles.h"
#include "ProgramRuns.h"
#include "RandomBytes.h"
#include "ThunderbirdFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <signal.h>
#include <sys/stat.h>

// pelliwick-backup --restore run as a user runs it: what it prints and returns, and what a kill
// at any moment leaves.
class TestRestoreCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void restoresAsNewProfile();
    void outcomes_data();
    void outcomes();
    void cancelledBySignalChangesNothing();
    void killedAtRandomMoments_data();
    void killedAtRandomMoments();
    void helpListsRestore();

private:
    // A home folder of its own with a Thunderbird folder in it, and the environment that runs
    // the program there, with a Thunderbird on PATH that says it is 115.4.1.
    std::unique_ptr<ThunderbirdFixture> makeHome(const QString& Tag,
                                                 QProcessEnvironment& Environment);
    // Callers append the way of restoring, either --as-new-profile NAME or --replace FOLDER.
    QStringList restoreArguments(int Number) const {
        return {QStringLiteral("--restore"), FRoot, QString::number(Number)};
    }
    // Keeps the trailing slash, so the path matches the backup folder as the fixture's state
    // checks receive it.
    QString backup(int Number) const {
        return FRoot + QStringLiteral("Thunderbird") + QString::number(Number) + u'/';
    }

    QTemporaryDir FTemp;
    QString FRoot;
    // Holds the fake thunderbird program, which makeHome puts first on PATH.
    QString FBin;
};

namespace {

QString Cli() {
    return QStringLiteral(PELLIWICK_BACKUP_CLI);
}

ProcessResult Run(const QStringList& Arguments, const QProcessEnvironment& Environment) {
    // The limit is 120 s, because a restore copies about 48 MiB plus 200 small files.
    return RunProgram(Cli(), Arguments, Environment, 120000);
}

QString Said(const ProcessResult& Result) {
    // Puts the exit code, standard output and standard error together in one failure message.
    return QStringLiteral("exit %1\n%2\n%3").arg(Result.exitCode).arg(Result.out, Result.err);
}

} // namespace

void TestRestoreCli::initTestCase() {
    QVERIFY(FTemp.isValid());
    FRoot = FTemp.filePath(QStringLiteral("backups/"));
    FBin = FTemp.filePath(QStringLiteral("bin"));
    // The version this fake program reports is the one the downgrade warning in
    // restoresAsNewProfile compares against.
    ThunderbirdFixture::WriteFakeProgram(FBin, "Mozilla Thunderbird 115.4.1esr");
    // A profile big enough that its restore takes a while: 1 is it, 2 a copy without a record.
    const ThunderbirdFixture source(FTemp.filePath(QStringLiteral("source")));
    const QString profile = source.defaultProfile();
    // 48 << 20 is 48 MiB of seeded random data, so each run of the restore takes measurable time.
    WriteFile(profile + QStringLiteral("Mail/Local Folders/Archive"), RandomBytes(48 << 20, 11));
    for (int i = 0; i < 200; ++i)
        WriteFile(profile + QStringLiteral("ImapMail/imap%1/INBOX.msf").arg(i % 10) +
                      QString::number(i),
                  RandomBytes(4096, quint32(i)));
    for (const QString& number : {QStringLiteral("1"), QStringLiteral("2")}) {
        const ProcessResult backedUp = Run(
            {QStringLiteral("--even-if-running"), QStringLiteral("--full"), profile, FRoot, number},
            QProcessEnvironment::systemEnvironment());
        QVERIFY2(backedUp.finished && backedUp.exitCode == 0, qPrintable(Said(backedUp)));
    }
    // Removing the record leaves backup 2 as a folder without a record, which is what the "no
    // record" rows use.
    QVERIFY(QFile::remove(FRoot + QStringLiteral("Thunderbird2.json")));
}

std::unique_ptr<ThunderbirdFixture> TestRestoreCli::makeHome(const QString& Tag,
                                                             QProcessEnvironment& Environment) {
    const QString home = FTemp.filePath(Tag + QStringLiteral("/home"));
    // Starts from the environment without a display, then puts HOME and the XDG folders under Tag.
    // Each test thus gets a Thunderbird folder of its own.
    Environment = WithoutDisplay();
    Environment.insert(QStringLiteral("HOME"), home);
    Environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    Environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    Environment.insert(QStringLiteral("PATH"),
                       FBin + u':' + Environment.value(QStringLiteral("PATH")));
    return std::make_unique<ThunderbirdFixture>(home + QStringLiteral("/.thunderbird"));
}

void TestRestoreCli::restoresAsNewProfile() {
    QProcessEnvironment environment;
    const auto thunderbird = makeHome(QStringLiteral("new"), environment);
    const QString name = QStringLiteral("Mail 2024");

    const ProcessResult restored =
        Run(restoreArguments(1) << QStringLiteral("--as-new-profile") << name, environment);

    QVERIFY2(restored.finished && restored.exitCode == 0, qPrintable(Said(restored)));
    // "new" is the fixture's word for the profile Name restored from backup 1 and listed.
    QCOMPARE(thunderbird->newProfileState(name, backup(1)), QStringLiteral("new"));
    // The staging name uses eight lowercase letters or digits before the profile name, and the new
    // profile must be listed as Profile2.
    const QRegularExpression opening(
        QStringLiteral("^Restoring...\n\\d+ files, [^\\n]+ copied.\nRestored Thunderbird1 as "
                       "the new profile \"Mail 2024\" in ") +
        QRegularExpression::escape(thunderbird->folder()) +
        QStringLiteral("[a-z0-9]{8}\\.Mail 2024/, listed as \\[Profile2\\] in "));
    QVERIFY2(opening.match(restored.out).hasMatch(), qPrintable(Said(restored)));
    QVERIFY2(restored.out.endsWith(QStringLiteral("\nStart it with: thunderbird -P 'Mail 2024' "
                                                  "(or choose it in thunderbird "
                                                  "--ProfileManager)\nRestore ok\n")),
             qPrintable(Said(restored)));
    // The backup was last used by 115.5.0; the Thunderbird on PATH is 115.4.1.
    QCOMPARE(restored.err,
             QStringLiteral("Warning: The backup was last used by Thunderbird 115.5.0, which is "
                            "newer than the installed Thunderbird 115.4.1. Thunderbird refuses "
                            "to open a profile that a newer version has used, since it may not "
                            "read what that one wrote. To open it all the same: thunderbird "
                            "--allow-downgrade -P 'Mail 2024'\n"));
}

void TestRestoreCli::outcomes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    const QStringList one = restoreArguments(1);
    const QString asNew = QStringLiteral("--as-new-profile");
    // Asking for "Work" is refused because of the existing "work" profile, so the name check
    // ignores letter case.
    QTest::newRow("name taken") << (QStringList(one) << asNew << QStringLiteral("Work")) << 2
                                << "Pelliwick - Error: Thunderbird already has a profile named "
                                   "\"work\"";
    QTest::newRow("no such backup") << (restoreArguments(9) << asNew << QStringLiteral("x")) << 2
                                    << "Pelliwick - Error: There is no backup Thunderbird9";
    QTest::newRow("no record") << (restoreArguments(2) << asNew << QStringLiteral("x")) << 2
                               << "has no record";
    // --even-if-incomplete lets the restore go ahead with only a warning, and outcomes then checks
    // that profile x came from backup 2.
    QTest::newRow("no record, told")
        << (restoreArguments(2) << asNew << QStringLiteral("x")
                                << QStringLiteral("--even-if-incomplete"))
        << 0 << "Warning: Backup Thunderbird2 has no record";
    // Giving both ways at once is refused with the same text as giving neither.
    QTest::newRow("both ways")
        << (QStringList(one) << asNew << QStringLiteral("x") << QStringLiteral("--replace")
                             << QStringLiteral("/p"))
        << 2 << "--restore takes either --as-new-profile NAME or --replace PROFILE_FOLDER.";
    QTest::newRow("neither way") << one << 2
                                 << "--restore takes either --as-new-profile NAME or --replace "
                                    "PROFILE_FOLDER.";
    QTest::newRow("no number") << (QStringList{QStringLiteral("--restore"), FRoot}
                                   << asNew << QStringLiteral("x"))
                               << 2 << "--restore takes BACKUP_ROOT and NUMBER.";
    // --verify cannot be combined with --restore.
    QTest::newRow("with --verify")
        << (QStringList(one) << asNew << QStringLiteral("x") << QStringLiteral("--verify")) << 2
        << "--restore goes with none of";
    QTest::newRow("name without --restore")
        << QStringList{asNew, QStringLiteral("x"), QStringLiteral("/p"), FRoot, QStringLiteral("1")}
        << 2 << "--as-new-profile goes with --restore.";
    // --thunderbird-folder is only allowed with --as-new-profile, not with --replace.
    QTest::newRow("folder with --replace")
        << (QStringList(one) << QStringLiteral("--replace") << QStringLiteral("/p")
                             << QStringLiteral("--thunderbird-folder") << QStringLiteral("/t"))
        << 2 << "--thunderbird-folder goes with --as-new-profile.";
}

void TestRestoreCli::outcomes() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QProcessEnvironment environment;
    const auto thunderbird = makeHome(
        QStringLiteral("outcome-") + QString::fromLatin1(QTest::currentDataTag()), environment);

    const ProcessResult result = Run(arguments, environment);

    QVERIFY2(result.finished, qPrintable(result.whyNotFinished + u'\n' + Said(result)));
    QCOMPARE(result.exitCode, exitCode);
    // Standard output and standard error are searched together, since the expected text may appear
    // on either one.
    QVERIFY2((result.out + result.err).contains(said), qPrintable(Said(result)));
    if (exitCode == 0) {
        QCOMPARE(thunderbird->newProfileState(QStringLiteral("x"), backup(2)),
                 QStringLiteral("new"));
        return;
    }
    // A refusal leaves profiles.ini byte for byte as before, and the folder holds only its four
    // original entries, with no staging folder left behind.
    QCOMPARE(Contents(thunderbird->iniPath()), thunderbird->iniBefore());
    QCOMPARE(
        QDir(thunderbird->folder())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({QStringLiteral("installs.ini"), QStringLiteral("k1m2n3p4.default-release"),
                     QStringLiteral("profiles.ini"), QStringLiteral("w5x6y7z8.work")}));
}

void TestRestoreCli::cancelledBySignalChangesNothing() {
    QProcessEnvironment environment;
    const auto thunderbird = makeHome(QStringLiteral("cancel"), environment);
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.start(Cli(), restoreArguments(1)
                         << QStringLiteral("--as-new-profile") << QStringLiteral("cancelled"));
    QVERIFY(cli.waitForStarted());
    // Stopped once the copy has begun.
    const auto copying = [&] {
        // Once the staging folder for "cancelled" is not empty, the copy has started.
        for (const QString& staging : QDir(thunderbird->folder())
                                          .entryList({QStringLiteral("*.cancelled.restoring")},
                                                     QDir::Dirs | QDir::NoDotAndDotDot))
            if (!QDir(thunderbird->folder() + staging).isEmpty())
                return true;
        return false;
    };
    // This checks every millisecond; if the program ends first, the loop stops and the signal
    // reaches a process that has already ended.
    while (cli.state() == QProcess::Running && !copying())
        QTest::qWait(1);
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(60000));
    // If the restore finished before the signal arrived, there is nothing left to check.
    if (cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0)
        QSKIP("The restore ended before it could be stopped");

    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    // Exit code 3 means cancelled, as the help text lists for Ctrl-C, SIGTERM and SIGHUP.
    QCOMPARE(cli.exitCode(), 3);
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    QVERIFY2(out.endsWith(QStringLiteral("Restore cancelled\nRestore cancelled: nothing was "
                                         "changed.\n")),
             qPrintable(out));
    QCOMPARE(thunderbird->newProfileState(QStringLiteral("cancelled"), backup(1)),
             QStringLiteral("old"));
    // A cancel must not leave any *.restoring staging folder behind.
    QCOMPARE(QDir(thunderbird->folder())
                 .entryList({QStringLiteral("*.restoring")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void TestRestoreCli::killedAtRandomMoments_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QStringList>("moments");
    // "random": at any moment of the time a whole restore takes; the others as soon as that step
    // shows on the disk.
    QTest::newRow("as a new profile") << false
                                      << QStringList{QStringLiteral("random"),
                                                     QStringLiteral("random"),
                                                     QStringLiteral("random"),
                                                     QStringLiteral("copying"),
                                                     QStringLiteral("old profiles.ini kept"),
                                                     QStringLiteral("new profiles.ini written"),
                                                     QStringLiteral("folder in place")};
    // Replacing a profile in place has one step of its own, the old folder moved aside, instead of
    // the three profiles.ini steps.
    QTest::newRow("in place of a profile")
        << true
        << QStringList{QStringLiteral("random"), QStringLiteral("random"), QStringLiteral("random"),
                       QStringLiteral("copying"), QStringLiteral("moved aside")};
}

// However the restore is killed, what it leaves is the old state, the new one, or one that the
// next run of the same command finishes; never a profile listed without its whole folder, nor a
// profile folder gone.
void TestRestoreCli::killedAtRandomMoments() {
    QFETCH(bool, inPlace);
    QFETCH(QStringList, moments);
    QProcessEnvironment environment;
    const auto thunderbird = makeHome(
        inPlace ? QStringLiteral("kill-in-place") : QStringLiteral("kill-new"), environment);
    const QString folder = thunderbird->folder();
    const QString work = QDir::cleanPath(thunderbird->workProfile());
    // A copy of the work profile as the fixture made it, taken once so that each in-place round
    // can start from the same profile.
    const QString pristine = FTemp.filePath(QStringLiteral("pristine-work"));
    if (inPlace)
        QVERIFY(ThunderbirdFixture::CopyAsIs(work, pristine));
    // Back to the profile as it was, with nothing beside it.
    const auto resetWork = [&] {
        // Removes the work profile together with any staging folder or moved-aside copy whose name
        // starts with it, then copies the pristine profile back.
        QDir parent(folder);
        for (const QString& entry : parent.entryList({QStringLiteral("w5x6y7z8.work*")},
                                                     QDir::Dirs | QDir::NoDotAndDotDot))
            QVERIFY(QDir(parent.filePath(entry)).removeRecursively());
        QVERIFY(ThunderbirdFixture::CopyAsIs(pristine, work));
    };
    const auto arguments = [&](const QString& Name) {
        // A new profile gets a fresh name each round; in place always replaces the same work
        // folder.
        return restoreArguments(1)
               << (inPlace ? QStringLiteral("--replace") : QStringLiteral("--as-new-profile"))
               << (inPlace ? work : Name);
    };
    const auto state = [&](const QString& Name) {
        return inPlace ? ThunderbirdFixture::replacedState(work, pristine, backup(1))
                       : thunderbird->newProfileState(Name, backup(1));
    };
    const auto inode = [](const QString& Path) {
        // lstat does not follow symlinks, and a missing path gives inode 0, so a file that appears
        // for the first time also counts as changed.
        struct stat status {};
        return lstat(QFile::encodeName(Path).constData(), &status) == 0 ? status.st_ino : 0;
    };
    // Whether the step Moment of the restore of Name shows on the disk; KeptInode: that of
    // profiles.ini.before-restore before the restore.
    const auto reached = [&](const QString& Moment, const QString& Name, ino_t KeptInode) {
        const QDir parent(folder);
        // The copy has begun once a matching staging folder has something in it.
        if (Moment == u"copying") {
            const QString staging =
                inPlace ? QStringLiteral("w5x6y7z8.work.restoring")
                        : QStringLiteral("*.") + Name + QStringLiteral(".restoring");
            for (const QString& entry :
                 parent.entryList({staging}, QDir::Dirs | QDir::NoDotAndDotDot))
                if (!QDir(parent.filePath(entry)).isEmpty())
                    return true;
            return false;
        }
        if (Moment == u"old profiles.ini kept")
            return inode(folder + QStringLiteral("profiles.ini.before-restore")) != KeptInode;
        if (Moment == u"new profiles.ini written")
            return QFileInfo::exists(folder + QStringLiteral("profiles.ini.pending"));
        if (Moment == u"folder in place")
            return !parent.entryList({QStringLiteral("????????.") + Name}, QDir::Dirs).isEmpty();
        // The remaining moment, "moved aside", is the work profile renamed to a before-restore-*
        // folder.
        return !parent.entryList({QStringLiteral("w5x6y7z8.work.before-restore-*")}, QDir::Dirs)
                    .isEmpty();
    };

    // How long a whole restore takes, so that the kills fall all over it.
    QElapsedTimer clock;
    clock.start();
    // A complete restore, timed for the random delays, which must also succeed and end in the new
    // state.
    const ProcessResult whole = Run(arguments(QStringLiteral("whole")), environment);
    const qint64 wholeMs = clock.elapsed();
    QVERIFY2(whole.finished && whole.exitCode == 0, qPrintable(Said(whole)));
    QCOMPARE(state(QStringLiteral("whole")), QStringLiteral("new"));
    thunderbird->acceptCurrentIni();
    // The seed is printed with every round, so the delays can be traced afterwards.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    for (int round = 0; round < moments.size(); ++round) {
        if (inPlace)
            resetWork();
        const QString& moment = moments[round];
        const QString name = QStringLiteral("killed-%1").arg(round);
        // The delay can be up to six fifths of a whole restore: for example, wholeMs 2000 gives
        // bounded(2401), so 0 to 2400 ms. Some kills therefore come after the restore has already
        // ended.
        const int delayMs = random.bounded(int(wholeMs * 6 / 5) + 1);
        // Read before the start, so that reached can tell whether this run rewrote the kept
        // profiles.ini.
        const ino_t keptInode = inode(folder + QStringLiteral("profiles.ini.before-restore"));
        QProcess cli;
        cli.setProcessEnvironment(environment);
        cli.start(Cli(), arguments(name));
        QVERIFY(cli.waitForStarted());
        bool ended = false;
        if (moment == u"random") {
            ended = cli.waitForFinished(delayMs);
        } else {
            // waitForFinished(0) checks without blocking, and ended becomes true as soon as the
            // program exits on its own.
            while (!(ended = cli.state() != QProcess::Running) && !reached(moment, name, keptInode))
                ended = cli.waitForFinished(0);
        }
        if (!ended) {
            ::kill(pid_t(cli.processId()), SIGKILL);
            QVERIFY(cli.waitForFinished(60000));
        }
        const QString left = state(name);
        qInfo("seed %u, round %d, %s%s: %s", seed, round, qPrintable(moment),
              moment == u"random"
                  ? qPrintable(QStringLiteral(" (%1 of about %2 ms)").arg(delayMs).arg(wholeMs))
                  : "",
              ended ? "ended before the kill" : qPrintable(left));
        // Allowed states are old, new, or the single in-between state for each way: "moved aside"
        // in place and "pending" for a new profile.
        QVERIFY2(QStringList({QStringLiteral("old"), QStringLiteral("new"),
                              inPlace ? QStringLiteral("moved aside") : QStringLiteral("pending")})
                     .contains(left),
                 qPrintable(left));
        if (left != u"new") {
            // Running the same command again must complete whatever the kill left.
            const ProcessResult again = Run(arguments(name), environment);
            QVERIFY2(again.finished && again.exitCode == 0, qPrintable(Said(again)));
            QCOMPARE(state(name), QStringLiteral("new"));
        }
        thunderbird->acceptCurrentIni();
    }
}

void TestRestoreCli::helpListsRestore() {
    const ProcessResult help =
        Run({QStringLiteral("--help")}, QProcessEnvironment::systemEnvironment());
    QVERIFY(help.finished);
    QCOMPARE(help.exitCode, 0);
    // AnswerProblem returns empty when the help output contains every expected piece; otherwise
    // its text explains the failure.
    const QString problem = AnswerProblem(
        help.out,
        {QStringLiteral("--restore "), QStringLiteral("--as-new-profile <NAME>"),
         QStringLiteral("--replace <PROFILE_FOLDER>"), QStringLiteral("--thunderbird-folder <DIR>"),
         QStringLiteral("--even-if-incomplete"),
         QStringLiteral("With --restore BACKUP_ROOT NUMBER --as-new-profile NAME"),
         QStringLiteral("\nWith --restore:\n  0  restored\n  2  restore refused or failed, "
                        "nothing changed"),
         QStringLiteral("\n  3  restore cancelled (Ctrl-C, SIGTERM, SIGHUP), nothing changed\n")});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_GUILESS_MAIN(TestRestoreCli)
#include "TestRestoreCli.moc"
