/*
 * Runs `cmake --install` once, in initTestCase, into a fresh temporary prefix. Every other slot
 * then inspects that prefix through Installed and ReadInstalled, which turn a path relative to
 * FPrefix into a full path. The file list, the program rows and the `--version` check come from
 * InstallChecks.h, so the package test judges its contents against the same list. Every slot
 * relies on initTestCase having succeeded. A failed QVERIFY there stops the test case before any
 * check runs.
 */
#include "InstallChecks.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

// Installs the build into a temporary prefix, as `cmake --install` does for a user, and checks
// what lands there: the exact files, the desktop entry and metainfo against their validators, one
// application id everywhere, the icons' sizes, the systemd units and the installed executables.
class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void holdsExactlyTheExpectedFiles();
    void validatorsAcceptDesktopEntryAndMetainfo_data();
    void validatorsAcceptDesktopEntryAndMetainfo();
    void oneApplicationIdEverywhere();
    void iconsHaveTheirSizes();
    void serviceRunsTheInstalledBackupWhenDue();
    void installedExecutablesStartWithoutDisplay_data();
    void installedExecutablesStartWithoutDisplay();

private:
    QString Installed(const QString& Relative) const { return FPrefix + u'/' + Relative; }
    // Gives an empty string when the file cannot be opened, so a missing file fails in the
    // caller's comparisons rather than here.
    QString ReadInstalled(const QString& Relative) const;

    // Holds the prefix; the prefix and everything installed into it go away with the test object.
    QTemporaryDir FTemp;
    QString FPrefix;
    // The id the build compiles in; every installed name and every reference inside the files is
    // checked against it.
    QString FId = QStringLiteral(PELLIWICK_APP_ID);
};

QString TestInstall::ReadInstalled(const QString& Relative) const {
    QFile file(Installed(Relative));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestInstall::initTestCase() {
    QVERIFY(FTemp.isValid());
    // A subfolder that does not exist yet: the install creates it, so nothing but installed files
    // is there for holdsExactlyTheExpectedFiles to find.
    FPrefix = FTemp.filePath(QStringLiteral("prefix"));
    const ProcessResult install =
        RunProgram(QStringLiteral(CMAKE_COMMAND),
                   {QStringLiteral("--install"), QStringLiteral(PELLIWICK_BUILD_DIR),
                    QStringLiteral("--prefix"), FPrefix});
    // Output and errors form the failure message, so a failed install shows why.
    QVERIFY2(install.finished && install.exitCode == 0, qPrintable(install.out + install.err));
}

void TestInstall::holdsExactlyTheExpectedFiles() {
    // Both lists are sorted, so any extra, missing or renamed file fails, including hidden files
    // and links, which FilesUnder also lists.
    QCOMPARE(FilesUnder(FPrefix), ExpectedInstalledFiles());
    // Being present is not enough: both programs must carry the executable permission.
    for (const QString& program :
         {QStringLiteral("bin/pelliwick"), QStringLiteral("bin/pelliwick-backup")})
        QVERIFY2(QFileInfo(Installed(program)).isExecutable(), qPrintable(program));
}

void TestInstall::validatorsAcceptDesktopEntryAndMetainfo_data() {
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    // desktop-file-validate takes the file alone; appstreamcli needs its validate subcommand, and
    // --no-net keeps it from checking anything over the network.
    QTest::newRow("desktop entry")
        << "desktop-file-validate" << QStringList()
        << QStringLiteral("share/applications/") + FId + QStringLiteral(".desktop");
    QTest::newRow("metainfo") << "appstreamcli"
                              << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net")}
                              << QStringLiteral("share/metainfo/") + FId +
                                     QStringLiteral(".metainfo.xml");
}

void TestInstall::validatorsAcceptDesktopEntryAndMetainfo() {
    QFETCH(QString, validator);
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    // Searches PATH; an empty result means the tool is absent, which fails the row instead of
    // skipping it.
    const QString program = QStandardPaths::findExecutable(validator);
    QVERIFY2(!program.isEmpty(),
             qPrintable(validator + QStringLiteral(" is missing: ./test.sh installs it")));
    // The installed file's full path becomes the last argument.
    const ProcessResult result = RunProgram(program, arguments << Installed(file));
    QVERIFY2(result.finished && result.exitCode == 0, qPrintable(result.out + result.err));
    // desktop-file-validate exits 0 on warnings; they are faults here too.
    QVERIFY2(!result.out.contains(QStringLiteral("warning")) &&
                 !result.err.contains(QStringLiteral("warning")),
             qPrintable(result.out + result.err));
}

void TestInstall::oneApplicationIdEverywhere() {
    const QString desktop =
        ReadInstalled(QStringLiteral("share/applications/") + FId + QStringLiteral(".desktop"));
    // Each line must match a whole line of the file, so a trailing space, a path before pelliwick
    // or arguments after it would not match.
    for (const QString& line :
         {QStringLiteral("Icon=") + FId, QStringLiteral("StartupWMClass=") + FId,
          QStringLiteral("Exec=pelliwick")})
        QVERIFY2(desktop.split(u'\n').contains(line), qPrintable(line));

    QXmlStreamReader metainfo(
        ReadInstalled(QStringLiteral("share/metainfo/") + FId + QStringLiteral(".metainfo.xml")));
    QString componentId;
    QString launchable;
    while (!metainfo.atEnd()) {
        if (metainfo.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Only the first id element counts and later ones are ignored, while a later launchable
        // overwrites an earlier one.
        if (metainfo.name() == u"id" && componentId.isEmpty())
            componentId = metainfo.readElementText();
        else if (metainfo.name() == u"launchable")
            launchable = metainfo.readElementText();
    }
    // Checked after the loop, because a malformed document also ends it at atEnd, with hasError
    // set.
    QVERIFY2(!metainfo.hasError(), qPrintable(metainfo.errorString()));
    QCOMPARE(componentId, FId);
    QCOMPARE(launchable, FId + QStringLiteral(".desktop"));
}

void TestInstall::iconsHaveTheirSizes() {
    for (const int size : IconSizes) {
        const QImage icon(Installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) +
                                    FId + QStringLiteral(".png")));
        // A missing or unreadable file loads as a null image of size 0x0 and fails here; the 48
        // row, for example, needs exactly 48x48.
        QCOMPARE(icon.size(), QSize(size, size));
        QVERIFY(icon.hasAlphaChannel());
    }
    QXmlStreamReader svg(ReadInstalled(QStringLiteral("share/icons/hicolor/scalable/apps/") + FId +
                                       QStringLiteral(".svg")));
    // Only the root element is read: it must be svg, which rejects an empty or non-XML file.
    QVERIFY(svg.readNextStartElement());
    QCOMPARE(svg.name(), u"svg");
}

void TestInstall::serviceRunsTheInstalledBackupWhenDue() {
    const QStringList service =
        ReadInstalled(QStringLiteral("lib/systemd/user/pelliwick-backup.service")).split(u'\n');
    // The expected path is the absolute one inside this temporary prefix, so the test passes only
    // when the unit names the prefix it was installed into.
    const QString execStart = QStringLiteral("ExecStart=\"") +
                              Installed(QStringLiteral("bin/pelliwick-backup")) +
                              QStringLiteral("\" --saved --if-due");
    QVERIFY2(service.contains(execStart), qPrintable(service.join(u'\n')));
    QVERIFY(service.contains(QStringLiteral("Type=oneshot")));

    // The timer must fire hourly, catch up after a missed run (Persistent), and be hooked into
    // timers.target when enabled.
    const QStringList timer =
        ReadInstalled(QStringLiteral("lib/systemd/user/pelliwick-backup.timer")).split(u'\n');
    QVERIFY(timer.contains(QStringLiteral("OnCalendar=hourly")));
    QVERIFY(timer.contains(QStringLiteral("Persistent=true")));
    QVERIFY(timer.contains(QStringLiteral("WantedBy=timers.target")));
}

void TestInstall::installedExecutablesStartWithoutDisplay_data() {
    AddProgramRows();
}

void TestInstall::installedExecutablesStartWithoutDisplay() {
    QFETCH(QString, program);
    // Runs the copy in the installed bin folder, not the one in the build tree.
    const QString problem = VersionAnswerProblem(Installed(QStringLiteral("bin")), program);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "TestInstall.moc"
