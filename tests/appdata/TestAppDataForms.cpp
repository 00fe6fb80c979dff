/*
 * Tests how TAppData loads and saves its global settings and how it creates forms and applies
 * settings to them. Each test gets a new temporary XDG_CONFIG_HOME, and init clears ProbeForm's
 * static record. ProbeForm records its create, show, late-initialize and destroy hooks in order.
 * SavingForm writes its position when destroyed, and FailingForm throws when destroyed, so closing
 * can be checked under failure. The tests cover first-run and later-run values, defaults for an
 * empty section, clamping, start-up order, assertions, unsavable settings, tooltip durations and
 * opacity.
 */
#include "EAssertionFailed.h"
#include "ERangeError.h"
#include "Exception.h"
#include "FormState.h"
#include "RecordingProcessLauncher.h"
#include "TAppData.h"
#include "TIniFileEx.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Records what the application object's start-up does to it, in order.
class ProbeForm : public TForm {
public:
    // Static, so it collects events from every ProbeForm alive in a test; init clears it between
    // tests.
    static inline QStringList Events;
    // Counts LateInitialize calls over all probe forms, to show each form gets exactly one.
    static inline int LateInitializations = 0;

    ProbeForm() { SetName(QStringLiteral("frmProbe")); }

protected:
    void FormCreate() override { Events.append(QStringLiteral("create")); }
    void showEvent(QShowEvent* event) override {
        Events.append(QStringLiteral("shown as ") + windowTitle());
        TForm::showEvent(event);
    }
    void LateInitialize() override { ++LateInitializations; }
    // Records whether the global AppData is still set, so a test can check forms are destroyed
    // before it goes.
    void FormDestroy() override {
        Events.append(AppData ? QStringLiteral("destroyed with AppData")
                              : QStringLiteral("destroyed without AppData"));
    }
};

// Saves its place when it closes, as the application's windows do.
class SavingForm : public TForm {
public:
    SavingForm() { SetName(QStringLiteral("frmSaving")); }

protected:
    // Writes a position-only entry under the form's name into Pelliwick.ini, as the
    // settings-folder test reads back.
    void FormDestroy() override { SaveFormState(this, flPositionOnly); }
};

class FailingForm : public TForm {
public:
    FailingForm() { SetName(QStringLiteral("frmFailing")); }

protected:
    // Lets the closing test check that one form's failure is reported as a warning and the other
    // saves are still tried.
    void FormDestroy() override { throw Exception(QStringLiteral("boom")); }
};

// The build version, used to compose the expected window titles.
QString Version() {
    return QStringLiteral(PELLIWICK_VERSION);
}

} // namespace

class TestAppDataForms : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstRunThenNextRun();
    void sectionHeaderOnlyGivesLoadDefaults();
    void opacityOutOfRangeIsClampedAndLogged();
    void mainFormStartUp();
    void formAssertions();
    void closingSurvivesUnsavableSettings();
    void settingsFolderWithWindowsForbiddenCharacters();
    void hideHintReachesToolTips();
    void opacity_data();
    void opacity();

private:
    std::unique_ptr<QTemporaryDir> FConfig;
    QString settingsFile() const {
        return FConfig->filePath(QStringLiteral("Pelliwick/AppSettings.Ini"));
    }
    // Creates the folder first because no TAppData has run yet; the file closes when the QFile
    // goes out of scope, before the test constructs TAppData.
    void writeSettings(const QByteArray& text) {
        QVERIFY(QDir().mkpath(FConfig->filePath(QStringLiteral("Pelliwick"))));
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

void TestAppDataForms::init() {
    FConfig = std::make_unique<QTemporaryDir>();
    QVERIFY(FConfig->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FConfig->path()));
    ProbeForm::Events.clear();
    ProbeForm::LateInitializations = 0;
}

void TestAppDataForms::cleanup() {
    qunsetenv("XDG_CONFIG_HOME");
}

// With no settings file, construction uses first-run values, including UserPath set to the app
// data folder. Destruction writes them to AppSettings.Ini. The next construction reads them back
// with an empty UserPath and creates the autostart entry, which the first run did not.
void TestAppDataForms::firstRunThenNextRun() {
    const QString autostart =
        FConfig->filePath(QStringLiteral("autostart/TestAppDataForms.desktop"));
    {
        TAppData app(QStringLiteral("Pelliwick"));
        QVERIFY(app.AutoStartUp);
        QVERIFY(!app.StartMinim);
        QVERIFY(app.Minimize2Tray);
        QCOMPARE(app.HideHint(), 4000);
        QCOMPARE(app.HintType, htTooltips);
        QCOMPARE(app.Opacity, 250);
        QCOMPARE(app.UserPath, TAppData::AppDataFolder());
        QVERIFY(app.ShowLogOnError());
        QVERIFY(app.RamLog->ShowOnError());
        QVERIFY(!QFile::exists(autostart));
    }
    QFile file(settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Carriage returns are removed so the comparison holds for either line ending.
    const QString text = QString::fromUtf8(file.readAll()).remove(u'\r');
    QCOMPARE(text, QStringLiteral("[Global App Settings]\nAutoStartUp=1\nStartMinim=0\n"
                                  "Minimize2Tray=1\nHideHint=4000\nOpacity=250\nShowOnError=1\n"
                                  "HintType=1\n"));

    TAppData app(QStringLiteral("Pelliwick"));
    QVERIFY(app.AutoStartUp);
    QCOMPARE(app.HideHint(), 4000);
    QVERIFY(app.ShowLogOnError());
    QVERIFY(app.UserPath.isEmpty());
    QVERIFY(QFile::exists(autostart));
}

// A file with only the section header gives load defaults, which differ from first-run values.
// AutoStartUp and Minimize2Tray are off, HideHint is 2500 and HintType is off. ShowOnError and
// opacity 250 match the first-run values.
void TestAppDataForms::sectionHeaderOnlyGivesLoadDefaults() {
    writeSettings("[Global App Settings]\n");
    TAppData app(QStringLiteral("Pelliwick"));
    QVERIFY(!app.AutoStartUp);
    QVERIFY(!app.Minimize2Tray);
    QCOMPARE(app.HideHint(), 2500);
    QVERIFY(app.ShowLogOnError());
    QVERIFY(app.RamLog->ShowOnError());
    QCOMPARE(app.HintType, htOff);
    QCOMPARE(app.Opacity, 250);
}

void TestAppDataForms::opacityOutOfRangeIsClampedAndLogged() {
    // Opacity 300 is clamped to 255 and a warning naming 300 is logged; HintType 257 reads as
    // htTooltips.
    writeSettings("[Global App Settings]\nOpacity=300\nHintType=257\n");
    TAppData app(QStringLiteral("Pelliwick"));
    QCOMPARE(app.Opacity, 255);
    QCOMPARE(app.HintType, htTooltips);
    const TLogLines& lines = app.RamLog->Lines();
    QCOMPARE(lines.Item(lines.Count() - 1).Level, lvWarnings);
    QVERIFY(lines.Item(lines.Count() - 1).Msg.contains(QStringLiteral("300")));
    auto* form = app.CreateMainForm<ProbeForm>(true, false, flNone);
    // A clamped opacity of 255 gives a fully opaque form.
    QCOMPARE(form->windowOpacity(), 1.0);
}

void TestAppDataForms::mainFormStartUp() {
    RecordingProcessLauncher launcher;
    {
        TAppData app(QStringLiteral("Pelliwick"));
        // CreateMainForm clears Initializing before it returns.
        QVERIFY(TAppData::Initializing);
        auto* form = app.CreateMainForm<ProbeForm>(true, true, flPositionOnly);
        QCOMPARE(TForm::ApplicationMainForm(), form);
        QVERIFY(!TAppData::Initializing);
        // FormCreate runs before the first show. While shown during start-up, the title carries "
        // - Initializing...", which the caption then loses. There are two spaces before "v".
        QCOMPARE(ProbeForm::Events,
                 QStringList({QStringLiteral("create"), QStringLiteral("shown as Pelliwick  v") +
                                                            Version() +
                                                            QStringLiteral(" - Initializing...")}));
        QCOMPARE(form->Caption(), QStringLiteral("Pelliwick  v") + Version());
        QCOMPARE(app.Font(), form->Font());

        // LateInitialize is queued, not called during creation. QTRY_COMPARE spins the event loop
        // until it runs, and the extra processEvents shows it runs only once.
        QCOMPARE(ProbeForm::LateInitializations, 0);
        QTRY_COMPARE(ProbeForm::LateInitializations, 1);
        QCoreApplication::processEvents();
        QCOMPARE(ProbeForm::LateInitializations, 1);

        // A hidden form also gets the application font and its own queued late initialization.
        auto* second = app.CreateFormHidden<ProbeForm>(flNone);
        QVERIFY(!second->isVisible());
        QCOMPARE(second->Font(), app.Font());
        QTRY_COMPARE(ProbeForm::LateInitializations, 2);
        // Cleared so only the destroy events from leaving the scope remain.
        ProbeForm::Events.clear();
    }
    // Both forms are destroyed while AppData is still set, and the main form pointer is cleared
    // afterwards.
    QCOMPARE(ProbeForm::Events, QStringList({QStringLiteral("destroyed with AppData"),
                                             QStringLiteral("destroyed with AppData")}));
    QVERIFY(!TForm::ApplicationMainForm());
}

// CreateForm before a main form, and a second CreateMainForm, each throw an assertion with the
// message shown.
void TestAppDataForms::formAssertions() {
    TAppData app(QStringLiteral("Pelliwick"));
    try {
        app.CreateForm<ProbeForm>(false, flNone);
        QFAIL("a form was created before the main form");
    } catch (const EAssertionFailed& e) {
        QCOMPARE(e.message(),
                 QStringLiteral(
                     "Probably you forgot to create the main form with AppData.CreateMainForm!"));
    }
    app.CreateMainForm<ProbeForm>(true, false, flNone);
    try {
        app.CreateMainForm<ProbeForm>(true, false, flNone);
        QFAIL("a second main form was created");
    } catch (const EAssertionFailed& e) {
        QCOMPARE(e.message(), QStringLiteral("MainForm already exists!"));
    }
}

// The settings folder turns into a file while the program runs: every save at exit fails, with
// errors that are not all INI errors, and the program still ends normally, having tried each.
void TestAppDataForms::closingSurvivesUnsavableSettings() {
    const QString folder = FConfig->filePath(QStringLiteral("Pelliwick"));
    {
        TAppData app(QStringLiteral("Pelliwick"));
        app.CreateMainForm<SavingForm>(true, false, flNone);
        app.CreateFormHidden<FailingForm>(flNone);
        // The settings folder becomes a plain file, so every save at destruction fails.
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        // Registered before the scope ends because destruction emits these warnings; QTest fails
        // the test if any expected message is missing.
        QTest::ignoreMessage(QtWarningMsg, "Error while closing window frmFailing: boom");
        QTest::ignoreMessage(QtWarningMsg, qUtf8Printable(QStringLiteral("Cannot save INI file: ") +
                                                          TAppData::IniFile()));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot save the global settings: ")));
    }
    // Nothing at exit replaced the blocking file with a folder.
    QVERIFY(QFileInfo(folder).isFile());
}

void TestAppDataForms::settingsFolderWithWindowsForbiddenCharacters() {
    // Characters that Windows forbids in file names; both settings files must still be written
    // under this path.
    const QString config = FConfig->filePath(QStringLiteral("odd?*|\"<name>"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    {
        TAppData app(QStringLiteral("Pelliwick"));
        app.CreateMainForm<SavingForm>(true, false, flNone);
    }
    QVERIFY(QFileInfo(config + QStringLiteral("/Pelliwick/AppSettings.Ini")).isFile());
    QVERIFY(
        TIniFileEx(QStringLiteral("frmSaving"), config + QStringLiteral("/Pelliwick/Pelliwick.ini"))
            .ValueExists(QStringLiteral("Left")));
}

// A tooltip help event gives widgets without their own duration the application HideHint: 4000 by
// first-run default, then 1500 after SetHideHint. A widget with its own duration keeps 1234 both
// times.
void TestAppDataForms::hideHintReachesToolTips() {
    TAppData app(QStringLiteral("Pelliwick"));
    QLabel plain(QStringLiteral("plain"));
    plain.setToolTip(QStringLiteral("hint"));
    QLabel own(QStringLiteral("own"));
    own.setToolTip(QStringLiteral("hint"));
    own.setToolTipDuration(1234);
    const auto hover = [](QWidget& widget) {
        QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), widget.mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(&widget, &event);
    };
    hover(plain);
    hover(own);
    QCOMPARE(plain.toolTipDuration(), 4000);
    QCOMPARE(own.toolTipDuration(), 1234);

    app.SetHideHint(1500);
    hover(plain);
    hover(own);
    QCOMPARE(plain.toolTipDuration(), 1500);
    QCOMPARE(own.toolTipDuration(), 1234);
}

// Opacity 0 to 255 maps to the window opacity as value/255, so 254 gives about 0.996 and 0 gives
// 0.0.
void TestAppDataForms::opacity_data() {
    QTest::addColumn<int>("opacity");
    QTest::addColumn<double>("windowOpacity");
    QTest::newRow("opaque") << 255 << 1.0;
    QTest::newRow("almost") << 254 << 254 / 255.0;
    QTest::newRow("invisible") << 0 << 0.0;
}

void TestAppDataForms::opacity() {
    QFETCH(int, opacity);
    QFETCH(double, windowOpacity);
    TAppData app(QStringLiteral("Pelliwick"));
    app.Opacity = opacity;
    auto* form = app.CreateMainForm<ProbeForm>(true, false, flNone);
    QVERIFY(qAbs(form->windowOpacity() - windowOpacity) < 0.01);
    // At 256, ApplyFormSettings throws ERangeError, unlike loading, which clamps 300 to 255.
    app.Opacity = 256;
    QVERIFY_THROWS_EXCEPTION(ERangeError, app.ApplyFormSettings(form));
}

QTEST_MAIN(TestAppDataForms)
#include "TestAppDataForms.moc"
