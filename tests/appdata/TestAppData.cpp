/*
 * Tests TAppData, the object that names the application, finds its settings folders, owns the RAM
 * log and prompts for files. Before each test, init makes a new temporary folder, points
 * XDG_CONFIG_HOME at it and clears the static AppName, so every TAppData built here starts from an
 * empty config folder and a blank name. Each test builds its own TAppData on the stack. It lets
 * that object go before the next test runs, because only one may exist at a time. The tests check
 * paths, refused names, first-run detection, log forwarding, the last used folder and the
 * initializing flag.
 */
#include "EAssertionFailed.h"
#include "Folders.h"
#include "RecordingDialogPresenter.h"
#include "RecordingMessageBoxPresenter.h"
#include "TAppData.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

class TestAppData : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void filesLiveInTheConfigFolder();
    void refusedNames_data();
    void refusedNames();
    void secondInstanceRaises();
    void runningFirstTimeFollowsTheIniFile();
    void firstLogLineNamesTheVersion();
    void facadeForwardsToTheLog_data();
    void facadeForwardsToTheLog();
    void showLogOnErrorReachesTheLog();
    void lastUsedFolderFollowsPrompts();
    void raiseIfStillInitializing();

private:
    // Replaced in init, which deletes the previous test's folder; cleanup only unsets the
    // variable.
    std::unique_ptr<QTemporaryDir> FConfig;
    // Ends in a slash, so it can be joined directly to the folder names the expected paths use.
    QString FConfigPath;
};

void TestAppData::init() {
    FConfig = std::make_unique<QTemporaryDir>();
    QVERIFY(FConfig->isValid());
    FConfigPath = FConfig->path() + u'/';
    // AppDataFolder is expected to live under this variable's folder, so each test gets its own
    // settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FConfig->path()));
    // AppName is static and refusedNames assigns it directly, so a name left by one test would
    // reach the next.
    TAppData::AppName.clear();
}

void TestAppData::cleanup() {
    qunsetenv("XDG_CONFIG_HOME");
}

void TestAppData::filesLiveInTheConfigFolder() {
    TAppData app(QStringLiteral("Pelliwick"));
    QCOMPARE(TAppData::AppDataFolder(), FConfigPath + QStringLiteral("Pelliwick/"));
    QVERIFY(QFileInfo(TAppData::AppDataFolder()).isDir());
    QCOMPARE(TAppData::IniFile(), FConfigPath + QStringLiteral("Pelliwick/Pelliwick.ini"));
    QCOMPARE(TAppData::GlobalSettingsFile(),
             FConfigPath + QStringLiteral("Pelliwick/AppSettings.Ini"));
    QCOMPARE(app.SingleInstClassName(), QStringLiteral("Pelliwick"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Pelliwick"));
    // Not pinned: a display name of its own would be appended to every window title.
    QCoreApplication::setApplicationName(QStringLiteral("Renamed"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Renamed"));
    QCoreApplication::setApplicationName(QStringLiteral("Pelliwick"));
    // The global AppData points at the object just built.
    QCOMPARE(AppData, &app);
    QVERIFY(TAppData::CurFolder().endsWith(u'/'));
    QCOMPARE(TAppData::SysDir(), TAppData::CurFolder() + QStringLiteral("system/"));
    // The expected short name is the test executable's name, not the name passed to the
    // constructor.
    QCOMPARE(TAppData::AppShortName(), QStringLiteral("TestAppData"));
}

// Each row gives a name, the message the constructor throws and the message the folder lookup
// throws. An empty constructor message means the constructor accepts the name: a slash passes
// construction but fails the folder check. The two messages are worded differently.
void TestAppData::refusedNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("createMessage");
    QTest::addColumn<QString>("folderMessage");
    QTest::newRow("empty") << ""
                           << "AppName is empty!"
                           << "AppName is empty!";
    QTest::newRow("vertical bar") << "Pelli|wick"
                                  << "Invalid characters in AppNamePelli|wick"
                                  << "Invalid chars in AppName: Pelli|wick";
    QTest::newRow("slash passes create") << "Pelli/wick"
                                         << ""
                                         << "Invalid chars in AppName: Pelli/wick";
    QTest::newRow("control character") << "Pelli\twick"
                                       << "Invalid characters in AppNamePelli\twick"
                                       << "Invalid chars in AppName: Pelli\twick";
}

void TestAppData::refusedNames() {
    QFETCH(QString, name);
    QFETCH(QString, createMessage);
    QFETCH(QString, folderMessage);
    // The constructor part is skipped for rows where construction succeeds.
    if (!createMessage.isEmpty()) {
        try {
            TAppData app(name);
            QFAIL("the name was accepted");
        } catch (const EAssertionFailed& e) {
            QCOMPARE(e.message(), createMessage);
        }
    }
    // Assigning the static name directly skips the constructor, so the folder check runs for every
    // row.
    TAppData::AppName = name;
    try {
        TAppData::IniFile();
        QFAIL("the name was accepted");
    } catch (const EAssertionFailed& e) {
        QCOMPARE(e.message(), folderMessage);
    }
    // AppDataFolder refuses the same names; its message is not compared.
    QVERIFY_THROWS_EXCEPTION(EAssertionFailed, TAppData::AppDataFolder());
}

// A second TAppData throws while the first is alive, and the failed construction leaves AppData on
// the first.
void TestAppData::secondInstanceRaises() {
    TAppData first(QStringLiteral("Pelliwick"));
    try {
        TAppData second(QStringLiteral("Other"));
        QFAIL("a second instance was built");
    } catch (const Exception& e) {
        QCOMPARE(e.message(), QStringLiteral("Error! AppData aready constructed!"));
    }
    QCOMPARE(AppData, &first);
}

// First run is decided by Pelliwick.ini alone: an existing AppSettings.Ini still counts as a first
// run. The inner scope ends the first object before the second is built, since two cannot coexist.
void TestAppData::runningFirstTimeFollowsTheIniFile() {
    QVERIFY(QDir().mkpath(FConfigPath + QStringLiteral("Pelliwick")));
    QFile settings(FConfigPath + QStringLiteral("Pelliwick/AppSettings.Ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.close();
    {
        TAppData app(QStringLiteral("Pelliwick"));
        QVERIFY(app.RunningFirstTime());
    }
    QFile ini(FConfigPath + QStringLiteral("Pelliwick/Pelliwick.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.close();
    TAppData app(QStringLiteral("Pelliwick"));
    QVERIFY(!app.RunningFirstTime());
}

void TestAppData::firstLogLineNamesTheVersion() {
    TAppData app(QStringLiteral("Pelliwick"));
    // Construction logs exactly one Info line, a leading space, the name, " v" and the build
    // version.
    QCOMPARE(app.RamLog->Lines().Count(), 1);
    QCOMPARE(app.RamLog->Lines().Item(0).Msg,
             QStringLiteral(" Pelliwick v") + QStringLiteral(PELLIWICK_VERSION));
    QCOMPARE(app.RamLog->Lines().Item(0).Level, lvInfos);
}

// The operation column selects the switch branch; 6 falls to the default, LogBold, which logs at
// Info with Bold set.
void TestAppData::facadeForwardsToTheLog_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("bold");
    QTest::newRow("verb") << 0 << int(lvVerbose) << false;
    QTest::newRow("hint") << 1 << int(lvHints) << false;
    QTest::newRow("info") << 2 << int(lvInfos) << false;
    QTest::newRow("impo") << 3 << int(lvImportant) << false;
    QTest::newRow("warn") << 4 << int(lvWarnings) << false;
    QTest::newRow("error") << 5 << int(lvErrors) << false;
    QTest::newRow("bold") << 6 << int(lvInfos) << true;
}

void TestAppData::facadeForwardsToTheLog() {
    QFETCH(int, operation);
    QFETCH(int, level);
    QFETCH(bool, bold);
    TAppData app(QStringLiteral("Pelliwick"));
    const QString msg = QStringLiteral("message");
    switch (operation) {
    case 0:
        app.LogVerb(msg);
        break;
    case 1:
        app.LogHint(msg);
        break;
    case 2:
        app.LogInfo(msg);
        break;
    case 3:
        app.LogImpo(msg);
        break;
    case 4:
        app.LogWarn(msg);
        break;
    case 5:
        app.LogError(msg);
        break;
    default:
        app.LogBold(msg);
    }
    // Reads the last line because the version line was already logged at construction.
    const RLogLine& line = app.RamLog->Lines().Item(app.RamLog->Lines().Count() - 1);
    QCOMPARE(line.Msg, msg);
    QCOMPARE(int(line.Level), level);
    QCOMPARE(line.Bold, bold);
    app.LogClear();
    // LogClear empties the whole RAM log, including the version line.
    QCOMPARE(app.RamLog->Count(), 0);
}

// The setter is forwarded to RamLog, and the getter reads the same value back.
void TestAppData::showLogOnErrorReachesTheLog() {
    TAppData app(QStringLiteral("Pelliwick"));
    app.SetShowLogOnError(false);
    QVERIFY(!app.RamLog->ShowOnError());
    app.SetShowLogOnError(true);
    QVERIFY(app.ShowLogOnError());
    QVERIFY(app.RamLog->ShowOnError());
}

void TestAppData::lastUsedFolderFollowsPrompts() {
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(FConfig->path()));
    // The guard restores HOME even when a failed QCOMPARE returns early from the test.
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", oldHome); });
    TAppData app(QStringLiteral("Pelliwick"));
    // No Documents folder yet: the home folder, where a dialog can really start.
    QVERIFY(!QFileInfo::exists(DocumentsFolder()));
    // Without a Documents folder, LastUsedFolder falls back to the home folder, here FConfigPath
    // with its slash.
    QCOMPARE(app.LastUsedFolder(), FConfigPath);
    QVERIFY(QDir().mkpath(DocumentsFolder()));
    QCOMPARE(app.LastUsedFolder(), DocumentsFolder());

    // Answers each dialog with this path until setAnswer changes it, and records every request.
    RecordingDialogPresenter dialogs(QStringLiteral("/data/logs/run.log"));
    QString fileName;
    QVERIFY(app.PromptToLoadFile(fileName, QString(), QStringLiteral("Load")));
    QCOMPARE(fileName, QStringLiteral("/data/logs/run.log"));
    QCOMPARE(dialogs.requests().size(), 1);
    // The load dialog starts in the app data folder, not in LastUsedFolder, when the given name is
    // empty.
    QCOMPARE(dialogs.requests()[0].initialFolder, TAppData::AppDataFolder());
    QCOMPARE(dialogs.requests()[0].kind, RecordingDialogPresenter::Kind::Open);
    // A confirmed load sets LastUsedFolder to the chosen file's folder with a slash:
    // "/data/logs/run.log" gives "/data/logs/".
    QCOMPARE(app.LastUsedFolder(), QStringLiteral("/data/logs/"));

    // Cancelled dialog: PromptToSaveFile returns false, leaves the name unchanged and keeps
    // LastUsedFolder. The save dialog starts in the folder passed in the name.
    dialogs.setAnswer(std::nullopt);
    QString existing = FConfigPath;
    QVERIFY(
        !app.PromptToSaveFile(existing, QString(), QStringLiteral("txt"), QStringLiteral("Save")));
    QCOMPARE(existing, FConfigPath);
    QCOMPARE(dialogs.requests()[1].initialFolder, FConfigPath);
    QCOMPARE(dialogs.requests()[1].kind, RecordingDialogPresenter::Kind::Save);
    QCOMPARE(app.LastUsedFolder(), QStringLiteral("/data/logs/"));
}

void TestAppData::raiseIfStillInitializing() {
    TAppData app(QStringLiteral("Pelliwick"));
    // The flag is still set after construction. Here it is cleared by hand; in the forms tests
    // CreateMainForm clears it.
    QVERIFY(TAppData::Initializing);
    QVERIFY_THROWS_EXCEPTION(Exception, TAppData::RaiseIfStillInitializing());
    TAppData::Initializing = false;
    TAppData::RaiseIfStillInitializing();
}

QTEST_MAIN(TestAppData)
#include "TestAppData.moc"
