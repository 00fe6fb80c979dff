/*
 * Runs pelliwick-backup --saved --if-due as a child process against a temporary profile, backup
 * root, config and state folder. It then checks which backups exist, what was printed, the next
 * number in Pelliwick.ini and the put-off state in the state file. init points this process's
 * XDG_STATE_HOME at the same state folder that environment() gives the child, so
 * UnattendedBackupState reads and writes here see the child's file. The child gets a session bus
 * only when a test starts a PrivateSessionBus with a RecordingNotificationServer. Those tests use
 * run(), which keeps this process's event loop going so the server can answer, and the others use
 * RunProgram.
 */
#include "BackupFiles.h"
#include "BackupRecord.h"
#include "FixtureFiles.h"
#include "HeldProfileLock.h"
#include "PrivateSessionBus.h"
#include "ProgramRuns.h"
#include "RecordingNotificationServer.h"
#include "TIniFile.h"
#include "UnattendedBackupState.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <optional>

// pelliwick-backup --saved --if-due as a timer or a path unit starts it: whether it backs up,
// what it leaves for the next run, and how it tells the user when it cannot.
class TestUnattendedBackupCli : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void backsUpOnlyWhenDue_data();
    void backsUpOnlyWhenDue();
    void twoTriggersAtOnceMakeOneBackup();
    void thunderbirdOpenPutsItOff();
    void closingThunderbirdIsWaitedFor_data();
    void closingThunderbirdIsWaitedFor();
    void putOffTooLongIsTold_data();
    void putOffTooLongIsTold();
    void failedBackupIsTold();
    void incompleteBackupIsNotTriedAgainAtOnce();

private:
    // Defaults: a backup due every day, overdue to be told after 3 days.
    void writeSettings(int Number, int AutoDays = 1, int WarnDays = 3);
    QProcessEnvironment environment(const QString& BusAddress = QString()) const;
    // Runs Program (the one under test unless given) while serving this process's events, so
    // that a bus service of the test can answer it.
    ProcessResult run(const QProcessEnvironment& Environment, const QString& Program = QString());
    QStringList backups() const {
        return QDir(FRoot).entryList({QStringLiteral("Thunderbird*")}, QDir::Dirs, QDir::Name);
    }

    // Optional so that init can make a fresh temporary folder for each test and cleanup can delete
    // it.
    std::optional<QTemporaryDir> FTemp;
    QString FProfile;
    // Ends in "/", so backup folder and record names are appended straight to it.
    QString FRoot;
    QString FConfig;
    QString FState;
};

namespace {

QString Cli() {
    // Path of the built program, given at build time.
    return QStringLiteral(PELLIWICK_BACKUP_CLI);
}

// The arguments every run passes, as the timer and the path unit do.
const QStringList IfDue{QStringLiteral("--saved"), QStringLiteral("--if-due")};

QString Minutes(const QDateTime& Time) {
    // Local time to the minute, the form the program prints times in.
    return Time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A backup of Root as its folder and record show it: complete or not, ended HoursAgo.
void MakeBackup(const QString& Root, int Number, qint64 HoursAgo, bool Complete = true) {
    const QString name = QStringLiteral("Thunderbird%1").arg(Number);
    WriteFile(Root + name + QStringLiteral("/prefs.js"), "prefs");
    BackupRecord record;
    record.number = Number;
    // Ends HoursAgo hours back and started one minute before that.
    record.ended = QDateTime::currentDateTime().addSecs(-HoursAgo * 3600);
    record.started = record.ended.addSecs(-60);
    record.files = 1;
    // One file not copied is what makes the record incomplete.
    if (!Complete)
        record.notCopied.append({QStringLiteral("Mail/Inbox"), QStringLiteral("unreadable")});
    // The record file sits in the root beside the backup folder, under the name
    // BackupRecord::FileName gives.
    WriteFile(Root + QString::fromLatin1(BackupRecord::FileName(Number)), record.toJson());
}

} // namespace

void TestUnattendedBackupCli::init() {
    FTemp.emplace();
    QVERIFY(FTemp->isValid());
    FProfile = FTemp->filePath(QStringLiteral("profile/"));
    // One mail file, so a backup has something to copy.
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Inbox"), "From someone\n");
    FRoot = FTemp->filePath(QStringLiteral("disk/Backups/"));
    // Only disk/ is made, so Backups/ is missing until a backup or MakeBackup writes there.
    QVERIFY(QDir().mkpath(FTemp->filePath(QStringLiteral("disk"))));
    FConfig = FTemp->filePath(QStringLiteral("config"));
    FState = FTemp->filePath(QStringLiteral("state"));
    // The test reads and writes the state file as the program does.
    qputenv("XDG_STATE_HOME", QFile::encodeName(FState));
}

void TestUnattendedBackupCli::cleanup() {
    FTemp.reset();
}

void TestUnattendedBackupCli::writeSettings(int Number, int AutoDays, int WarnDays) {
    QVERIFY(QDir().mkpath(FConfig + QStringLiteral("/Pelliwick")));
    // The section and keys the program reads: profile, backup root, next backup number, automatic
    // backup on, its interval and the days before an overdue backup is told.
    TIniFile ini(FConfig + QStringLiteral("/Pelliwick/Pelliwick.ini"));
    const QString section = QStringLiteral("frmMain");
    ini.WriteString(section, QStringLiteral("PathIn"), FProfile);
    ini.WriteString(section, QStringLiteral("PathOut"), FRoot);
    ini.WriteInteger(section, QStringLiteral("spnCurNo"), Number);
    ini.WriteBool(section, QStringLiteral("chkAutoBackup"), true);
    ini.WriteInteger(section, QStringLiteral("spnAutoDays"), AutoDays);
    ini.WriteInteger(section, QStringLiteral("AutoWarnDays"), WarnDays);
}

QProcessEnvironment TestUnattendedBackupCli::environment(const QString& BusAddress) const {
    QProcessEnvironment environment = WithoutDisplay();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FConfig);
    environment.insert(QStringLiteral("XDG_STATE_HOME"), FState);
    // No bus unless the test starts one: never the user's own.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       BusAddress.isEmpty() ? QStringLiteral("unix:path=") +
                                                  FTemp->filePath(QStringLiteral("no-bus"))
                                            : BusAddress);
    // systemd sets INVOCATION_ID in the units it starts; removing it keeps a test run inside such
    // a unit from passing it to the child.
    environment.remove(QStringLiteral("INVOCATION_ID"));
    return environment;
}

ProcessResult TestUnattendedBackupCli::run(const QProcessEnvironment& Environment,
                                           const QString& Program) {
    QProcess process;
    process.setProcessEnvironment(Environment);
    // Waiting on a signal spy runs this process's event loop, unlike waitForFinished, so a bus
    // service here can answer the child.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(Program.isEmpty() ? Cli() : Program, IfDue);
    ProcessResult result;
    // True only when the child ended within 120 s and did not crash.
    result.finished = finished.wait(120000) && process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

void TestUnattendedBackupCli::backsUpOnlyWhenDue_data() {
    QTest::addColumn<QList<int>>("hoursAgo");
    QTest::addColumn<bool>("newestComplete");
    QTest::addColumn<int>("autoDays");
    QTest::addColumn<bool>("due");
    QTest::newRow("no backup yet") << QList<int>{} << true << 1 << true;
    // Newest 2 h old with a 1-day interval: due 22 h from now, so nothing is made.
    QTest::newRow("a recent one") << QList<int>{30, 2} << true << 1 << false;
    // Newest 25 h old, past the 24 h interval: due.
    QTest::newRow("an old one") << QList<int>{50, 25} << true << 1 << true;
    // Newest only 1 h old but incomplete: due anyway.
    QTest::newRow("an incomplete newest one") << QList<int>{30, 1} << false << 1 << true;
    // 48 h < 72 h: not due; the next row's 73 h is.
    QTest::newRow("every 3 days, 2 days old") << QList<int>{48} << true << 3 << false;
    QTest::newRow("every 3 days, 3 days old") << QList<int>{73} << true << 3 << true;
}

void TestUnattendedBackupCli::backsUpOnlyWhenDue() {
    QFETCH(QList<int>, hoursAgo);
    QFETCH(bool, newestComplete);
    QFETCH(int, autoDays);
    QFETCH(bool, due);
    for (int i = 0; i < hoursAgo.size(); ++i)
        MakeBackup(FRoot, i + 1, hoursAgo[i], i + 1 < hoursAgo.size() || newestComplete);
    // The next free number after backups 1 to n.
    const int number = int(hoursAgo.size()) + 1;
    writeSettings(number, autoDays);
    const QStringList before = backups();

    const ProcessResult cli = RunProgram(Cli(), IfDue, environment());

    QVERIFY(cli.finished);
    QVERIFY2(cli.exitCode == 0, qPrintable(cli.out + cli.err));
    if (!due) {
        const BackupRecord last = RecordOf(FRoot, number - 1);
        // Due time is the last backup's end plus autoDays, e.g. ended 2 h ago with 1 day gives 22
        // h from now.
        QCOMPARE(cli.out, QStringLiteral("Next backup due %1 (Thunderbird%2 was made %3).\n")
                              .arg(Minutes(last.ended.toLocalTime().addDays(autoDays)))
                              .arg(number - 1)
                              .arg(Minutes(last.ended)));
        QCOMPARE(backups(), before);
        return;
    }
    QVERIFY2(cli.out.contains(QStringLiteral("Backup ok\n")), qPrintable(cli.out));
    // One new folder, under the number from the settings, which then move on by one.
    QCOMPARE(backups(), before + QStringList{QStringLiteral("Thunderbird%1").arg(number)});
    QCOMPARE(TIniFile(FConfig + QStringLiteral("/Pelliwick/Pelliwick.ini"))
                 .ReadInteger(QStringLiteral("frmMain"), QStringLiteral("spnCurNo"), -1),
             number + 1);
}

void TestUnattendedBackupCli::twoTriggersAtOnceMakeOneBackup() {
    // The timer and the path unit, or two sessions' timers, starting together: the second waits
    // for the number lock and then finds the backup not due any more.
    writeSettings(1);
    QProcess first;
    QProcess second;
    for (QProcess* cli : {&first, &second}) {
        cli->setProcessEnvironment(environment());
        // Both are started before either is waited for.
        cli->start(Cli(), IfDue);
    }
    for (QProcess* cli : {&first, &second}) {
        QVERIFY(cli->waitForFinished(120000));
        QCOMPARE(cli->exitCode(), 0);
    }
    const QString out = QString::fromUtf8(first.readAllStandardOutput()) +
                        QString::fromUtf8(second.readAllStandardOutput());

    // One backup, one "Backup ok" and one "Next backup due" across both outputs, and the number
    // moved on only once.
    QCOMPARE(backups(), QStringList{QStringLiteral("Thunderbird1")});
    QCOMPARE(out.count(QStringLiteral("Backup ok\n")), 1);
    QCOMPARE(out.count(QStringLiteral("Next backup due ")), 1);
    QCOMPARE(TIniFile(FConfig + QStringLiteral("/Pelliwick/Pelliwick.ini"))
                 .ReadInteger(QStringLiteral("frmMain"), QStringLiteral("spnCurNo"), -1),
             2);
}

void TestUnattendedBackupCli::thunderbirdOpenPutsItOff() {
    writeSettings(1);
    // Holds the profile's lock as a running Thunderbird would.
    const HeldProfileLock thunderbird(FProfile);
    QVERIFY(thunderbird.isHeld());
    // A Thunderbird that runs, rather than one closing: its lock link names it.
    QVERIFY(QFile::link(QStringLiteral("127.0.0.1:+%1").arg(thunderbird.pid()),
                        FProfile + QStringLiteral("lock")));

    const ProcessResult first = RunProgram(Cli(), IfDue, environment());
    // Read between the runs: the second must keep this put-off time rather than start a new one.
    const UnattendedBackupState afterFirst = UnattendedBackupState::Read();
    const ProcessResult second = RunProgram(Cli(), IfDue, environment());

    for (const ProcessResult& cli : {first, second}) {
        QVERIFY(cli.finished);
        QCOMPARE(cli.exitCode, 0);
        QCOMPARE(cli.err, QString());
        // Both runs name the first run's put-off time.
        QCOMPARE(cli.out, QStringLiteral("Backup due, but waiting for Thunderbird to close (put "
                                         "off since %1).\n")
                              .arg(Minutes(afterFirst.firstPutOff())));
    }
    QCOMPARE(backups(), QStringList());
    const UnattendedBackupState state = UnattendedBackupState::Read();
    QVERIFY(state.firstPutOff().isValid());
    QCOMPARE(state.firstPutOff(), afterFirst.firstPutOff());
    QCOMPARE(state.reason(), QStringLiteral("waiting for Thunderbird to close"));
    // Put off for minutes only, well short of 3 days, so nothing has been told.
    QVERIFY(!state.lastTold().isValid());
}

void TestUnattendedBackupCli::closingThunderbirdIsWaitedFor_data() {
    QTest::addColumn<bool>("letsGo");
    QTest::newRow("lets go") << true;
    QTest::newRow("keeps holding it") << false;
}

void TestUnattendedBackupCli::closingThunderbirdIsWaitedFor() {
    QFETCH(bool, letsGo);
    writeSettings(1);
    // Its lock link is gone, and with it the path unit started the backup; .parentlock is
    // still held.
    std::optional<HeldProfileLock> thunderbird(std::in_place, FProfile);
    QVERIFY(thunderbird->isHeld());
    QProcessEnvironment environment = this->environment();
    if (!letsGo)
        environment.insert(QStringLiteral("PELLIWICK_CLOSE_WAIT_MS"), QStringLiteral("300"));
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.start(Cli(), IfDue);
    QVERIFY(cli.waitForStarted());
    QVERIFY(cli.waitForReadyRead(60000));
    // The first line is read before the lock goes, so the lock is released while the child is
    // already waiting.
    QCOMPARE(cli.readLine(), QByteArray("Waiting for Thunderbird to close the profile...\n"));
    if (letsGo)
        thunderbird.reset();
    QVERIFY(cli.waitForFinished(120000));

    QCOMPARE(cli.exitCode(), 0);
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    QCOMPARE(backups(), letsGo ? QStringList{QStringLiteral("Thunderbird1")} : QStringList());
    QVERIFY2(out.contains(letsGo ? QStringLiteral("Backup ok\n")
                                 : QStringLiteral("Backup due, but waiting for Thunderbird to "
                                                  "close")),
             qPrintable(out));
}

void TestUnattendedBackupCli::putOffTooLongIsTold_data() {
    QTest::addColumn<bool>("bus");
    QTest::addColumn<RecordingNotificationServer::Answer>("answer");
    QTest::addColumn<int>("daysPutOff");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("told");
    QTest::addColumn<bool>("windowOpened");
    using Answer = RecordingNotificationServer::Answer;
    // Put off 4 days with 3 warn days: told; a click on the notification opens the window.
    QTest::newRow("clicked") << true << Answer::Click << 4 << 0 << true << true;
    // Closed without a click: told, but no window.
    QTest::newRow("closed") << true << Answer::Close << 4 << 0 << true << false;
    // 2 days is under the 3 warn days, so nothing is told.
    QTest::newRow("not long enough yet") << true << Answer::Click << 2 << 0 << false << false;
    // Without a bus the child exits with 4 and writes the overdue text to stderr instead.
    QTest::newRow("no session bus") << false << Answer::None << 4 << 4 << false << false;
}

void TestUnattendedBackupCli::putOffTooLongIsTold() {
    QFETCH(bool, bus);
    QFETCH(RecordingNotificationServer::Answer, answer);
    QFETCH(int, daysPutOff);
    QFETCH(int, exitCode);
    QFETCH(bool, told);
    QFETCH(bool, windowOpened);
    // The backup disk has not been there for days.
    FRoot = FTemp->filePath(QStringLiteral("unmounted/Backups/"));
    writeSettings(1, 1, 3);
    UnattendedBackupState earlier;
    const QDateTime since = QDateTime::currentDateTime().addDays(-daysPutOff);
    // The state a run left daysPutOff days ago, to be carried on by this one.
    earlier.putOff(since, QStringLiteral("waiting for the backup disk"));
    QCOMPARE(earlier.write(), QString());
    // A copy of the program with a window program beside it that only says it was started.
    const QString bin = FTemp->filePath(QStringLiteral("bin/"));
    const QString marker = FTemp->filePath(QStringLiteral("window-started"));
    // A script named pelliwick beside the copied program; it writes the marker file when started.
    WriteFile(bin + QStringLiteral("pelliwick"),
              "#!/bin/sh\necho started > '" + QFile::encodeName(marker) + "'\n");
    QVERIFY(QFile::setPermissions(bin + QStringLiteral("pelliwick"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::copy(Cli(), bin + QStringLiteral("pelliwick-backup")));
    std::optional<PrivateSessionBus> session;
    std::optional<RecordingNotificationServer> server;
    if (bus) {
        session.emplace();
        QVERIFY(session->isValid());
        server.emplace(session->connection(), answer);
        QVERIFY(server->isRegistered());
    }
    QProcessEnvironment environment = this->environment(bus ? session->address() : QString());
    // Gives the child up to 60 s for the server's answer to the notification.
    environment.insert(QStringLiteral("PELLIWICK_NOTIFICATION_WAIT_MS"), QStringLiteral("60000"));

    // run, not RunProgram, since the notification server lives in this process and needs its event
    // loop.
    const ProcessResult cli = run(environment, bin + QStringLiteral("pelliwick-backup"));

    QVERIFY(cli.finished);
    QVERIFY2(cli.exitCode == exitCode, qPrintable(cli.out + cli.err));
    const QString text =
        QStringLiteral("No backup yet: waiting for the backup disk, since %1.").arg(Minutes(since));
    if (bus) {
        QCOMPARE(server->notifications().size(), told ? 1 : 0);
        QCOMPARE(cli.err, QString());
    } else {
        QVERIFY2(cli.err.startsWith(QStringLiteral("Pelliwick - Backup overdue: ") + text +
                                    QStringLiteral("\n(No desktop notification: no session bus")),
                 qPrintable(cli.err));
    }
    if (told) {
        const RecordingNotificationServer::Notification& shown = server->notifications().first();
        QCOMPARE(shown.appName, QStringLiteral("Pelliwick"));
        QCOMPARE(shown.icon, QStringLiteral("com.ostrevan.Pelliwick"));
        QCOMPARE(shown.summary, QStringLiteral("Backup overdue"));
        QCOMPARE(shown.body, text);
        QCOMPARE(shown.actions.mid(0, 1), QStringList{QStringLiteral("default")});
        QCOMPARE(shown.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("com.ostrevan.Pelliwick"));
    }
    if (windowOpened)
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 60000);
    else
        QVERIFY(!QFile::exists(marker));
    // lastTold is set exactly when a notification was shown.
    QCOMPARE(UnattendedBackupState::Read().lastTold().isValid(), told);

    // Told once a day, not at every try; where it cannot be told, every try says so.
    const ProcessResult again = run(environment, bin + QStringLiteral("pelliwick-backup"));
    QVERIFY(again.finished);
    QCOMPARE(again.exitCode, exitCode);
    if (bus)
        QCOMPARE(server->notifications().size(), told ? 1 : 0);
    else
        QVERIFY(again.err.startsWith(QStringLiteral("Pelliwick - Backup overdue: ") + text));
}

void TestUnattendedBackupCli::failedBackupIsTold() {
    const QString profile = FProfile;
    // Settings name a profile folder that does not exist, so the backup fails.
    FProfile = FTemp->filePath(QStringLiteral("renamed profile/"));
    writeSettings(1);
    PrivateSessionBus session;
    QVERIFY(session.isValid());
    const RecordingNotificationServer server(session.connection(),
                                             RecordingNotificationServer::Answer::Close);
    QVERIFY(server.isRegistered());

    const ProcessResult failed = run(environment(session.address()));

    QVERIFY(failed.finished);
    // 2 for a failed backup, with one "Backup failed" notification.
    QCOMPARE(failed.exitCode, 2);
    QCOMPARE(server.notifications().size(), 1);
    QCOMPARE(server.notifications().first().summary, QStringLiteral("Backup failed"));
    const QString body = server.notifications().first().body;
    QVERIFY2(body.startsWith(QStringLiteral("The unattended backup failed: ")), qPrintable(body));
    QVERIFY2(body.contains(FProfile), qPrintable(body));
    QVERIFY2(body.endsWith(QStringLiteral(" No backup yet.")), qPrintable(body));
    // The failure is kept as a put-off, so the next run carries on from it.
    QVERIFY(UnattendedBackupState::Read().firstPutOff().isValid());

    // Put right: the next backup is made, and nothing is left put off.
    QVERIFY(QDir().rename(profile, FProfile));
    const ProcessResult good = run(environment(session.address()));
    QVERIFY(good.finished);
    QVERIFY2(good.exitCode == 0, qPrintable(good.out + good.err));
    QCOMPARE(backups(), QStringList{QStringLiteral("Thunderbird1")});
    // A good backup removes the state file, and with it the put-off.
    QVERIFY(!QFile::exists(UnattendedBackupState::FileName()));
    // Success is not notified: still only the earlier one.
    QCOMPARE(server.notifications().size(), 1);
}

// A file that cannot be copied makes every try incomplete: the next try waits for the interval,
// rather than adding an incomplete backup every hour. A good backup made meanwhile ends the wait.
void TestUnattendedBackupCli::incompleteBackupIsNotTriedAgainAtOnce() {
    // A named pipe in the profile, which the backup cannot copy as a file.
    QCOMPARE(mkfifo(QFile::encodeName(FProfile + QStringLiteral("pipe")).constData(), 0600), 0);
    writeSettings(1);

    const ProcessResult first = run(environment());
    QVERIFY(first.finished);
    // 1: the backup folder was made but is incomplete.
    QVERIFY2(first.exitCode == 1, qPrintable(first.out + first.err));
    QCOMPARE(backups(), QStringList{QStringLiteral("Thunderbird1")});

    const ProcessResult second = run(environment());
    QVERIFY(second.finished);
    QVERIFY2(second.exitCode == 0, qPrintable(second.out + second.err));
    // The incomplete try counts toward the interval: no second backup, exit 0, and the next try
    // time is printed.
    QVERIFY2(second.out.contains(QStringLiteral("could not copy every file; the next try is due ")),
             qPrintable(second.out));
    QCOMPARE(backups(), QStringList{QStringLiteral("Thunderbird1")});

    // A complete backup 2, ended now, as if another run had made it.
    MakeBackup(FRoot, 2, 0);
    const ProcessResult afterGood = run(environment());
    QVERIFY(afterGood.finished);
    QVERIFY2(afterGood.exitCode == 0, qPrintable(afterGood.out + afterGood.err));
    // With a complete newest backup the run prints when the next backup is due, and no state is
    // left.
    QVERIFY2(afterGood.out.startsWith(QStringLiteral("Next backup due ")),
             qPrintable(afterGood.out));
    QVERIFY(!QFile::exists(UnattendedBackupState::FileName()));
}

QTEST_GUILESS_MAIN(TestUnattendedBackupCli)
#include "TestUnattendedBackupCli.moc"
