/*
 * Tests AutomaticBackupUnits inside a temporary home, with no real systemctl ever run. Each test
 * builds the object through units(), whose runner records every systemctl argument line in FCalls
 * and answers from FAnswers or the default FAnswer. init makes a program path and a profile path
 * that hold spaces, percent signs and shell-like text, so the written unit files must quote and
 * escape them. The tests then check three things: the files in UnitFolder, the exact order of
 * recorded calls, and the text returned by enable, disable, enabled and available. cleanup drops
 * the home, so no unit file outlives its test.
 */
#include "AutomaticBackupUnits.h"
#include "FixtureFiles.h"
#include "ProgramRuns.h"
#include "TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QTest>

// The systemd user units that the window's switch "Back up automatically" writes and removes,
// with every systemctl call recorded instead of made.
class TestAutomaticBackupUnits : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void enableWritesAndEnablesTheUnits();
    void programThatSystemdCannotNameIsRefused();
    void disableRemovesWhatEnableWrote();
    void unitsOfSomeoneElseAreLeftAlone();
    void halfTakenEnableIsTakenBack();
    void unitsThatStayOnAreTold();
    void stateAsSystemctlTellsIt_data();
    void stateAsSystemctlTellsIt();

private:
    // Builds a new object on each call, but every one shares FCalls and the answers through the
    // captured this. Calls from several instances in one test therefore add to one list in order.
    AutomaticBackupUnits units() {
        return AutomaticBackupUnits(
            [this](const QStringList& Arguments) {
                // The key is the arguments joined by single spaces, so {"--user", "daemon-reload"}
                // becomes "--user daemon-reload". The expected call lists and the keys of FAnswers
                // use this same form.
                const QString call = Arguments.join(u' ');
                FCalls.append(call);
                // A call with no entry of its own gets FAnswer, which init sets to exit code 0
                // with empty output.
                return FAnswers.value(call, FAnswer);
            },
            FProgram);
    }
    // Joins by plain concatenation, so UnitFolder must end in a slash, as
    // enableWritesAndEnablesTheUnits checks.
    QString unitFile(const QString& Name) const {
        return AutomaticBackupUnits::UnitFolder() + Name;
    }

    // Created anew by init and reset by cleanup; UnitFolder resolves inside it.
    std::unique_ptr<TemporaryHome> FHome;
    // A folder name that a unit file must quote and escape.
    QString FProgram;
    // Holds a "%" and ends in a slash; the path unit watches a file directly inside it.
    QString FProfile;
    // Every runner call in the order made, cleared by init.
    QStringList FCalls;
    // Exit code and output given to any call without its own entry in FAnswers.
    AutomaticBackupUnits::Outcome FAnswer;
    // Answers to particular calls; the others get FAnswer.
    QHash<QString, AutomaticBackupUnits::Outcome> FAnswers;
};

namespace {

// Fills in only the input profile and the root; every other field keeps its default.
SavedBackupSettings SettingsFor(const QString& Profile) {
    SavedBackupSettings settings;
    settings.input = Profile;
    settings.root = QStringLiteral("/media/disk/Backups/");
    return settings;
}

// The single query that disable ends with and that enabled() starts with, asking about the timer
// and the path unit together.
const QString IsEnabled =
    QStringLiteral("--user is-enabled pelliwick-backup.timer pelliwick-backup.path");

// Splits on '\n' alone, so a trailing newline leaves an empty last element; the checks use first()
// and contains(), which that does not disturb.
QStringList LinesOf(const QString& File) {
    return QString::fromUtf8(Contents(File)).split(u'\n');
}

} // namespace

void TestAutomaticBackupUnits::init() {
    FHome = std::make_unique<TemporaryHome>();
    QVERIFY(FHome->isValid());
    // A bare "%" would read to systemd as a specifier and "${HOME}" as a variable, so ExecStart
    // must carry this path quoted, with "%" doubled.
    FProgram = FHome->filePath(QStringLiteral("my bin 100% ${HOME}; {x}/pelliwick-backup"));
    WriteFile(FProgram, "#!/bin/sh\n");
    QVERIFY(
        QFile::setPermissions(FProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The "%" here must come out doubled in PathChanged.
    FProfile = FHome->filePath(QStringLiteral("mail 50%/k1m2.default/"));
    FCalls.clear();
    // Resetting the answers keeps one test's failing systemctl from leaking into the next.
    FAnswer = {0, QString()};
    FAnswers.clear();
}

void TestAutomaticBackupUnits::cleanup() {
    FHome.reset();
}

void TestAutomaticBackupUnits::enableWritesAndEnablesTheUnits() {
    // An empty string is success; any other return value is the message to show.
    QCOMPARE(units().enable(SettingsFor(FProfile)), QString());

    // daemon-reload comes before enable --now, so systemd has read the new files by the time it
    // starts the units.
    QCOMPARE(FCalls, QStringList({QStringLiteral("--user daemon-reload"),
                                  QStringLiteral("--user enable --now pelliwick-backup.timer "
                                                 "pelliwick-backup.path")}));
    QCOMPARE(AutomaticBackupUnits::UnitFolder(),
             FHome->filePath(QStringLiteral("XDG_CONFIG_HOME/systemd/user/")));
    const QStringList service = LinesOf(unitFile(QStringLiteral("pelliwick-backup.service")));
    // The Marker as first line is how the class tells its own files from hand-written ones; see
    // unitsOfSomeoneElseAreLeftAlone.
    QCOMPARE(service.first(), AutomaticBackupUnits::Marker);
    QVERIFY(service.contains(QStringLiteral("Type=oneshot")));
    // The whole path sits inside one pair of quotes with "%" doubled, while "${HOME}" and ";" stay
    // as they are. The arguments "--saved --if-due" follow outside the quotes.
    QVERIFY2(service.contains(
                 QStringLiteral("ExecStart=\"") +
                 FHome->filePath(QStringLiteral("my bin 100%% ${HOME}; {x}/pelliwick-backup")) +
                 QStringLiteral("\" --saved --if-due")),
             qPrintable(service.join(u'\n')));
    const QStringList timer = LinesOf(unitFile(QStringLiteral("pelliwick-backup.timer")));
    QCOMPARE(timer.first(), AutomaticBackupUnits::Marker);
    for (const char* line : {"OnCalendar=hourly", "Persistent=true", "RandomizedDelaySec=15min",
                             "WantedBy=timers.target"})
        QVERIFY2(timer.contains(QString::fromLatin1(line)), line);
    const QStringList path = LinesOf(unitFile(QStringLiteral("pelliwick-backup.path")));
    QCOMPARE(path.first(), AutomaticBackupUnits::Marker);
    // Because FProfile ends in a slash, ".parentlock" joins without another one; the "%" of "50%"
    // appears doubled.
    QVERIFY2(path.contains(QStringLiteral("PathChanged=") +
                           FHome->filePath(QStringLiteral("mail 50%%/k1m2.default/.parentlock"))),
             qPrintable(path.join(u'\n')));
    QVERIFY(path.contains(QStringLiteral("Unit=pelliwick-backup.service")));
    QVERIFY(path.contains(QStringLiteral("WantedBy=default.target")));

    // systemd's own reading of them: a quoting mistake names a program that is not there, a
    // lone % an unknown specifier.
    QStringList files;
    // UnitNames gives the files to check. The real systemd-analyze reads them, so this test needs
    // that program on the machine.
    for (const QString& name : AutomaticBackupUnits::UnitNames())
        files << unitFile(name);
    const ProcessResult verify = RunProgram(QStringLiteral("systemd-analyze"),
                                            QStringList{QStringLiteral("verify")} + files);
    QVERIFY2(verify.finished && verify.exitCode == 0, qPrintable(verify.out + verify.err));
}

void TestAutomaticBackupUnits::programThatSystemdCannotNameIsRefused() {
    // systemd accepts no quote or backslash in a program's path, however it is escaped.
    const QString program = FHome->filePath(QStringLiteral("Tom's bin/pelliwick-backup"));
    WriteFile(program, "#!/bin/sh\n");
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    // Built by hand rather than through units(), because the program path differs from FProfile's.
    // The runner only records calls.
    const AutomaticBackupUnits units(
        [this](const QStringList& Arguments) {
            FCalls.append(Arguments.join(u' '));
            return FAnswer;
        },
        program);

    // The refusal names the full path and comes before any systemctl call or any file is written,
    // as the next two checks show.
    QCOMPARE(units.enable(SettingsFor(FProfile)),
             QStringLiteral("systemd cannot start a program whose path holds a quote, a backslash "
                            "or a control character: ") +
                 program);
    QCOMPARE(FCalls, QStringList());
    QVERIFY(!QFile::exists(unitFile(QStringLiteral("pelliwick-backup.service"))));
}

void TestAutomaticBackupUnits::disableRemovesWhatEnableWrote() {
    // Enabling first gives disable three marked files to remove.
    QCOMPARE(units().enable(SettingsFor(FProfile)), QString());
    FCalls.clear();
    // The user's own units stay.
    WriteFile(unitFile(QStringLiteral("mail-sync.timer")), "[Timer]\n");

    // Succeeds because is-enabled answers with empty output, which counts as nothing left on.
    QCOMPARE(units().disable(), QString());

    // Stopping and disabling comes first, then daemon-reload after the files are gone, then a
    // check of what is still enabled.
    QCOMPARE(FCalls, QStringList({QStringLiteral("--user disable --now pelliwick-backup.timer "
                                                 "pelliwick-backup.path"),
                                  QStringLiteral("--user daemon-reload"), IsEnabled}));
    // Only the foreign timer remains, so disable deleted exactly the files that enable wrote.
    QCOMPARE(QDir(AutomaticBackupUnits::UnitFolder()).entryList(QDir::Files),
             QStringList{QStringLiteral("mail-sync.timer")});
    // Off already: nothing to do but to look.
    FCalls.clear();
    // With no marked files left, neither disable nor daemon-reload is called, only the query.
    QCOMPARE(units().disable(), QString());
    QCOMPARE(FCalls, QStringList{IsEnabled});
}

// systemd takes the timer but refuses the path unit: nothing of it is left on, so that the
// switch showing off means no backups run.
void TestAutomaticBackupUnits::halfTakenEnableIsTakenBack() {
    const QString enable =
        QStringLiteral("--user enable --now pelliwick-backup.timer pelliwick-backup.path");
    // Only this one call fails; daemon-reload before it and the rollback calls after it still get
    // FAnswer.
    FAnswers.insert(enable, {1, QStringLiteral("Failed to enable unit: bad setting\n")});

    // The message is "systemctl ", the arguments, " failed: " and systemctl's output without its
    // trailing newline.
    QCOMPARE(units().enable(SettingsFor(FProfile)),
             QStringLiteral("systemctl ") + enable +
                 QStringLiteral(" failed: Failed to enable unit: bad setting"));

    // mid(2) skips daemon-reload and the failed enable. The rollback disables both units and then
    // reloads once their files are deleted.
    QCOMPARE(FCalls.mid(2), QStringList({QStringLiteral("--user disable --now "
                                                        "pelliwick-backup.timer "
                                                        "pelliwick-backup.path"),
                                         QStringLiteral("--user daemon-reload")}));
    QCOMPARE(QDir(AutomaticBackupUnits::UnitFolder()).entryList(QDir::Files), QStringList());
}

// Units of these names that someone else enabled stay on when the switch goes off: that is said,
// not passed over.
void TestAutomaticBackupUnits::unitsThatStayOnAreTold() {
    // No marked files exist here, so disable only makes this query, and both lines answering
    // "enabled" make it report them.
    FAnswers.insert(IsEnabled, {0, QStringLiteral("enabled\nenabled\n")});

    const QString problem = units().disable();

    QVERIFY2(problem.startsWith(QStringLiteral("pelliwick-backup.timer and pelliwick-backup.path "
                                               "stay on")),
             qPrintable(problem));
}

void TestAutomaticBackupUnits::unitsOfSomeoneElseAreLeftAlone() {
    // Set up by hand from the README, perhaps with another hour.
    const QByteArray own = "[Timer]\nOnCalendar=*-*-* 20:00\n";
    // Written without the Marker, so enable treats it as not its own.
    WriteFile(unitFile(QStringLiteral("pelliwick-backup.timer")), own);

    // enable stops at the first unmarked file and returns a message that starts with that file's
    // path.
    const QString problem = units().enable(SettingsFor(FProfile));

    QVERIFY2(problem.startsWith(unitFile(QStringLiteral("pelliwick-backup.timer")) +
                                QStringLiteral(" was not written by Pelliwick")),
             qPrintable(problem));
    QCOMPARE(Contents(unitFile(QStringLiteral("pelliwick-backup.timer"))), own);
    QCOMPARE(FCalls, QStringList());
    // disable also leaves the unmarked file alone, and succeeds because the query's output is
    // empty.
    QCOMPARE(units().disable(), QString());
    QCOMPARE(Contents(unitFile(QStringLiteral("pelliwick-backup.timer"))), own);

    // From here every call fails, as when no user bus exists.
    FAnswer = {1, QStringLiteral("Failed to connect to bus: No medium found\n")};
    // With the foreign file gone, enable gets as far as writing its units and calling systemctl.
    QFile::remove(unitFile(QStringLiteral("pelliwick-backup.timer")));
    // The first systemctl call, daemon-reload, fails; enable reports it and deletes the files it
    // wrote.
    QCOMPARE(units().enable(SettingsFor(FProfile)),
             QStringLiteral("systemctl --user daemon-reload failed: Failed to connect to bus: No "
                            "medium found"));
    // Units that systemd was not told about are not left behind.
    QCOMPARE(QDir(AutomaticBackupUnits::UnitFolder()).entryList(QDir::Files), QStringList());
}

// Each row's exit code and output answer every call. enabled is true only when both lines read
// "enabled", and available is false only when systemctl fails.
void TestAutomaticBackupUnits::stateAsSystemctlTellsIt_data() {
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("available");
    QTest::newRow("both enabled") << 0 << "enabled\nenabled\n" << true << true;
    QTest::newRow("one enabled") << 0 << "enabled\ndisabled\n" << false << true;
    QTest::newRow("no user instance") << 1 << "Failed to connect to bus: No medium found\n"
                                      << false << false;
}

// enabled() is expected to make exactly one is-enabled call and available() one show-environment
// call, on two separate instances sharing FCalls.
void TestAutomaticBackupUnits::stateAsSystemctlTellsIt() {
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(bool, enabled);
    QFETCH(bool, available);
    FAnswer = {exitCode, output};

    QCOMPARE(units().enabled(), enabled);
    QString whyNot;
    // whyNot stays empty when the instance is available and gets the cron hint when it is not.
    QCOMPARE(units().available(&whyNot), available);

    QCOMPARE(whyNot, available ? QString()
                               : QStringLiteral("No systemd user instance runs in this session: "
                                                "use cron (see the README)."));
    QCOMPARE(FCalls, QStringList({QStringLiteral("--user is-enabled pelliwick-backup.timer "
                                                 "pelliwick-backup.path"),
                                  QStringLiteral("--user show-environment")}));
}

QTEST_GUILESS_MAIN(TestAutomaticBackupUnits)
#include "TestAutomaticBackupUnits.moc"
