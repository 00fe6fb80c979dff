/*
 * Exercises the application-data helpers against a real file system: autostart desktop entries,
 * version texts, restart and self-delete through a recording process launcher, taskbar hiding,
 * process priority, and folder and uninstaller values in the registry store. Each test starts from
 * init, which points XDG_CONFIG_HOME at a fresh temporary folder and sets the application name,
 * and cleanup undoes both, so no test sees another's files. Two local parsers, DesktopValue and
 * ExecArguments, read the written entries back the way a desktop would, so the tests check what a
 * launcher would run, not only the raw text.
 */
#include "RecordingProcessLauncher.h"
#include "Registry.h"
#include "TAppData.h"
#include "TRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cerrno>
#include <memory>
#include <optional>

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The value of Key in a desktop entry, with the string escapes undone.
ino_t InodeOf(const QString& path) {
    struct stat info {};
    // Returns the inode number, or 0 when stat fails; callers check for 0 before comparing, so a
    // missing file cannot pass as unchanged.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Only the first line of the whole text that begins exactly with Key and '=' counts, so "Exec =
// old" or "Exec[de]=x" never match Exec; nullopt when no line matches.
std::optional<QString> DesktopValue(const QString& entry, const QString& key) {
    for (const QString& line : entry.split(u'\n')) {
        if (!line.startsWith(key + u'='))
            continue;
        const QString raw = line.mid(key.size() + 1);
        QString value;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // A lone backslash at the end is kept as it is; any other escaped character loses its
            // backslash, so a\sb gives "a b" and a doubled backslash gives one.
            if (raw[i] != u'\\' || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            const QChar next = raw[++i];
            value += next == u's'   ? QChar(u' ')
                     : next == u'n' ? QChar(u'\n')
                     : next == u't' ? QChar(u'\t')
                     : next == u'r' ? QChar(u'\r')
                                    : next;
        }
        return value;
    }
    return std::nullopt;
}

// The arguments of an Exec value as a launcher gets them: split at blanks outside quotes;
// inside quotes a backslash keeps the next character literally; "%%" gives a percent sign.
// Any other character that means something to a launcher is refused, so sloppy quoting fails.
std::optional<QStringList> ExecArguments(const QString& exec) {
    QStringList arguments;
    QString current;
    // inArgument records that an argument has begun even when it is still empty, so a pair of
    // quotes gives an empty argument while a run of blanks gives none; "a b" c gives the two
    // arguments a b and c.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u'%') {
            // A percent sign not followed by a second one is refused; only the doubled form
            // passes.
            if (i + 1 == exec.size() || exec[i + 1] != u'%')
                return std::nullopt;
            current += u'%';
            ++i;
            inArgument = true;
        } else if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\') {
                // A backslash at the very end leaves nothing to escape and is refused.
                if (i + 1 == exec.size())
                    return std::nullopt;
                current += exec[++i];
            } else if (c == u'`' || c == u'$') {
                return std::nullopt;
            } else {
                current += c;
            }
        } else if (c == u' ') {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else if (c == u'"') {
            quoted = true;
            inArgument = true;
        } else if (QStringLiteral("\t\n'\\><~|&;$*?#()`").contains(c)) {
            return std::nullopt;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // An unclosed quote is refused.
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    return arguments;
}

} // namespace

class TestAppDataIntegration : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void autostartEntryCarriesThePath_data();
    void autostartEntryCarriesThePath();
    void autostartFailsQuietlyWhenTheFolderCannotBeWritten();
    void autostartKeepsWhatOthersWrote_data();
    void autostartKeepsWhatOthersWrote();
    void runSelfAtStartUpNamesThisExecutable();
    void versionTexts_data();
    void versionTexts();
    void compiledVersion();
    void restartStartsTheExecutableThenQuits_data();
    void restartStartsTheExecutableThenQuits();
    void selfDeleteHandsOverPathsAsArguments_data();
    void selfDeleteHandsOverPathsAsArguments();
    void hideFromTaskbarMakesToolWindows();
    void setMaxPriorityNeverGoesRealTime();
    void folderValuesReadBack();
    void readingAnUnknownAppCreatesNothing();
    void registerUninstallerWritesItsValues();

private:
    QString EntryText(const QString& name) const;

    // Owns the per-test temporary folder; the next init replaces it and so deletes the previous
    // one.
    std::unique_ptr<QTemporaryDir> FConfig;
    // The folder's path with a trailing slash, so file and folder names can be appended directly.
    QString FConfigPath;
};

void TestAppDataIntegration::init() {
    // The autostart folder and the app-data folder are expected under XDG_CONFIG_HOME, so every
    // file these tests write lands in this folder.
    FConfig = std::make_unique<QTemporaryDir>();
    QVERIFY(FConfig->isValid());
    FConfigPath = FConfig->path() + u'/';
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FConfig->path()));
    // The application name feeds the app-data folder and the registry keys that
    // folderValuesReadBack and registerUninstallerWritesItsValues look up.
    TAppData::AppName = QStringLiteral("Pelliwick");
}

void TestAppDataIntegration::cleanup() {
    qunsetenv("XDG_CONFIG_HOME");
    TAppData::AppName.clear();
}

QString TestAppDataIntegration::EntryText(const QString& name) const {
    QFile entry(FConfigPath + QStringLiteral("autostart/") + name + QStringLiteral(".desktop"));
    // Empty when the entry is missing or unreadable, which runSelfAtStartUpNamesThisExecutable
    // uses to check that an entry was removed.
    return entry.open(QIODevice::ReadOnly) ? QString::fromUtf8(entry.readAll()) : QString();
}

void TestAppDataIntegration::autostartEntryCarriesThePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    // rawExec is the Exec line exactly as written: the path in double quotes with quote, dollar,
    // backslash and backtick escaped and percent doubled, then every backslash doubled again by
    // the desktop string escaping.
    QTest::addColumn<QString>("rawExec");
    QTest::newRow("plain") << QStringLiteral("/opt/Tools/Backup.exe") << QStringLiteral("Backup")
                           << QStringLiteral(R"("/opt/Tools/Backup.exe")");
    // For "$HOME\x" the quoting gives \"\$HOME\\x\" and the string escaping turns each of those
    // backslashes into two.
    QTest::newRow("blank quote dollar backslash")
        << QStringLiteral(R"(/home/u/my "$HOME\x" dir/pelliwick)") << QStringLiteral("pelliwick")
        << QStringLiteral(R"("/home/u/my \\"\\$HOME\\\\x\\" dir/pelliwick")");
    // The tab is written as the string escape backslash-t; DesktopValue turns it back into a tab
    // before ExecArguments reads it.
    QTest::newRow("backtick percent tab")
        << QStringLiteral("/tmp/`id`/100%/a\tb/run.sh") << QStringLiteral("run")
        << QStringLiteral(R"("/tmp/\\`id\\`/100%%/a\tb/run.sh")");
    // The entry name keeps the leading blank and drops only the last suffix, so " Tool.v2.bin"
    // gives " Tool.v2".
    QTest::newRow("leading blank in name")
        << QStringLiteral("/opt/ Tool.v2.bin") << QStringLiteral(" Tool.v2")
        << QStringLiteral(R"("/opt/ Tool.v2.bin")");
}

void TestAppDataIntegration::autostartEntryCarriesThePath() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, rawExec);
    QVERIFY(TAppData::RunFileAtWinStartUp(path, true));
    const QString entry = EntryText(name);
    QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    QCOMPARE(DesktopValue(entry, QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(DesktopValue(entry, QStringLiteral("Name")), name);
    QCOMPARE(DesktopValue(entry, QStringLiteral("X-GNOME-Autostart-enabled")),
             QStringLiteral("true"));
    // Checks the escaping character for character; the parse below then requires exactly one
    // argument equal to the path, so a quoting slip fails either way.
    QVERIFY(entry.contains(QStringLiteral("\nExec=") + rawExec + u'\n'));
    const std::optional<QString> exec = DesktopValue(entry, QStringLiteral("Exec"));
    QVERIFY(exec);
    QCOMPARE(ExecArguments(*exec), QStringList{path});

    // Disabling deletes the entry and leaves the autostart folder empty; the repeated call expects
    // removing an absent entry to count as success.
    QVERIFY(TAppData::RunFileAtWinStartUp(path, false));
    QVERIFY(QDir(FConfigPath + QStringLiteral("autostart")).isEmpty());
    QVERIFY(TAppData::RunFileAtWinStartUp(path, false));
}

void TestAppDataIntegration::autostartFailsQuietlyWhenTheFolderCannotBeWritten() {
    // A file where the folder should be: permissions would not stop a test run as root.
    QFile blocker(FConfigPath + QStringLiteral("autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = QStringLiteral("/opt/Tools/Backup.exe");
    // Enabling must report failure when the folder cannot be made; disabling still reports success
    // since there is no entry to remove, and the blocking file is left in place.
    QVERIFY(!TAppData::RunFileAtWinStartUp(path, true));
    QVERIFY(TAppData::RunFileAtWinStartUp(path, false));
    QVERIFY(QFileInfo(blocker.fileName()).isFile());
}

void TestAppDataIntegration::autostartKeepsWhatOthersWrote_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // before is an entry already on disk and after the exact bytes expected once the path is
    // enabled: the Exec line of [Desktop Entry] takes the new path, Type and Name are added after
    // the group header when missing, and every other line keeps its place.
    const QByteArray exec = R"(Exec="/opt/Tools/Backup.exe")";
    // The user's enabled=false and Hidden=true survive; only the old path changes.
    QTest::newRow("user turned it off")
        << QByteArray("[Desktop Entry]\nType=Application\nName=Backup\nExec=\"/old/Backup.exe\"\n"
                      "X-GNOME-Autostart-enabled=false\nHidden=true\n")
        << "[Desktop Entry]\nType=Application\nName=Backup\n" + exec +
               "\nX-GNOME-Autostart-enabled=false\nHidden=true\n";
    // "Exec = old", with blanks around the equals sign, still counts as the Exec key and is
    // replaced where it stood; no enabled flag is added to an existing group, and Exec=kill in the
    // action group is untouched.
    QTest::newRow("comments, translations and other groups")
        << QByteArray("# mine\n[Desktop Entry]\nComment[de]=Sicherung\nExec = old\n\n"
                      "[Desktop Action Stop]\nExec=kill\nName=Stop\n")
        << "# mine\n[Desktop Entry]\nType=Application\nName=Backup\nComment[de]=Sicherung\n" +
               exec + "\n\n[Desktop Action Stop]\nExec=kill\nName=Stop\n";
    // Without a [Desktop Entry] group a complete, enabled one is put first, followed by a blank
    // line and the existing group.
    QTest::newRow("no entry group") << QByteArray("[Other]\nX=1\n")
                                    << "[Desktop Entry]\nType=Application\nName=Backup\n" + exec +
                                           "\nX-GNOME-Autostart-enabled=true\n\n[Other]\nX=1\n";
}

// The desktop records a user's opt-out inside the entry; an update at start-up must keep it, and
// keep every line it does not own.
void TestAppDataIntegration::autostartKeepsWhatOthersWrote() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QString path = QStringLiteral("/opt/Tools/Backup.exe");
    const QString entry = FConfigPath + QStringLiteral("autostart/Backup.desktop");
    QVERIFY(QDir().mkpath(FConfigPath + QStringLiteral("autostart")));
    {
        QFile file(entry);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    QVERIFY(TAppData::RunFileAtWinStartUp(path, true));
    QCOMPARE(EntryText(QStringLiteral("Backup")).toUtf8(), after);

    // Up to date: not written again, so the file stays the same file.
    const ino_t inode = InodeOf(entry);
    // stat must succeed here, or both inode reads would be 0 and the comparison could not fail.
    QVERIFY(inode != 0);
    QVERIFY(TAppData::RunFileAtWinStartUp(path, true));
    QCOMPARE(InodeOf(entry), inode);
    QCOMPARE(EntryText(QStringLiteral("Backup")).toUtf8(), after);
}

void TestAppDataIntegration::runSelfAtStartUpNamesThisExecutable() {
    QVERIFY(TAppData::RunSelfAtWinStartUp(true));
    // The entry is named after this test executable's base name, and its Exec runs the executable
    // by its full path.
    const QString entry = EntryText(QStringLiteral("TestAppDataIntegration"));
    const std::optional<QString> exec = DesktopValue(entry, QStringLiteral("Exec"));
    QVERIFY(exec);
    QCOMPARE(ExecArguments(*exec), QStringList{QCoreApplication::applicationFilePath()});
    QVERIFY(TAppData::RunSelfAtWinStartUp(false));
    QVERIFY(EntryText(QStringLiteral("TestAppDataIntegration")).isEmpty());
}

void TestAppDataIntegration::versionTexts_data() {
    QTest::addColumn<QString>("compiled");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("withBuild");
    QTest::addColumn<QString>("withoutBuild");
    QTest::addColumn<QString>("vText");
    // Missing parts are filled with zeros for the four-part text; without the build only the first
    // three numbers show, and the V form puts a blank and a v in front.
    QTest::newRow("four parts") << "1.2.3.4" << 1 << 2 << "1.2.3.4"
                                << "1.2.3"
                                << " v1.2.3";
    QTest::newRow("project version") << "0.1.0" << 0 << 1 << "0.1.0.0"
                                     << "0.1.0"
                                     << " v0.1.0";
    QTest::newRow("major only") << "7" << 7 << 0 << "7.0.0.0"
                                << "7.0.0"
                                << " v7.0.0";
    // 65535 is the largest accepted part; one more, as in "65536.0" below, is refused.
    QTest::newRow("largest words")
        << "65535.65535.65535.65535" << 65535 << 65535 << "65535.65535.65535.65535"
        << "65535.65535.65535"
        << " v65535.65535.65535";
    // Each text is refused as a whole: empty, non-digit, out of range, five parts, an empty part,
    // a sign or a blank before the digits. The expected texts are then "0" and " v0", not 0.0.0.
    const char* noRecord[] = {"", "1.2.x", "65536.0", "1.2.3.4.5", "1..2", "+1.2", " 1.2"};
    for (const char* text : noRecord)
        QTest::addRow("no record '%s'", text) << text << 0 << 0 << "0"
                                              << "0"
                                              << " v0";
}

void TestAppDataIntegration::versionTexts() {
    QFETCH(QString, compiled);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, withBuild);
    QFETCH(QString, withoutBuild);
    QFETCH(QString, vText);
    QCOMPARE(int(TAppData::GetVersionInfoMajor(compiled)), major);
    QCOMPARE(int(TAppData::GetVersionInfoMinor(compiled)), minor);
    QCOMPARE(TAppData::GetVersionInfo(true, compiled), withBuild);
    QCOMPARE(TAppData::GetVersionInfo(false, compiled), withoutBuild);
    QCOMPARE(TAppData::GetVersionInfoV(compiled), vText);
}

void TestAppDataIntegration::compiledVersion() {
    // The build compiles in the CMake project version.
    QCOMPARE(TAppData::GetVersionInfo(), QStringLiteral("0.1.0"));
    QCOMPARE(TAppData::GetVersionInfo(true), QStringLiteral("0.1.0.0"));
    QCOMPARE(TAppData::GetVersionInfoV(), QStringLiteral(" v0.1.0"));
    // Without a text the version compiled into the build is read; "0.1.0" gives minor 1.
    QCOMPARE(int(TAppData::GetVersionInfoMinor()), 1);
}

void TestAppDataIntegration::restartStartsTheExecutableThenQuits_data() {
    QTest::addColumn<bool>("starts");
    QTest::newRow("started") << true;
    QTest::newRow("not started") << false;
}

void TestAppDataIntegration::restartStartsTheExecutableThenQuits() {
    QFETCH(bool, starts);
    // The launcher records each start and quit request as a call; its argument decides what a
    // start reports.
    RecordingProcessLauncher launcher(starts);
    // Restart returns the start result, and Quit is expected in both rows, so the application
    // quits even when the new copy did not start.
    QCOMPARE(TAppData::Restart(), starts);
    QCOMPARE(launcher.calls().size(), 2);
    QCOMPARE(launcher.calls()[0].kind, RecordingProcessLauncher::Kind::Start);
    QCOMPARE(launcher.calls()[0].program, QCoreApplication::applicationFilePath());
    QCOMPARE(launcher.calls()[0].arguments, QStringList());
    QCOMPARE(launcher.calls()[1].kind, RecordingProcessLauncher::Kind::Quit);
}

void TestAppDataIntegration::selfDeleteHandsOverPathsAsArguments_data() {
    QTest::addColumn<bool>("starts");
    QTest::newRow("started") << true;
    QTest::newRow("not started") << false;
}

void TestAppDataIntegration::selfDeleteHandsOverPathsAsArguments() {
    QFETCH(bool, starts);
    // The launcher's argument decides what the start of the shell reports, and SelfDelete returns
    // that result.
    RecordingProcessLauncher launcher(starts);
    QCOMPARE(TAppData::SelfDelete(), starts);
    QCOMPARE(launcher.calls().size(), 2);
    const RecordingProcessLauncher::Call& start = launcher.calls()[0];
    QCOMPARE(start.kind, RecordingProcessLauncher::Kind::Start);
    QCOMPARE(start.program, QStringLiteral("/bin/sh"));
    const QString exe = QCoreApplication::applicationFilePath();
    // With sh -c the argument after the script becomes $0 (here "sh"), the pid $1 and the
    // executable path $2.
    QCOMPARE(start.arguments.size(), 5);
    QCOMPARE(start.arguments[0], QStringLiteral("-c"));
    QCOMPARE(start.arguments[2], QStringLiteral("sh"));
    QCOMPARE(start.arguments[3], QString::number(QCoreApplication::applicationPid()));
    QCOMPARE(start.arguments[4], exe);
    const QString script = start.arguments[1];
    // The path is never pasted into the script text, so blanks or quotes in it need no escaping.
    QVERIFY(!script.contains(exe));
    QVERIFY(script.contains(QStringLiteral("kill -0 \"$1\"")));
    QVERIFY(script.contains(QStringLiteral("rm -f -- \"$2\"")));
    // The wait loop on kill -0 must end before the removal, so the file is deleted only once this
    // process is gone.
    QVERIFY(script.indexOf(QStringLiteral("done")) < script.indexOf(QStringLiteral("rm ")));
    QCOMPARE(launcher.calls()[1].kind, RecordingProcessLauncher::Kind::Quit);
}

void TestAppDataIntegration::hideFromTaskbarMakesToolWindows() {
    QWidget shown;
    shown.show();
    QWidget hidden;
    QWidget dialog(&shown, Qt::Dialog);
    dialog.show();
    // Plain top-level widgets become tool windows whether shown or hidden and keep their
    // visibility; a dialog keeps its own window type.
    TAppData::HideFromTaskbar();
    QCOMPARE(shown.windowType(), Qt::Tool);
    QVERIFY(shown.isVisible());
    QCOMPARE(hidden.windowType(), Qt::Tool);
    QVERIFY(hidden.isHidden());
    QCOMPARE(dialog.windowType(), Qt::Dialog);
}

void TestAppDataIntegration::setMaxPriorityNeverGoesRealTime() {
    // errno is cleared because getpriority can return -1 as a real value, so only errno tells a
    // failure apart.
    errno = 0;
    const int before = getpriority(PRIO_PROCESS, 0);
    QCOMPARE(errno, 0);
    const bool raised = TAppData::SetMaxPriority();
    const int after = getpriority(PRIO_PROCESS, 0);
    // The scheduling policy must stay the normal one: raising priority may only lower the nice
    // value. -20 is the lowest nice value, so a process already there counts as raised without
    // change.
    QCOMPARE(sched_getscheduler(0), SCHED_OTHER);
    if (raised)
        QVERIFY(after < before || after == -20);
    else
        QCOMPARE(after, before);
}

void TestAppDataIntegration::folderValuesReadBack() {
    QVERIFY(TAppData::WriteAppDataFolder());
    QVERIFY(TAppData::WriteInstalationFolder());
    // The app-data folder is the application name under XDG_CONFIG_HOME, with a trailing slash;
    // the raw reads below pin the key path and value names.
    QCOMPARE(TAppData::ReadAppDataFolder(QStringLiteral("Pelliwick")),
             FConfigPath + QStringLiteral("Pelliwick/"));
    QCOMPARE(TAppData::ReadInstalationFolder(QStringLiteral("Pelliwick")), TAppData::CurFolder());
    const QString key = QStringLiteral("Software\\OvaloDesign\\Pelliwick");
    QCOMPARE(
        RegReadString(TRootKey::HKEY_CURRENT_USER, key, QStringLiteral("App data path"), QString()),
        TAppData::AppDataFolder());
    QCOMPARE(
        RegReadString(TRootKey::HKEY_CURRENT_USER, key, QStringLiteral("Install path"), QString()),
        TAppData::CurFolder());
}

void TestAppDataIntegration::readingAnUnknownAppCreatesNothing() {
    QVERIFY(TAppData::WriteAppDataFolder());
    QFile store(TRegistry::StoreFile());
    QVERIFY(store.open(QIODevice::ReadOnly));
    // The store file's bytes are compared before and after, so any key created for the unknown
    // name, even an empty one, would show.
    const QByteArray before = store.readAll();
    store.close();
    QCOMPARE(TAppData::ReadAppDataFolder(QStringLiteral("Never")), QString());
    QCOMPARE(TAppData::ReadInstalationFolder(QStringLiteral("Never")), QString());
    QVERIFY(!TRegistry().KeyExists(QStringLiteral("Software\\OvaloDesign\\Never")));
    QVERIFY(store.open(QIODevice::ReadOnly));
    QCOMPARE(store.readAll(), before);
}

void TestAppDataIntegration::registerUninstallerWritesItsValues() {
    // Besides the uninstall entry the folder values are expected to be readable afterwards, as if
    // both folders had been written.
    TAppData::RegisterUninstaller();
    const QString uninstall =
        QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pelliwick");
    const TRootKey root = TRootKey::HKEY_CURRENT_USER;
    QCOMPARE(RegReadString(root, uninstall, QStringLiteral("DisplayName"), QString()),
             QStringLiteral("Pelliwick"));
    QCOMPARE(RegReadString(root, uninstall, QStringLiteral("UninstallString"), QString()),
             TAppData::SysDir() + QStringLiteral("Uninstall.exe"));
    QCOMPARE(TAppData::ReadAppDataFolder(QStringLiteral("Pelliwick")), TAppData::AppDataFolder());
    QCOMPARE(TAppData::ReadInstalationFolder(QStringLiteral("Pelliwick")), TAppData::CurFolder());
}

// QTEST_MAIN builds a QApplication here because the widgets module is used, which
// hideFromTaskbarMakesToolWindows needs.
QTEST_MAIN(TestAppDataIntegration)
#include "TestAppDataIntegration.moc"
