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

QTEST_GUILESS_MAIN(TestProgram)
#include "TestProgram.moc"
