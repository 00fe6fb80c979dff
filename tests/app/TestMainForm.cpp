#include "FixedDesktopGeometry.h"
#include "FixtureFiles.h"
#include "RecordingMessageBoxPresenter.h"
#include "TAppData.h"
#include "TApplication.h"
#include "TIniFile.h"
#include "TLogGrid.h"
#include "TOvaloPathEdit.h"
#include "TOvaloSpinEdit.h"
#include "TemporaryHome.h"
#include "TfrmMain.h"
#include "TfrmRamLog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <memory>

namespace {

// The messages of the application log's lines at Level.
QStringList LoggedAt(TLogVerbLvl Level) {
    QStringList messages;
    const TLogLines& lines = AppData->RamLog->Lines();
    for (qsizetype i = 0; i < lines.Count(); ++i)
        if (lines.Item(i).Level == Level)
            messages.append(lines.Item(i).Msg);
    return messages;
}

} // namespace

// Drives the program as its entry does: application object, main window, log window, event loop.
class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartShowsTheDefaults();
    void backupRefusalAndRestart();
    void failedFileIsLoggedAndShowsTheLog();
    void warningShowsTheLogOnlyWhenAsked_data();
    void warningShowsTheLogOnlyWhenAsked();
    void unwritableIniIsLogged();
    void nothingSavedBeforeTheStateWasLoaded();

private:
    void start();
    void stop();
    TfrmMain* mainForm() const { return static_cast<TfrmMain*>(TForm::ApplicationMainForm()); }

    std::unique_ptr<TemporaryHome> FHome;
    std::unique_ptr<RecordingMessageBoxPresenter> FBoxes;
    std::unique_ptr<FixedDesktopGeometry> FDesktop;
    std::unique_ptr<TAppData> FAppData;
    QString FProfile;
    QString FRoot;
};

void TestMainForm::init() {
    FHome = std::make_unique<TemporaryHome>();
    QVERIFY(FHome->isValid());
    FBoxes = std::make_unique<RecordingMessageBoxPresenter>();
    FDesktop = std::make_unique<FixedDesktopGeometry>(QRect(0, 0, 1600, 1000), QSize(1600, 1000));
    FProfile = FHome->filePath(QStringLiteral("HOME/.thunderbird/abcd1234.default-release/"));
    FRoot = FHome->filePath(QStringLiteral("backups/"));
    WriteFile(FHome->filePath(QStringLiteral("HOME/.thunderbird/profiles.ini")),
              "[Profile0]\nName=default-release\nIsRelative=1\n"
              "Path=abcd1234.default-release\nDefault=1\n");
    WriteFile(FProfile + QStringLiteral("prefs.js"), "user_pref(\"a\", 1);\n");
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Inbox"), "From - mail\n");
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Inbox.msf"), "index\n");
}

void TestMainForm::cleanup() {
    stop();
    FDesktop.reset();
    FBoxes.reset();
    FHome.reset();
}

void TestMainForm::start() {
    FAppData = std::make_unique<TAppData>(QStringLiteral("Pelliwick"), QString(), true);
    AppData->CreateMainForm<TfrmMain>(true, true, flNone);
    TfrmRamLog::CreateFormAppData();
    // MSG_LateInitialize was posted; the event loop delivers it before anything else.
    QCoreApplication::sendPostedEvents();
}

void TestMainForm::stop() {
    FAppData.reset();
}

void TestMainForm::firstStartShowsTheDefaults() {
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
}

void TestMainForm::backupRefusalAndRestart() {
    start();
    TfrmMain* form = mainForm();
    form->PathIn->setPath(FProfile);
    form->PathOut->setPath(FRoot);
    form->spnCurNo->SetValue(3);
    const QLineEdit* rootEdit = form->PathOut->findChild<QLineEdit*>();
    QVERIFY(rootEdit != nullptr);
    QCOMPARE(rootEdit->palette().color(QPalette::Base), TOvaloPathEdit::MissingPathColor());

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

    form->spnCurNo->SetValue(3);
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QCOMPARE(form->windowTitle(), QStringLiteral("Backup abborted"));
    QCOMPARE(form->spnCurNo->Value(), 3);
    QCOMPARE(FBoxes->boxes().size(), 1);
    QCOMPARE(FBoxes->boxes().first().text,
             QStringLiteral("Folder already exists - ") + FRoot + QStringLiteral("Thunderbird3/"));

    form->spnCurNo->SetValue(4);
    const QString otherProfile = FHome->filePath(QStringLiteral("other profile/"));
    QVERIFY(QDir().mkpath(otherProfile));
    form->PathIn->setPath(otherProfile);
    form->setGeometry(120, 80, 700, 260);
    stop();

    start();
    form = mainForm();
    QCOMPARE(form->PathIn->Path(), otherProfile);
    QCOMPARE(form->PathOut->Path(), FRoot);
    QCOMPARE(form->spnCurNo->Value(), 4);
    QCOMPARE(form->geometry(), QRect(120, 80, 700, 260));
    QVERIFY(!form->lblInfo->isVisible());
}

void TestMainForm::failedFileIsLoggedAndShowsTheLog() {
    const QString fifo = FProfile + QStringLiteral("pipe");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    start();
    TfrmMain* form = mainForm();
    form->PathOut->setPath(FRoot);
    QVERIFY(!frmRamLog->isVisible());

    // The error is logged while the copy runs, and brings the log window up: try to start a
    // second backup from there.
    bool inputsEnabled = true;
    connect(frmRamLog->Log, &TLogGrid::PopUpRequested, this, [&] {
        inputsEnabled = form->btnStart->isEnabled() || form->PathIn->isEnabled() ||
                        form->PathOut->isEnabled() || form->spnCurNo->isEnabled();
        QTest::mouseClick(form->btnStart, Qt::LeftButton);
        form->btnStartClick();
    });
    QTest::mouseClick(form->btnStart, Qt::LeftButton);
    QVERIFY(!inputsEnabled);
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
    QVERIFY(box->isChecked());
    if (!checked)
        QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(AppData->ShowLogOnError(), checked);

    AppData->LogInfo(QStringLiteral("just so you know"));
    QVERIFY(!frmRamLog->isVisible());
    AppData->LogWarn(QStringLiteral("the disk is almost full"));
    QCOMPARE(frmRamLog->isVisible(), checked);
}

void TestMainForm::unwritableIniIsLogged() {
    start();
    // A folder where the INI file should be: no write can replace it, whoever runs the test.
    QVERIFY(QDir().mkpath(TAppData::IniFile()));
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
    stop();

    // Gone again before the event loop delivered the late initialisation: the design values it
    // shows must not replace the stored ones.
    FAppData = std::make_unique<TAppData>(QStringLiteral("Pelliwick"), QString(), true);
    AppData->CreateMainForm<TfrmMain>(true, true, flNone);
    QCOMPARE(mainForm()->spnCurNo->Value(), 0);
    stop();
    QCoreApplication::sendPostedEvents();

    start();
    QCOMPARE(mainForm()->PathOut->Path(), otherRoot);
    QCOMPARE(mainForm()->spnCurNo->Value(), 12);
}

int main(int argc, char* argv[]) {
    TApplication app(argc, argv);
    TestMainForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestMainForm.moc"
