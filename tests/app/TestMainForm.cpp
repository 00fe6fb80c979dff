/*
 * Drives the real main window through Qt Test, one fresh application state per test, inside a
 * temporary home that holds a small mail profile. Each test starts the window with start, either
 * as TfrmMain or as a subclass that slows the copy or answers systemctl calls itself. It then acts
 * through clicks, keys, signals and posted events, and checks the window title, the counter, the
 * backup folders, the log lines, the recorded message boxes and the INI file. init writes the
 * profile and installs recording presenters, and cleanup stops the application before releasing
 * them. Several tests also run the separate command-line backup to check how it and the window
 * share the stored backup number.
 */
#include "FixedDesktopGeometry.h"
#include "FixtureFiles.h"
#include "HeldProfileLock.h"
#include "MessageBoxPresenter.h"
#include "RandomBytes.h"
#include "RecordingMessageBoxPresenter.h"
#include "RecordingShellPresenter.h"
#include "RestoreDialog.h"
#include "SavedBackupSettings.h"
#include "TAppData.h"
#include "TApplication.h"
#include "TIniFile.h"
#include "TLogGrid.h"
#include "TOvaloPathEdit.h"
#include "TOvaloSpinEdit.h"
#include "TemporaryHome.h"
#include "TerminationSignals.h"
#include "TfrmMain.h"
#include "TfrmRamLog.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The messages of the application log's lines at Level.
QStringList LoggedAt(TLogVerbLvl Level) {
    // Walks every line the in-memory log holds, in order, and keeps the message of each line whose
    // level equals Level exactly; with no such line the list is empty. It reads AppData, so it
    // needs an application started by start.
    QStringList messages;
    const TLogLines& lines = AppData->RamLog->Lines();
    for (qsizetype i = 0; i < lines.Count(); ++i)
        if (lines.Item(i).Level == Level)
            messages.append(lines.Item(i).Msg);
    return messages;
}

// The real window with its copy slowed down at every report from the worker, so that a test can
// act while a backup of a few megabytes runs.
class SlowMainForm : public TfrmMain {
public:
    using TfrmMain::TfrmMain;

protected:
    // Takes every option from the base window unchanged except the progress callback, which now
    // sleeps 80 ms and then forwards soFar to the original. The original is captured by value, so
    // the wrapper calls the previous callback and never itself. With 64 MiB to copy, this gives
    // the progress signal several values between 0 and 100.
    TreeCopyOptions WorkerOptions(const TreeCopyOptions& options) override {
        TreeCopyOptions worker = TfrmMain::WorkerOptions(options);
        worker.onProgress = [report = worker.onProgress](const TreeCopyResult& soFar) {
            QThread::msleep(80);
            report(soFar);
        };
        return worker;
    }
};

// A user's systemd as the window's switch sees it: whether one runs, and what is enabled. The
// calls are recorded, none is made.
struct FakeUserSystemd;
// Set by the constructor and cleared by the destructor of the one live FakeUserSystemd.
// SystemdMainForm dereferences it at each call, so a test must create the fake before starting
// that window and keep it alive until the window is gone.
FakeUserSystemd* UserSystemd = nullptr;

// The window asks the one that exists.
struct FakeUserSystemd {
    FakeUserSystemd() { UserSystemd = this; }
    ~FakeUserSystemd() { UserSystemd = nullptr; }
    // Copying is deleted because the global names a single object: a copy's destructor would null
    // the pointer while the original still lives.
    FakeUserSystemd(const FakeUserSystemd&) = delete;
    FakeUserSystemd& operator=(const FakeUserSystemd&) = delete;

    // When false, every call fails with exit code 1 and a bus error, as when no user manager is
    // reachable.
    bool running = true;
    // The answer to is-enabled; enable sets it and disable clears it.
    bool enabled = false;
    // One entry per call, failed ones included, each holding the arguments joined by single
    // spaces, in call order.
    QStringList calls;

    // Records the call first, then answers. A stopped manager fails everything. An is-enabled
    // query exits 0 with two "enabled" lines, or 1 with two "disabled" lines, by the flag. Enable
    // and disable change the flag and succeed, and anything else succeeds with empty output.
    // Matching is on whole arguments, so "is-enabled" never counts as "enable". Example: with
    // enabled false, {"--user","is-enabled","a","b"} gives {1, "disabled\ndisabled\n"}, and
    // {"--user","enable","--now","a","b"} then sets enabled and gives {0, ""}.
    AutomaticBackupUnits::Outcome run(const QStringList& Arguments) {
        calls << Arguments.join(u' ');
        if (!running)
            return {1, QStringLiteral("Failed to connect to bus: No medium found")};
        if (Arguments.contains(QStringLiteral("is-enabled")))
            return enabled
                       ? AutomaticBackupUnits::Outcome{0, QStringLiteral("enabled\nenabled\n")}
                       : AutomaticBackupUnits::Outcome{1, QStringLiteral("disabled\ndisabled\n")};
        if (Arguments.contains(QStringLiteral("enable")))
            enabled = true;
        if (Arguments.contains(QStringLiteral("disable")))
            enabled = false;
        return {0, QString()};
    }
};

// The real window, talking to FakeUserSystemd rather than to systemctl.
class SystemdMainForm : public TfrmMain {
public:
    using TfrmMain::TfrmMain;

protected:
    // The lambda looks up UserSystemd when it is called, not when it is made, so the window always
    // reaches the fake that exists at that moment.
    AutomaticBackupUnits::Systemctl Systemctl() const override {
        return [](const QStringList& Arguments) { return UserSystemd->run(Arguments); };
    }
};

// Whether the file system under Folder clones a file in one step, which leaves no block of a big
// file to report progress or stop in.
bool ClonesFiles(const QString& Folder) {
    // Writes a small probe file, then tries the Linux FICLONE ioctl from it onto a new file.
    // Success means the file system shares extents, so a big file would be copied with no progress
    // in between. Both files are removed either way. Folder must end in a separator, because the
    // names are appended to it directly.
    WriteFile(Folder + QStringLiteral("clone-probe"), "probe");
    const int from = open(QFile::encodeName(Folder + QStringLiteral("clone-probe")).constData(),
                          O_RDONLY | O_CLOEXEC);
    const int to = open(QFile::encodeName(Folder + QStringLiteral("clone-copy")).constData(),
                        O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool cloned = ioctl(to, FICLONE, from) == 0;
    close(from);
    close(to);
    QFile::remove(Folder + QStringLiteral("clone-probe"));
    QFile::remove(Folder + QStringLiteral("clone-copy"));
    return cloned;
}

} // namespace

// Drives the program as its entry does: application object, main window, log window, event loop.
class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before each of these test functions and cleanup after it. A slot ending
    // in _data fills the row table with which its namesake is run once per row.
    void init();
    void cleanup();
    void firstStartShowsTheDefaults();
    void backupRefusalAndRestart();
    void failedFileIsLoggedAndShowsTheLog();
    void warningShowsTheLogOnlyWhenAsked_data();
    void warningShowsTheLogOnlyWhenAsked();
    void unwritableIniIsLogged();
    void nothingSavedBeforeTheStateWasLoaded();
    void progressAndCancelInsideABigFile();
    void closeDuringABackup_data();
    void closeDuringABackup();
    void terminationSignalStopsTheBackupAndCloses();
    void doubleClickMakesOneBackup();
    void runningThunderbirdIsAskedAbout();
    void unattendedBackupWhileTheWindowIsOpen();
    void windowWaitsForARunningUnattendedBackup();
    void windowSaveKeepsTheNumberOfAnUnattendedBackup();
    void restoreDialogStopsWithTheWindow();
    void folderThatIsNoProfileIsAskedAbout();
    void closeQuestionDoesNotHoldUpTheBackup_data();
    void closeQuestionDoesNotHoldUpTheBackup();
    void clickJustAfterTheEndDoesNothing();
    void enterPressesTheButtons_data();
    void enterPressesTheButtons();
    void tabReachesTheBrowseButtons();
    void endingLineOpensTheBackupAndTheLogKeepsIt();
    void keepsTheLastBackupsAfterAGoodOne();
    void backupsPanelFollowsTheWindow();
    void startUpBoxSwitchesTheAutostartEntry();
    void automaticBackupSwitchWritesTheUnits();
    void automaticBackupSwitchWithoutSystemd();

private:
    // Starts the application with the window Form, and lets it load its state.
    template <class Form = TfrmMain> void start() {
        // The new state is created before the window, because CreateMainForm and the log window
        // are reached through AppData right after. Form lets a test put a subclass of TfrmMain in
        // its place.
        FAppData = std::make_unique<TAppData>(QStringLiteral("Pelliwick"), QString(), true);
        AppData->CreateMainForm<Form>(true, true, flNone);
        TfrmRamLog::CreateFormAppData();
        // MSG_LateInitialize was posted; the event loop delivers it before anything else.
        QCoreApplication::sendPostedEvents();
    }
    // Starts the slowed window with a profile that holds a big file, and calls Act once from the
    // event loop when the progress bar first shows a part of the big file done.
    void startSlowBackup(const std::function<void(TfrmMain*)>& Act);
    // Ends the application by releasing its state. Tests use it to close and restart the program
    // and then read what was stored, and cleanup calls it so that no window outlives a test.
    void stop();
    // The application's main window, cast to TfrmMain, which also covers the subclasses; it is
    // only meaningful between start and stop.
    TfrmMain* mainForm() const { return static_cast<TfrmMain*>(TForm::ApplicationMainForm()); }

    // The temporary home that every path and the INI file live under; released last in cleanup.
    std::unique_ptr<TemporaryHome> FHome;
    // Records each message box instead of showing one; a test sets its answer, or holds answers
    // back, before the click that raises the box.
    std::unique_ptr<RecordingMessageBoxPresenter> FBoxes;
    // Gives every run the same 1600 by 1000 screen, so a stored window geometry comes back
    // unchanged.
    std::unique_ptr<FixedDesktopGeometry> FDesktop;
    std::unique_ptr<TAppData> FAppData;
    // The profile folder with a trailing separator, in the form the window reports as its default
    // input.
    QString FProfile;
    // The backup root; init does not create it, so the first backup must.
    QString FRoot;
};

void TestMainForm::init() {
    FHome = std::make_unique<TemporaryHome>();
    QVERIFY(FHome->isValid());
    FBoxes = std::make_unique<RecordingMessageBoxPresenter>();
    FDesktop = std::make_unique<FixedDesktopGeometry>(QRect(0, 0, 1600, 1000), QSize(1600, 1000));
    FProfile = FHome->filePath(QStringLiteral("HOME/.thunderbird/abcd1234.default-release/"));
    FRoot = FHome->filePath(QStringLiteral("backups/"));
    // Names the profile as relative and default; the window derives its default input from this,
    // which firstStartShowsTheDefaults checks against FProfile.
    WriteFile(FHome->filePath(QStringLiteral("HOME/.thunderbird/profiles.ini")),
              "[Profile0]\nName=default-release\nIsRelative=1\n"
              "Path=abcd1234.default-release\nDefault=1\n");
    // Three small files make up the profile: prefs and a mail folder with its index. With the big
    // file of startSlowBackup that makes "4 files", and with the named pipe of
    // failedFileIsLoggedAndShowsTheLog it gives one failure among four.
    WriteFile(FProfile + QStringLiteral("prefs.js"), "user_pref(\"a\", 1);\n");
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Inbox"), "From - mail\n");
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Inbox.msf"), "index\n");
}

void TestMainForm::cleanup() {
    // The application goes first, then the presenters and the home, the reverse of init, so
    // nothing the window holds outlives what it was built on.
    stop();
    FDesktop.reset();
    FBoxes.reset();
    FHome.reset();
}

void TestMainForm::startSlowBackup(const std::function<void(TfrmMain*)>& Act) {
    // A cloning file system copies the big file in one step, leaving no progress value between 0
    // and 100 at which Act could fire, so the test is skipped rather than hanging.
    if (ClonesFiles(FHome->filePath(QString())))
        QSKIP("This file system copies a big file in one step");
    // A file of 64 << 20 = 67108864 bytes, large enough for several slowed progress reports inside
    // it.
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Archive"), RandomBytes(64 << 20, 5));
    start<SlowMainForm>();
    TfrmMain* form = mainForm();
    form->PathOut->setPath(FRoot);
    // Callers expect backup number 5: a cancelled copy stays as folder 5 ".partial", and a
    // finished one moves the counter to 6.
    form->spnCurNo->SetValue(5);
    // Shared pointers, because the lambda runs from the event loop long after this function has
    // returned.
    auto acted = std::make_shared<bool>(false);
    // A click on the button sooner than this after it turned into "Cancel" does nothing.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    // The connection's context is form, so it ends with the window. Act runs at most once, only
    // for a value strictly between 0 and 100, and only after the guard time measured from this
    // call. The backup itself starts only when the caller clicks the button.
    connect(form->prgBackup, &QProgressBar::valueChanged, form,
            [form, Act, acted, started](int value) {
                if (value > 0 && value < 100 && !*acted &&
                    started->elapsed() > TfrmMain::MeaningChangeGuardMs) {
                    *acted = true;
                    Act(form);
                }
            });
}

void TestMainForm::stop() {
    // With FAppData already empty the reset does nothing, so cleanup may follow a test that
    // stopped itself.
    FAppData.reset();
}

void TestMainForm::firstStartShowsTheDefaults() {
    // With nothing stored yet, the window shows the profile found through profiles.ini, a root
    // under the home, number 0, no info line and no progress bar. The log window exists but is
    // hidden.
    start();
    TfrmMain* form = mainForm();
    QVERIFY(form != nullptr);
    QCOMPARE(form->PathIn->Path(), FProfile);
    QCOMPARE(form->PathOut->Path(), QDir::homePath() + QStringLiteral("/Backups/Mozilla/"));
    QCOMPARE(form->spnCurNo->Value(), 0);
    QVERIFY(form->isVisible());
    QVERIFY(!form->lblInfo->isVisible());
    QCOMPARE(form->windowTitle(), QStringLiteral("Pelliwick ") + TAppData::GetVersionInfoV());
    QVERIFY(frmRamLog != nullptr);
    QVERIFY(!frmRamLog->isVisible());
    QCOMPARE(form->minimumSize(), QSize(190, 100));
    QCOMPARE(form->PathIn->placeholderText(), QStringLiteral("Thunderbird profile folder"));
    QCOMPARE(form->PathOut->placeholderText(), QStringLiteral("Folder that holds the backups"));
    // The default backup root is not there yet: the hint says that a backup makes it.
    QVERIFY2(form->PathOut->toolTip().contains(QStringLiteral("\"Start backup\" will create it")),
             qPrintable(form->PathOut->toolTip()));
    QVERIFY(!form->prgBackup->isVisible());
    QCOMPARE(form->btnStart->text(), QStringLiteral("Start backup"));
}

void TestMainForm::backupRefusalAndRestart() {
    start();
    TfrmMain* form = mainForm();
    form->PathIn->setPath(FProfile);
    form->PathOut->setPath(FRoot);
    form->spnCurNo->SetValue(3);
    const QLineEdit* rootEdit = form->PathOut->findChild<QLineEdit*>();
    QVERIFY(rootEdit != nullptr);
    // Before any backup the root does not exist, so the edit's base colour is the missing-path
    // colour; after the backup it must switch.
    QCOMPARE(rootEdit->palette().color(QPalette::Base), TOvaloPathEdit::MissingPathColor());

    // The click returns only once the small backup has ended, as the title check right after
    // shows. Number 3 is used and the counter moves on to 4.
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup ok"));
    QCOMPARE(rootEdit->palette().color(QPalette::Base), TOvaloPathEdit::ExistingPathColor());
    QCOMPARE(form->spnCurNo->Value(), 4);
    QVERIFY(form->lblInfo->isVisible());
    QCOMPARE(Contents(FRoot + QStringLiteral("Thunderbird3/Mail/Local Folders/Inbox")),
             QByteArray("From - mail\n"));
    QCOMPARE(Contents(FRoot + QStringLiteral("Thunderbird3/prefs.js")),
             QByteArray("user_pref(\"a\", 1);\n"));
    QVERIFY(FBoxes->boxes().isEmpty());
    QCOMPARE(form->btnStart->text(), QStringLiteral("Start backup"));
    QVERIFY(form->btnStart->isEnabled());
    // Kept at once, not only when the window closes.
    QCOMPARE(TIniFile(TAppData::IniFile())
                 .ReadInteger(QStringLiteral("frmMain"), QStringLiteral("spnCurNo"), -1),
             4);

    // Folder 3 now exists, so backing up to 3 again is refused with exactly one box naming that
    // folder, and the counter stays at 3.
    form->spnCurNo->SetValue(3);
    // Without this wait the click would come too soon after the button last changed its meaning,
    // and it would be ignored.
    QTest::qWait(TfrmMain::MeaningChangeGuardMs);
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup abborted"));
    QCOMPARE(form->spnCurNo->Value(), 3);
    QCOMPARE(FBoxes->boxes().size(), 1);
    QCOMPARE(FBoxes->boxes().first().text,
             QStringLiteral("Folder already exists - ") + FRoot + QStringLiteral("Thunderbird3/"));

    // Changes made after the refusal, including the geometry, must be stored by stop and shown
    // after the new start. The other profile is only an empty folder and is never backed up.
    form->spnCurNo->SetValue(4);
    const QString otherProfile = FHome->filePath(QStringLiteral("other profile/"));
    QVERIFY(QDir().mkpath(otherProfile));
    form->PathIn->setPath(otherProfile);
    form->setGeometry(120, 80, 700, 520);
    stop();

    start();
    form = mainForm();
    QCOMPARE(form->PathIn->Path(), otherProfile);
    QCOMPARE(form->PathOut->Path(), FRoot);
    QCOMPARE(form->spnCurNo->Value(), 4);
    QCOMPARE(form->geometry(), QRect(120, 80, 700, 520));
    QVERIFY(!form->lblInfo->isVisible());
}

void TestMainForm::failedFileIsLoggedAndShowsTheLog() {
    const QString fifo = FProfile + QStringLiteral("pipe");
    // The copier cannot copy a named pipe as a file, which gives exactly one failed file while the
    // rest of the profile is copied.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    start();
    TfrmMain* form = mainForm();
    form->PathOut->setPath(FRoot);
    QVERIFY(!frmRamLog->isVisible());

    // The error is logged while the copy runs, and brings the log window up: meanwhile nothing
    // but "Cancel" can be used.
    bool inputsEnabled = true;
    QString buttonText;
    // Runs when the log grid asks to pop up, which happens while the copy is still running; it
    // samples the inputs and the button text at that moment.
    connect(frmRamLog->Log, &TLogGrid::PopUpRequested, this, [&] {
        inputsEnabled =
            form->PathIn->isEnabled() || form->PathOut->isEnabled() || form->spnCurNo->isEnabled();
        buttonText = form->btnStart->text();
    });
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QVERIFY(!inputsEnabled);
    QCOMPARE(buttonText, QStringLiteral("Cancel"));
    QCOMPARE(form->btnStart->text(), QStringLiteral("Start backup"));
    // One failed file does not stop the backup: folder 0 ends under its final name, not as
    // ".partial", and the counter still advances to 1.
    QCOMPARE(QDir(FRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Thunderbird0")});
    QCOMPARE(form->windowTitle(), QStringLiteral("Failed to copy 1 files!"));
    QCOMPARE(form->spnCurNo->Value(), 1);
    QVERIFY(form->btnStart->isEnabled() && form->PathIn->isEnabled());
    QVERIFY(FBoxes->boxes().isEmpty());
    const QStringList errors = LoggedAt(lvErrors);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("Not copied: ") + fifo + u' '),
             qPrintable(errors.first()));
    QVERIFY(frmRamLog->isVisible());
    QCOMPARE(Contents(FRoot + QStringLiteral("Thunderbird0/Mail/Local Folders/Inbox.msf")),
             QByteArray("index\n"));
}

void TestMainForm::warningShowsTheLogOnlyWhenAsked_data() {
    QTest::addColumn<bool>("checked");
    QTest::newRow("Show the log on error checked") << true;
    QTest::newRow("unchecked") << false;
}

void TestMainForm::warningShowsTheLogOnlyWhenAsked() {
    QFETCH(bool, checked);
    start();
    QCheckBox* box = frmRamLog->findChild<QCheckBox*>(QStringLiteral("chkLogOnError"));
    QVERIFY(box != nullptr);
    // The option is on by default, so the unchecked row clicks it once to turn it off.
    QVERIFY(box->isChecked());
    if (!checked)
        QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(AppData->ShowLogOnError(), checked);

    // An info line never raises the log; a warning raises it exactly when the option is on.
    AppData->LogInfo(QStringLiteral("just so you know"));
    QVERIFY(!frmRamLog->isVisible());
    AppData->LogWarn(QStringLiteral("the disk is almost full"));
    QCOMPARE(frmRamLog->isVisible(), checked);
}

void TestMainForm::unwritableIniIsLogged() {
    start();
    // A folder where the INI file should be: no write can replace it, whoever runs the test.
    QVERIFY(QDir().mkpath(TAppData::IniFile()));
    // Runs the window's save directly. The failed write is logged as one error naming the file,
    // and no box is shown.
    mainForm()->DoDestroy();
    QCOMPARE(LoggedAt(lvErrors),
             QStringList{QStringLiteral("Cannot save INI file: ") + TAppData::IniFile()});
    QVERIFY(FBoxes->boxes().isEmpty());
}

void TestMainForm::nothingSavedBeforeTheStateWasLoaded() {
    start();
    const QString otherRoot = FHome->filePath(QStringLiteral("elsewhere/"));
    mainForm()->PathOut->setPath(otherRoot);
    mainForm()->spnCurNo->SetValue(12);
    // Stores the new root and the number 12, which the restart below must still find.
    stop();

    // Gone again before the event loop delivered the late initialisation: the design values it
    // shows must not replace the stored ones.
    FAppData = std::make_unique<TAppData>(QStringLiteral("Pelliwick"), QString(), true);
    AppData->CreateMainForm<TfrmMain>(true, true, flNone);
    // Still the design value 0: the stored state is applied only when the posted late
    // initialisation is delivered.
    QCOMPARE(mainForm()->spnCurNo->Value(), 0);
    stop();
    // Flushes the event left behind by the window just destroyed, before the next start posts its
    // own.
    QCoreApplication::sendPostedEvents();

    start();
    QCOMPARE(mainForm()->PathOut->Path(), otherRoot);
    QCOMPARE(mainForm()->spnCurNo->Value(), 12);
}

void TestMainForm::progressAndCancelInsideABigFile() {
    QStringList statuses;
    QString buttonText;
    startSlowBackup([&](TfrmMain* form) {
        statuses << form->lblProgress->text();
        buttonText = form->btnStart->text();
        // Clicks Cancel from inside the progress handler, while the big file is part copied.
        QTest::mouseClick(form->btnStart, Qt::LeftButton);
    });
    TfrmMain* form = mainForm();
    // Starts the backup; the click returns once the cancel has been handled and the backup has
    // ended.
    QTest::mouseClick(form->btnStart, Qt::LeftButton);

    QCOMPARE(buttonText, QStringLiteral("Cancel"));
    QCOMPARE(statuses.size(), 1);
    // The three profile files plus the big one make 4.
    QVERIFY2(statuses.first().contains(QStringLiteral(" of 4 files, ")),
             qPrintable(statuses.first()));
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup abborted"));
    QCOMPARE(form->spnCurNo->Value(), 5);
    QCOMPARE(form->btnStart->text(), QStringLiteral("Start backup"));
    QVERIFY(!form->prgBackup->isVisible());
    // The cancelled copy stays as the ".partial" staging folder, and the counter stays at 5 so
    // that the next backup of 5 resumes it.
    QCOMPARE(QDir(FRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Thunderbird5.partial")});
    QVERIFY(LoggedAt(lvInfos).contains(QStringLiteral("Backup cancelled: the unfinished copy stays "
                                                      "in ") +
                                       FRoot +
                                       QStringLiteral("Thunderbird5.partial/ and is resumed by the "
                                                      "next backup of this number.")));
    QVERIFY(FBoxes->boxes().isEmpty());
}

void TestMainForm::closeDuringABackup_data() {
    QTest::addColumn<bool>("stop");
    QTest::newRow("yes: stop and close") << true;
    QTest::newRow("no: go on") << false;
}

void TestMainForm::closeDuringABackup() {
    QFETCH(bool, stop);
    // Set before the click, so the single close question gets this answer.
    FBoxes->setAnswer(stop ? MessageBoxPresenter::idYes : MessageBoxPresenter::idNo);
    // Closing mid-copy asks first. Yes stops the copy and closes the window, leaving folder 5
    // partial with 5 saved as the next number. No lets the copy finish as 5 and moves the counter
    // on to 6.
    startSlowBackup([](TfrmMain* form) { form->close(); });
    QPointer<TfrmMain> form = mainForm();
    QTest::mouseClick(form->btnStart, Qt::LeftButton);

    QCOMPARE(FBoxes->boxes().size(), 1);
    QCOMPARE(FBoxes->boxes().first().text,
             QStringLiteral("A backup is running. Stop it and close Pelliwick?"));
    // Only the flags' low four bits are compared with mbYesNo.
    QCOMPARE(FBoxes->boxes().first().flags & 0x0F, MessageBoxPresenter::mbYesNo);
    const QStringList backups = QDir(FRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (stop) {
        QCOMPARE(backups, QStringList{QStringLiteral("Thunderbird5.partial")});
        // The close goes through the event loop, so the check is retried; the QPointer becomes
        // null if the window is deleted rather than hidden.
        QTRY_VERIFY(form.isNull() || !form->isVisible());
        QCOMPARE(TIniFile(TAppData::IniFile())
                     .ReadInteger(QStringLiteral("frmMain"), QStringLiteral("spnCurNo"), -1),
                 5);
    } else {
        QCOMPARE(backups, QStringList{QStringLiteral("Thunderbird5")});
        QCOMPARE(form->windowTitle(), QStringLiteral("Backup ok"));
        QCOMPARE(form->spnCurNo->Value(), 6);
        // Gives a close still in the queue time to act before checking that the window stayed
        // open.
        QTest::qWait(50);
        QVERIFY(form->isVisible());
    }
}

void TestMainForm::terminationSignalStopsTheBackupAndCloses() {
    // As the program's entry wires it: a logout's SIGTERM reaches the window through the loop.
    TerminationSignals signalsToWindow;
    // Raises SIGTERM in this process from inside the progress handler. TerminationSignals passes
    // it on through the event loop, and the connection made below is in place before the click
    // that starts the copy.
    startSlowBackup([](TfrmMain*) { raise(SIGTERM); });
    QPointer<TfrmMain> form = mainForm();
    connect(&signalsToWindow, &TerminationSignals::received, form.data(), &TfrmMain::StopAndQuit);
    QTest::mouseClick(form->btnStart, Qt::LeftButton);

    // Unlike a close, a termination asks nothing: no box, the copy is left partial, and 5 is
    // stored.
    QVERIFY(FBoxes->boxes().isEmpty());
    QCOMPARE(QDir(FRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Thunderbird5.partial")});
    QTRY_VERIFY(form.isNull() || !form->isVisible());
    QCOMPARE(TIniFile(TAppData::IniFile())
                 .ReadInteger(QStringLiteral("frmMain"), QStringLiteral("spnCurNo"), -1),
             5);
}

void TestMainForm::restoreDialogStopsWithTheWindow() {
    start();
    QPointer<TfrmMain> form = mainForm();
    form->PathIn->setPath(FProfile);
    form->PathOut->setPath(FRoot);
    form->spnCurNo->SetValue(3);
    // A finished backup 3 gives the restore dialog something to offer.
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup ok"));
    const QString iniPath = FHome->filePath(QStringLiteral("HOME/.thunderbird/profiles.ini"));
    const QByteArray iniBefore = Contents(iniPath);

    QTest::mouseClick(form->btnRestore, Qt::LeftButton);
    // The dialog the window has open; the QPointer turns null once the dialog is deleted, which
    // the retried check below waits for.
    QPointer<RestoreDialog> dialog = form->RestoreDialogOpen();
    QVERIFY(dialog != nullptr);
    QVERIFY(dialog->isVisible());
    // The window's own backup root and profile.
    QCOMPARE(dialog->SelectedBackup(), 3);
    QCOMPARE(dialog->lblReplace->text(), QDir::toNativeSeparators(FProfile));
    // A logout during the restore stops it, then closes the dialog and the window.
    QTest::mouseClick(dialog->btnRestore, Qt::LeftButton);
    QVERIFY(dialog->Running());
    // Called while the restore runs, as a logout would call it.
    form->StopAndQuit();

    QTRY_VERIFY(dialog.isNull());
    QTRY_VERIFY(form.isNull() || !form->isVisible());
    // The stopped restore must leave profiles.ini byte for byte as it was, and the folder with
    // just its two entries, hidden ones counted.
    QCOMPARE(Contents(iniPath), iniBefore);
    QCOMPARE(
        QDir(FHome->filePath(QStringLiteral("HOME/.thunderbird")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({QStringLiteral("abcd1234.default-release"), QStringLiteral("profiles.ini")}));
}

void TestMainForm::folderThatIsNoProfileIsAskedAbout() {
    start();
    TfrmMain* form = mainForm();
    const QString photos = FHome->filePath(QStringLiteral("HOME/Photos/"));
    WriteFile(photos + QStringLiteral("cat.jpg"), "jpeg");
    form->PathIn->setPath(photos);
    form->PathOut->setPath(FRoot);
    // Answers No, so the backup is refused: no root is created and the counter stays at 0.
    FBoxes->setAnswer(MessageBoxPresenter::idNo);

    QTest::mouseClick(form->btnStart, Qt::LeftButton);

    QCOMPARE(FBoxes->boxes().size(), 1);
    QVERIFY2(FBoxes->boxes().first().text.contains(photos + QStringLiteral(" does not look like a "
                                                                           "Thunderbird profile")),
             qPrintable(FBoxes->boxes().first().text));
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup abborted"));
    QVERIFY(!QFileInfo::exists(FRoot));
    QCOMPARE(form->spnCurNo->Value(), 0);
}

void TestMainForm::closeQuestionDoesNotHoldUpTheBackup_data() {
    QTest::addColumn<bool>("close");
    QTest::newRow("then closed") << true;
    QTest::newRow("then kept open") << false;
}

void TestMainForm::closeQuestionDoesNotHoldUpTheBackup() {
    QFETCH(bool, close);
    // Boxes are recorded but left unanswered until answerHeldBack, which keeps the close question
    // open while the backup goes on.
    FBoxes->holdBackAnswers = true;
    startSlowBackup([](TfrmMain* form) { form->close(); });
    QPointer<TfrmMain> form = mainForm();
    // Returns once the backup has ended even though the close question is still open.
    QTest::mouseClick(form->btnStart, Qt::LeftButton);

    // The question is still open, and the backup has been made whole all the same.
    QCOMPARE(FBoxes->heldBack(), 1);
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup ok"));
    QCOMPARE(QDir(FRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Thunderbird5")});
    QCOMPARE(form->spnCurNo->Value(), 6);

    // The answer only decides whether the window closes.
    FBoxes->answerHeldBack(close ? MessageBoxPresenter::idYes : MessageBoxPresenter::idNo);
    if (close) {
        QTRY_VERIFY(form.isNull() || !form->isVisible());
    } else {
        QTest::qWait(50);
        QVERIFY(form->isVisible());
    }
    QCOMPARE(QDir(FRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Thunderbird5")});
}

void TestMainForm::clickJustAfterTheEndDoesNothing() {
    start();
    TfrmMain* form = mainForm();
    form->PathOut->setPath(FRoot);
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup ok"));

    // A Cancel click that lands as the backup ends finds "Start backup" under the pointer.
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    // The second click was ignored, so there is still only folder 0.
    QCOMPARE(QDir(FRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Thunderbird0")});

    // Once the guard time has passed, a click starts backup 1.
    QTest::qWait(TfrmMain::MeaningChangeGuardMs);
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QCOMPARE(QDir(FRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("Thunderbird0"), QStringLiteral("Thunderbird1")}));
}

void TestMainForm::enterPressesTheButtons_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("backup");
    // Each row names the widget given focus, the key pressed, and whether a backup must follow.
    // The number box passes Return on to the default button, the check box uses Enter to toggle
    // itself, and the path edit keeps Return for its own use.
    QTest::newRow("Start backup, Enter") << "btnStart" << int(Qt::Key_Return) << true;
    QTest::newRow("Start backup, keypad Enter") << "btnStart" << int(Qt::Key_Enter) << true;
    QTest::newRow("number box: the default button") << "spnCurNo" << int(Qt::Key_Return) << true;
    QTest::newRow("check box: pressed itself") << "chkFullCopy" << int(Qt::Key_Enter) << false;
    QTest::newRow("path edit: its own use") << "PathEdit" << int(Qt::Key_Return) << false;
}

void TestMainForm::enterPressesTheButtons() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(bool, backup);
    start();
    TfrmMain* form = mainForm();
    form->PathOut->setPath(FRoot);
    // The window must be active for the focus and the key event to reach the target.
    QApplication::setActiveWindow(form);
    auto* target = form->findChild<QWidget*>(focus);
    QVERIFY(target != nullptr);
    // The number box can hand its focus to an inner widget; focusing that proxy makes the check
    // below compare the widget that really receives the key.
    if (auto* spin = qobject_cast<TOvaloSpinEdit*>(target))
        target = spin->focusProxy() != nullptr ? spin->focusProxy() : spin;
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);

    QTest::keyClick(target, Qt::Key(key));

    QCOMPARE(QFileInfo::exists(FRoot + QStringLiteral("Thunderbird0")), backup);
    // Only the check-box row may change the full-copy box.
    QCOMPARE(form->chkFullCopy->isChecked(), focus == u"chkFullCopy");
}

void TestMainForm::tabReachesTheBrowseButtons() {
    start();
    TfrmMain* form = mainForm();
    QApplication::setActiveWindow(form);
    // "PathEdit" is the line edit inside PathIn, the same object name the Enter test focuses.
    auto* edit = form->PathIn->findChild<QLineEdit*>(QStringLiteral("PathEdit"));
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);

    QTest::keyClick(edit, Qt::Key_Tab);

    // The folder button inside the edit comes next.
    QWidget* next = QApplication::focusWidget();
    QVERIFY(next != nullptr);
    // The next widget in tab order is a tool button that is a child of the edit, so Tab reaches
    // the browse button without leaving the path field.
    QCOMPARE(next->parentWidget(), edit);
    QVERIFY(next->inherits("QToolButton"));
}

void TestMainForm::endingLineOpensTheBackupAndTheLogKeepsIt() {
    start();
    TfrmMain* form = mainForm();
    form->PathOut->setPath(FRoot);
    form->spnCurNo->SetValue(3);
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup ok"));

    const QString folder = FRoot + QStringLiteral("Thunderbird3/");
    const QString ending = form->lblEnding->text();
    // The ending line counts the three profile files and names the backup folder with its trailing
    // separator.
    QVERIFY2(ending.startsWith(QStringLiteral("Backed up 3 files, ")) &&
                 ending.contains(QStringLiteral(" to ") + folder + QStringLiteral(" in ")),
             qPrintable(ending));
    QCOMPARE(form->pnlBottom->currentWidget(), form->pnlEnding);
    // Records open-URL requests only while it exists, so it is created before the click on the
    // open button.
    RecordingShellPresenter shell;
    QTest::mouseClick(form->btnOpenBackup, Qt::LeftButton);
    QCOMPARE(shell.calls().size(), 1);
    QCOMPARE(shell.calls().first().url, QUrl::fromLocalFile(folder));

    // The log has the backup's start and its end, and opens at any time.
    QVERIFY(LoggedAt(lvInfos).contains(ending));
    QVERIFY(!frmRamLog->isVisible());
    QTest::mouseClick(form->btnLog, Qt::LeftButton);
    QVERIFY(frmRamLog->isVisible());
    const TLogLines& lines = AppData->RamLog->Lines();
    bool started = false;
    // Looks for a bold line naming the folder without its trailing separator; chopped(1) drops
    // that last character.
    for (qsizetype i = 0; i < lines.Count(); ++i)
        started = started || (lines.Item(i).Bold && lines.Item(i).Msg.contains(folder.chopped(1)));
    QVERIFY(started);
}

void TestMainForm::keepsTheLastBackupsAfterAGoodOne() {
    start();
    TfrmMain* form = mainForm();
    form->PathOut->setPath(FRoot);
    // Backups 1, 2 and 3 are made while the last 2 are kept, so after the third one folder 1 and
    // its side files are gone.
    form->spnCurNo->SetValue(1);
    form->spnKeepLast->SetValue(2);
    for (int backup = 1; backup <= 3; ++backup) {
        // Waits out the guard time before each click, so that no click is ignored.
        QTest::qWait(TfrmMain::MeaningChangeGuardMs);
        QTest::mouseClick(form->btnStart, Qt::LeftButton);
        QCOMPARE(form->windowTitle(), QStringLiteral("Backup ok"));
    }

    // Each kept backup leaves its folder and three side files with the same number.
    QCOMPARE(QDir(FRoot).entryList({QStringLiteral("Thunderbird*")},
                                   QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList(
                 {QStringLiteral("Thunderbird2"), QStringLiteral("Thunderbird2.json"),
                  QStringLiteral("Thunderbird2.sha256"), QStringLiteral("Thunderbird2.sources"),
                  QStringLiteral("Thunderbird3"), QStringLiteral("Thunderbird3.json"),
                  QStringLiteral("Thunderbird3.sha256"), QStringLiteral("Thunderbird3.sources")}));
    const QStringList deleted = LoggedAt(lvInfos).filter(QStringLiteral("Deleted Thunderbird1"));
    QCOMPARE(deleted.size(), 1);
    // Kept with the window's other settings, where an unattended backup reads it.
    form->close();
    QCOMPARE(TIniFile(TAppData::IniFile())
                 .ReadInteger(QStringLiteral("frmMain"), QStringLiteral("spnKeepLast"), -1),
             2);
}

void TestMainForm::doubleClickMakesOneBackup() {
    start();
    TfrmMain* form = mainForm();
    form->PathOut->setPath(FRoot);
    // The second press comes 100 ms after the first, by the events' own time stamps: after a
    // backup this short, it reaches a button that reads "Start backup" again.
    const QPoint centre = form->btnStart->rect().center();
    const QPoint global = form->btnStart->mapToGlobal(centre);
    const auto send = [&](QEvent::Type type, quint64 time, Qt::MouseButtons buttons) {
        QMouseEvent event(type, centre, global, Qt::LeftButton, buttons, Qt::NoModifier);
        event.setTimestamp(time);
        QApplication::sendEvent(form->btnStart, &event);
    };
    // An arbitrary base time; only the differences between the time stamps matter.
    const quint64 start = 1000000;
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + 10, Qt::NoButton);
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup ok"));
    // A second press and a double-click at the same time stamp, sent the way a real double click
    // arrives.
    send(QEvent::MouseButtonPress, start + 100, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, start + 100, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + 110, Qt::NoButton);

    // The double click made no second backup: only folder 0 exists, and the counter is 1.
    QCOMPARE(QDir(FRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Thunderbird0")});
    QCOMPARE(form->spnCurNo->Value(), 1);

    // A click of its own, well after, is a new backup.
    QTest::qWait(TfrmMain::MeaningChangeGuardMs);
    send(QEvent::MouseButtonPress, start + 5000, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + 5010, Qt::NoButton);
    QCOMPARE(form->spnCurNo->Value(), 2);
}

void TestMainForm::runningThunderbirdIsAskedAbout() {
    // Holds the profile's lock the way a running mail client does, so the window asks before
    // copying.
    const HeldProfileLock thunderbird(FProfile);
    QVERIFY(thunderbird.isHeld());
    start();
    TfrmMain* form = mainForm();
    form->PathOut->setPath(FRoot);
    // Answers No: the backup is refused, the root is not created, and the counter stays at 0.
    FBoxes->setAnswer(MessageBoxPresenter::idNo);

    QTest::mouseClick(form->btnStart, Qt::LeftButton);

    QCOMPARE(FBoxes->boxes().size(), 1);
    QCOMPARE(FBoxes->boxes().first().text,
             QStringLiteral("Thunderbird is using this profile. Mail that changes during the copy "
                            "can be saved half-written. Close Thunderbird first, then click Yes to "
                            "back up, or No to stop."));
    QCOMPARE(FBoxes->boxes().first().flags & 0x0F, MessageBoxPresenter::mbYesNo);
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup abborted"));
    QVERIFY(!QFileInfo::exists(FRoot));
    QCOMPARE(form->spnCurNo->Value(), 0);
}

namespace {

int RunSavedBackup() {
    QProcess cli;
    // Runs the command-line backup given by the build macro with --saved and waits up to 120
    // seconds. The result is -1 if the process did not finish in that time or never started, and
    // its exit code otherwise.
    cli.start(QStringLiteral(PELLIWICK_BACKUP_CLI), {QStringLiteral("--saved")});
    return cli.waitForFinished(120000) ? cli.exitCode() : -1;
}

// A wide check box takes a click only on its mark and its text, not in its middle.
void ClickOnTheMark(QCheckBox* Box) {
    // Clicks 4 pixels from the left edge, halfway down, where the mark is drawn.
    QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(4, Box->height() / 2));
}

int SavedNumber() {
    // The stored next number, or -1 when the INI file holds none.
    return TIniFile(TAppData::IniFile())
        .ReadInteger(QStringLiteral("frmMain"), QStringLiteral("spnCurNo"), -1);
}

} // namespace

void TestMainForm::unattendedBackupWhileTheWindowIsOpen() {
    start();
    TfrmMain* form = mainForm();
    form->PathOut->setPath(FRoot);
    // Backup 3 from the window stores 4 as the next number.
    form->spnCurNo->SetValue(3);
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QCOMPARE(SavedNumber(), 4);

    // The evening's unattended backup takes 4 and stores 5 while the window still shows 4.
    QCOMPARE(RunSavedBackup(), 0);
    QCOMPARE(SavedNumber(), 5);
    QCOMPARE(form->spnCurNo->Value(), 4);

    // The window's next backup uses the stored 5, not the 4 it still shows, and then moves on to
    // 6; the folders are 3, 4 and 5.
    QTest::qWait(TfrmMain::MeaningChangeGuardMs);
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup ok"));
    QCOMPARE(form->spnCurNo->Value(), 6);
    stop();
    QCOMPARE(SavedNumber(), 6);
    QCOMPARE(QDir(FRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("Thunderbird3"), QStringLiteral("Thunderbird4"),
                          QStringLiteral("Thunderbird5")}));
}

void TestMainForm::windowWaitsForARunningUnattendedBackup() {
    // 48 << 20 bytes keep the command-line backup running long enough for the window to try during
    // it.
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Archive"), RandomBytes(48 << 20, 9));
    start();
    TfrmMain* form = mainForm();
    form->PathOut->setPath(FRoot);
    // Backup 7 from the window stores 8, which the command-line backup then takes.
    form->spnCurNo->SetValue(7);
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QCOMPARE(SavedNumber(), 8);
    QTest::qWait(TfrmMain::MeaningChangeGuardMs);

    // The unattended backup holds the number from reading it to storing the next one.
    QProcess cli;
    cli.start(QStringLiteral(PELLIWICK_BACKUP_CLI), {QStringLiteral("--saved")});
    QVERIFY(cli.waitForStarted());
    const QString staging = FRoot + QStringLiteral("Thunderbird8.partial");
    // Polls every millisecond until the command-line backup's staging folder for 8 appears or the
    // process ends.
    while (cli.state() == QProcess::Running && !QFileInfo::exists(staging))
        QTest::qWait(1);
    if (cli.state() != QProcess::Running)
        QSKIP("The unattended backup ended before the window could try");
    // Drops earlier boxes, so that only the refusal below is counted.
    FBoxes->clear();
    // The command-line backup holds the number, so the window refuses with one box and makes no
    // backup.
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QVERIFY(cli.waitForFinished(120000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(FBoxes->boxes().size(), 1);
    QVERIFY2(FBoxes->boxes().first().text.startsWith(
                 QStringLiteral("An unattended backup is running just now.")),
             qPrintable(FBoxes->boxes().first().text));
    // The command-line backup stored 9 once it had used 8.
    QCOMPARE(SavedNumber(), 9);

    // Once it is over, the window goes on from the number it stored.
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup ok"));
    QCOMPARE(QDir(FRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("Thunderbird7"), QStringLiteral("Thunderbird8"),
                          QStringLiteral("Thunderbird9")}));
    stop();
    QCOMPARE(SavedNumber(), 10);
}

int main(int argc, char* argv[]) {
    // The application object must exist before any widget; qExec then runs the private slots in
    // their order of declaration.
    TApplication app(argc, argv);
    TestMainForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestMainForm.moc"

// The list follows the root as it is typed, shows a backup as soon as it is made, and keeps its
// columns with the window's other settings.
void TestMainForm::backupsPanelFollowsTheWindow() {
    start();
    TfrmMain* form = mainForm();
    QTreeWidget* list = form->pnlBackups->lstBackups;
    form->PathOut->setPath(FRoot);
    // The panel follows the root after it is typed rather than at once, so the checks are retried.
    QTRY_COMPARE(form->pnlBackups->root(), FRoot);
    QTRY_VERIFY(form->pnlBackups->lblSpace->text().startsWith(QStringLiteral("No backups yet")));
    QCOMPARE(list->topLevelItemCount(), 0);

    form->spnCurNo->SetValue(7);
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup ok"));
    QTRY_COMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(BackupsPanel::ColNumber), QStringLiteral("7"));
    QCOMPARE(list->topLevelItem(0)->text(BackupsPanel::ColState), QStringLiteral("complete"));

    // A changed column width and sort order must be stored by stop and restored by the next start.
    list->header()->resizeSection(BackupsPanel::ColMade, 211);
    list->sortByColumn(BackupsPanel::ColSize, Qt::AscendingOrder);
    stop();
    start();
    list = mainForm()->pnlBackups->lstBackups;
    QCOMPARE(list->header()->sectionSize(BackupsPanel::ColMade), 211);
    QCOMPARE(list->header()->sortIndicatorSection(), int(BackupsPanel::ColSize));
    QCOMPARE(list->header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

// The autostart entry the application keeps is seen and switched in the window, at once.
void TestMainForm::startUpBoxSwitchesTheAutostartEntry() {
    // The entry is a file under the user's configuration folder; the checks below only test
    // whether it exists.
    const QString entry = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          QStringLiteral("/autostart/TestMainForm.desktop");
    start();
    TfrmMain* form = mainForm();
    const auto click = [form] { ClickOnTheMark(form->chkAutoStartUp); };
    // A first run turns it on.
    QVERIFY(form->chkAutoStartUp->isChecked());

    // One click turns the option off: the flag is cleared and the entry removed at once, not at
    // close.
    click();
    QVERIFY(!AppData->AutoStartUp);
    QVERIFY(!QFile::exists(entry));
    click();
    QVERIFY(QFile::exists(entry));
    click();
    QVERIFY(!QFile::exists(entry));
    stop();

    // After a restart the box shows the stored off state, and the entry is still absent.
    start();
    QVERIFY(!mainForm()->chkAutoStartUp->isChecked());
    QVERIFY(!QFile::exists(entry));
}

// The switch writes the units for the profile shown, saves the interval where the unattended
// backup reads it, and shows the last backup and when the next one is due.
void TestMainForm::automaticBackupSwitchWritesTheUnits() {
    // Created before start, because the window asks the manager while it starts, which decides
    // whether the switch is enabled.
    FakeUserSystemd systemd;
    start<SystemdMainForm>();
    TfrmMain* form = mainForm();
    QVERIFY(form->chkAutoBackup->isEnabled());
    QVERIFY(!form->chkAutoBackup->isChecked());
    form->PathOut->setPath(FRoot);
    // An interval of 2 days, which must reach the saved settings that the unattended backup reads.
    form->spnAutoDays->SetValue(2);
    const auto click = [form] { ClickOnTheMark(form->chkAutoBackup); };

    click();
    QVERIFY(form->chkAutoBackup->isChecked());
    QVERIFY(systemd.calls.contains(
        QStringLiteral("--user enable --now pelliwick-backup.timer pelliwick-backup.path")));
    const QString units = AutomaticBackupUnits::UnitFolder();
    // The path unit watches the shown profile's ".parentlock" file.
    QVERIFY(
        Contents(units + QStringLiteral("pelliwick-backup.path"))
            .contains((QStringLiteral("PathChanged=") + FProfile + QStringLiteral(".parentlock\n"))
                          .toUtf8()));
    QVERIFY(QFile::exists(units + QStringLiteral("pelliwick-backup.timer")));
    SavedBackupSettings saved;
    QVERIFY(SavedBackupSettings::Read(saved));
    QCOMPARE(saved.autoDays, 2);
    QCOMPARE(saved.root, FRoot);
    // With no backup made yet, the next one is due at once.
    QCOMPARE(form->lblSchedule->text(),
             QStringLiteral("Last backup: none yet. Next backup due: now"));

    form->spnCurNo->SetValue(6);
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup ok"));
    // The schedule line is updated after the backup ends, so the check is retried until it names
    // today's backup 6.
    QTRY_VERIFY2(form->lblSchedule->text().startsWith(QStringLiteral("Last backup: today ")),
                 qPrintable(form->lblSchedule->text()));
    QVERIFY2(
        form->lblSchedule->text().contains(QStringLiteral(", Thunderbird6, ok. Next backup due: ")),
        qPrintable(form->lblSchedule->text()));
    QVERIFY(!form->lblSchedule->text().endsWith(QStringLiteral("due: now")));

    // Turning it off disables the units and removes their files.
    click();
    QVERIFY(!form->chkAutoBackup->isChecked());
    QVERIFY(!systemd.enabled);
    QVERIFY(!QFile::exists(units + QStringLiteral("pelliwick-backup.path")));
    QVERIFY(!QFile::exists(units + QStringLiteral("pelliwick-backup.service")));
    stop();
}

void TestMainForm::automaticBackupSwitchWithoutSystemd() {
    FakeUserSystemd systemd;
    // With a stopped manager every call fails, so the switch starts disabled and its tooltip gives
    // the reason.
    systemd.running = false;
    start<SystemdMainForm>();
    TfrmMain* form = mainForm();
    QVERIFY(!form->chkAutoBackup->isEnabled());
    QCOMPARE(form->chkAutoBackup->toolTip(), AutomaticBackupUnits::NotAvailableText);
    // A backup re-enables the window's inputs, but not a switch that cannot work.
    form->PathOut->setPath(FRoot);
    // A finished backup re-enables the other inputs, but this switch must stay disabled.
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup ok"));
    QVERIFY(!form->chkAutoBackup->isEnabled());
    stop();
}

// An unattended backup stores its next number, then goes on deleting old backups under the lock:
// a window that saves meanwhile takes that number, and never writes its own older one over it.
void TestMainForm::windowSaveKeepsTheNumberOfAnUnattendedBackup() {
    // The stored number from the saved settings, or -1 when they cannot be read.
    const auto savedNumber = [] {
        SavedBackupSettings saved;
        return SavedBackupSettings::Read(saved) ? saved.number : -1;
    };
    // The first run stores 4.
    start();
    mainForm()->PathOut->setPath(FRoot);
    mainForm()->spnCurNo->SetValue(4);
    stop();
    QCOMPARE(savedNumber(), 4);

    start();
    {
        // Takes the number lock the way an unattended backup does and stores 5 while the window,
        // still showing 4, is open.
        const BackupNumberLock unattended(true);
        QVERIFY(unattended.held());
        SavedBackupSettings::WriteNumber(5);
        // A changed setting means stop has something to save; stop runs inside the lock's scope,
        // as it would during the unattended backup's deleting phase.
        mainForm()->spnKeepLast->SetValue(2);
        stop();
    }
    // The window's save kept the 5 and did not write its own 4 over it.
    QCOMPARE(savedNumber(), 5);
}
