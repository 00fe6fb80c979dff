#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Root may write any file, so a test of a permission failure proves nothing when run as root (as
// CI runs). RerunAsUnprivileged runs one test function of this test program again as the user
// "nobody" (uid and gid 65534) through setpriv. The program is copied into a temporary folder
// first, since the build folder may lie below a home only root may enter.
struct UnprivilegedResult {
    bool started = false;
    int exitCode = -1;
    QString output;
};

inline UnprivilegedResult RerunAsUnprivileged(const QString& TestFunction) {
    UnprivilegedResult result;
    QTemporaryDir folder(QStringLiteral("/tmp/pelliwick-unprivileged-XXXXXX"));
    if (!folder.isValid())
        return result;
    const QString program = folder.filePath(QStringLiteral("test"));
    if (!QFile::copy(QCoreApplication::applicationFilePath(), program))
        return result;
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QFile::setPermissions(folder.path(), open);
    QFile::setPermissions(program, open & ~QFile::WriteOther);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child's temporary files and home lie where it may write.
    environment.insert(QStringLiteral("TMPDIR"), folder.path());
    environment.insert(QStringLiteral("HOME"), folder.path());
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QStringLiteral("--"), program, TestFunction});
    if (!child.waitForStarted() || !child.waitForFinished(120000))
        return result;
    result.started = true;
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    result.output = QString::fromLocal8Bit(child.readAll());
    return result;
}

// When this process is root: runs the calling test function again as "nobody", checks that it
// ran and passed there, and returns from the caller.
#define RERUN_UNPRIVILEGED_IF_ROOT()                                                               \
    do {                                                                                           \
        if (geteuid() == 0) {                                                                      \
            const QString function = QString::fromLatin1(QTest::currentTestFunction());            \
            const UnprivilegedResult rerun = RerunAsUnprivileged(function);                        \
            QVERIFY2(rerun.started, "setpriv could not run the test as nobody");                   \
            QVERIFY2(rerun.exitCode == 0, qPrintable(rerun.output));                               \
            QVERIFY2(rerun.output.contains(QStringLiteral("PASS   : ")) &&                         \
                         !rerun.output.contains(QStringLiteral("SKIP   : ")),                      \
                     qPrintable(rerun.output));                                                    \
            return;                                                                                \
        }                                                                                          \
    } while (false)
