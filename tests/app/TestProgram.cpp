#include "ProgramRuns.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

const QByteArray AlreadyRunning =
    "Pelliwick is already running; its window was brought to the front.\n";

// The user's folders inside Home, so that the program meets neither the real user's settings nor
// a copy that the real user runs.
QProcessEnvironment EnvironmentIn(const QTemporaryDir& Home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), Home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), Home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

bool MakeRuntimeFolder(const QTemporaryDir& Home) {
    return Home.isValid() && QDir(Home.path()).mkpath(QStringLiteral("runtime")) &&
           QFile::setPermissions(Home.filePath(QStringLiteral("runtime")),
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner);
}

// Where the running copy listens for later starts.
QString SocketPath(const QTemporaryDir& Home) {
    return Home.filePath(QStringLiteral("runtime/Pelliwick-")) + QString::number(getuid());
}

// What a later start meets while the running copy ends, made with the system's own calls: the
// copy's lock and its listening socket, where the system still takes connections in although
// nobody will answer them. End() lets go of everything as the ending copy finally does.
class EndingCopy {
public:
    explicit EndingCopy(const QString& SocketPath) : FPath(QFile::encodeName(SocketPath)) {
        FLock = ::open((FPath + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, FPath.constData(),
                    qMin<size_t>(FPath.size(), sizeof(address.sun_path) - 1));
        FListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        FValid = FLock >= 0 && ::flock(FLock, LOCK_EX | LOCK_NB) == 0 && FListener >= 0 &&
                 ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                 ::listen(FListener, 8) == 0;
    }
    EndingCopy(const EndingCopy&) = delete;
    EndingCopy& operator=(const EndingCopy&) = delete;
    ~EndingCopy() { End(); }

    bool IsValid() const { return FValid; }

    // True once a later start has connected.
    bool WaitForSender(int TimeoutMs) {
        pollfd listener{FListener, POLLIN, 0};
        if (::poll(&listener, 1, TimeoutMs) != 1)
            return false;
        FSender = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        return FSender >= 0;
    }

    void End() {
        if (FListener >= 0)
            ::unlink(FPath.constData());
        for (int* fd : {&FListener, &FLock, &FSender}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

private:
    QByteArray FPath;
    int FLock = -1;
    int FListener = -1;
    int FSender = -1;
    bool FValid = false;
};

} // namespace

// Runs the program itself, as a user's desktop does: once, twice, and then logs out.
class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void secondStartHandsOverAndLogoutEndsNormally();
    void startWhileTheRunningCopyEndsOpensItsWindow();
    void helpAndVersionWithoutDisplay_data();
    void helpAndVersionWithoutDisplay();
};

void TestProgram::secondStartHandsOverAndLogoutEndsNormally() {
    QTemporaryDir home;
    QVERIFY(MakeRuntimeFolder(home));
    const QProcessEnvironment environment = EnvironmentIn(home);
    const QString settings = home.filePath(QStringLiteral("config/Pelliwick"));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(PELLIWICK_GUI), {});
    QVERIFY(first.waitForStarted());
    // Listening once its socket is there.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(SocketPath(home)), 60000);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(PELLIWICK_GUI), {QStringLiteral("--from-the-menu")});
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // Started from a terminal, the second start says why no window opens.
    QCOMPARE(second.readAllStandardError(), AlreadyRunning);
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

// A start that meets a copy which is ending gets no answer: it opens its own window and becomes
// the copy that later starts find.
void TestProgram::startWhileTheRunningCopyEndsOpensItsWindow() {
    QTemporaryDir home;
    QVERIFY(MakeRuntimeFolder(home));
    const QProcessEnvironment environment = EnvironmentIn(home);
    EndingCopy ending(SocketPath(home));
    QVERIFY(ending.IsValid());

    QProcess start;
    start.setProcessEnvironment(environment);
    start.start(QStringLiteral(PELLIWICK_GUI), {});
    QVERIFY(start.waitForStarted());
    QVERIFY(ending.WaitForSender(60000));
    ending.End();
    QTRY_VERIFY_WITH_TIMEOUT(
        start.state() != QProcess::Running || QFileInfo::exists(SocketPath(home)), 60000);
    QCOMPARE(start.state(), QProcess::Running);

    const ProcessResult later = RunProgram(QStringLiteral(PELLIWICK_GUI), {}, environment, 60000);
    QVERIFY(later.finished);
    QCOMPARE(later.exitCode, 0);
    QCOMPARE(later.err.toUtf8(), AlreadyRunning);

    ::kill(pid_t(start.processId()), SIGTERM);
    QVERIFY(start.waitForFinished(60000));
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    QCOMPARE(start.exitCode(), 0);
    QVERIFY(!start.readAllStandardError().contains(AlreadyRunning));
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
