/*
 * Builds the Debian package once, in initTestCase. It derives the file name from the version and
 * the machine's dpkg architecture, then unpacks the package into FRoot. Later slots read either
 * the archive itself through dpkg-deb or the unpacked tree. The expected file list and the
 * `--version` check are the ones TestInstall uses, with usr standing in for the prefix.
 */
#include "InstallChecks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Builds the Debian package with cpack, as the README tells a user to, and checks what it holds
// and that the executables it installs start.
class TestPackage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void holdsTheInstalledFilesUnderUsr();
    void dependsOnWhatTheExecutablesLoad();
    void unpackedExecutablesStart_data();
    void unpackedExecutablesStart();
    void serviceRunsThePackagedBackup();

private:
    QTemporaryDir FTemp;
    QString FPackage;
    QString FRoot;
};

void TestPackage::initTestCase() {
    QVERIFY(FTemp.isValid());
    const ProcessResult architecture =
        RunProgram(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
    // The architecture is part of the file name cpack writes, for example
    // pelliwick_<version>_amd64.deb.
    QVERIFY(architecture.finished && architecture.exitCode == 0);
    const QString output = FTemp.filePath(QStringLiteral("package"));
    const ProcessResult cpack = RunProgram(
        QStringLiteral(CPACK_COMMAND),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         QStringLiteral(PELLIWICK_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), output});
    QVERIFY2(cpack.finished && cpack.exitCode == 0, qPrintable(cpack.out + cpack.err));
    // trimmed drops the newline dpkg prints after the architecture.
    FPackage = output + QStringLiteral("/pelliwick_" PELLIWICK_VERSION "_") +
               architecture.out.trimmed() + QStringLiteral(".deb");
    // On a mismatch, cpack's output shows which file it actually wrote.
    QVERIFY2(QFile::exists(FPackage), qPrintable(cpack.out));

    FRoot = FTemp.filePath(QStringLiteral("root"));
    // -x only extracts the files; nothing is installed on the machine and no package scripts run.
    const ProcessResult unpack =
        RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), FPackage, FRoot});
    QVERIFY2(unpack.finished && unpack.exitCode == 0, qPrintable(unpack.err));
}

void TestPackage::holdsTheInstalledFilesUnderUsr() {
    const ProcessResult contents =
        RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), FPackage});
    QVERIFY(contents.finished && contents.exitCode == 0);
    QStringList files;
    // Each listing line ends with the path as ./usr/…; directory lines start with d in their
    // permission column and are skipped, and section keeps what follows ./usr/.
    for (const QString& line : contents.out.split(u'\n', Qt::SkipEmptyParts))
        if (!line.startsWith(u'd'))
            files << line.section(QStringLiteral(" ./usr/"), 1);
    files.sort();
    QCOMPARE(files, ExpectedInstalledFiles());
    // The unpacked tree is checked too, so the listing and what extraction really writes must
    // agree.
    QCOMPARE(FilesUnder(FRoot + QStringLiteral("/usr")), ExpectedInstalledFiles());
}

void TestPackage::dependsOnWhatTheExecutablesLoad() {
    // The field is matched by substring, so a listed name also passes when it is only part of a
    // longer package name.
    const ProcessResult depends =
        RunProgram(QStringLiteral("dpkg-deb"),
                   {QStringLiteral("--field"), FPackage, QStringLiteral("Depends")});
    QVERIFY(depends.finished && depends.exitCode == 0);
    // Found by dpkg-shlibdeps in the executables, and the platform plugins named by hand.
    for (const QString& package : {QStringLiteral("libqt6core6"), QStringLiteral("libqt6widgets6"),
                                   QStringLiteral("libc6"), QStringLiteral("qt6-qpa-plugins")})
        QVERIFY2(depends.out.contains(package), qPrintable(depends.out));
}

void TestPackage::unpackedExecutablesStart_data() {
    AddProgramRows();
}

void TestPackage::unpackedExecutablesStart() {
    QFETCH(QString, program);
    // Runs the executables from the unpacked tree rather than from the build.
    const QString problem = VersionAnswerProblem(FRoot + QStringLiteral("/usr/bin"), program);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestPackage::serviceRunsThePackagedBackup() {
    QFile service(FRoot + QStringLiteral("/usr/lib/systemd/user/pelliwick-backup.service"));
    QVERIFY(service.open(QIODevice::ReadOnly));
    // Unlike in the install test, the path is the fixed /usr/bin one, whatever folder the package
    // was unpacked into.
    QVERIFY(
        QString::fromUtf8(service.readAll())
            .split(u'\n')
            .contains(QStringLiteral("ExecStart=\"/usr/bin/pelliwick-backup\" --saved --if-due")));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "TestPackage.moc"
