#include "ProgramRuns.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

// Runs the program itself, as a user's desktop does: once, twice, and then logs out.
class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void secondStartHandsOverAndLogoutEndsNormally();
    void helpAndVersionWithoutDisplay_data();
    void helpAndVersionWithoutDisplay();
};

void TestProgram::secondStartHandsOverAndLogoutEndsNormally() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("runtime")));
    QVERIFY(QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString settings = home.filePath(QStringLiteral("config/Pelliwick"));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(PELLIWICK_GUI), {});
    QVERIFY(first.waitForStarted());
    // Listening once its socket is there.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.filePath(QStringLiteral("runtime/Pelliwick-")) +
                                               QString::number(getuid())),
                             60000);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(PELLIWICK_GUI), {QStringLiteral("--from-the-menu")});
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    // The second start wrote nothing: the settings are written only when the first one ends.
    QVERIFY(!QFileInfo::exists(settings + QStringLiteral("/Pelliwick.ini")));

    ::kill(pid_t(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(60000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(QFileInfo::exists(settings + QStringLiteral("/Pelliwick.ini")));
    QVERIFY(QFileInfo::exists(settings + QStringLiteral("/AppSettings.Ini")));
}

void TestProgram::helpAndVersionWithoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    const QStringList help{QStringLiteral("Usage: pelliwick [options]\n"),
                           QStringLiteral("-h, --help"), QStringLiteral("-v, --version"),
                           QStringLiteral("Exit codes:\n  0  the window was closed"),
                           QStringLiteral("\n  1  Pelliwick could not start")};
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << help;
    // What a desktop or Qt may add does not hide the question.
    QTest::newRow("-h among others")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"),
                       QStringLiteral("--from-the-menu"), QStringLiteral("-h")}
        << help;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")}
                               << QStringList{QStringLiteral("pelliwick " PELLIWICK_VERSION "\n")};
}

// Answered on standard output before any window exists, so also on a machine without a display.
void TestProgram::helpAndVersionWithoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    const ProcessResult program =
        RunProgram(QStringLiteral(PELLIWICK_GUI), arguments, WithoutDisplay(), 60000);
    QVERIFY(program.finished);
    QCOMPARE(program.exitCode, 0);
    const QString problem = AnswerProblem(program.out, expected);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_GUILESS_MAIN(TestProgram)
#include "TestProgram.moc"
