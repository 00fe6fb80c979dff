/*
 * Tests how forms keep their placement and control values in the application's INI file, and how
 * they are kept on the desktop. initTestCase builds one TAppData with its RAM log, a message box
 * recorder and a fixed 1920 x 1080 desktop, all shared by the whole run. Before each test, init
 * clears the main form, the Initializing flag and the INI file. The placement tests call
 * FitInArea, KeepOnDesktop and CenterInParent directly. The other tests go through SaveFormState
 * and LoadFormState and then check the file, the file events or the last log line they leave.
 */
#include "EIniFileException.h"
#include "Exception.h"
#include "FileEventCounter.h"
#include "FixedDesktopGeometry.h"
#include "FormState.h"
#include "RecordingMessageBoxPresenter.h"
#include "TAppData.h"
#include "TForm.h"
#include "TIniFile.h"
#include "TemporaryHome.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// A control whose restoring fails the way a failed INI operation does.
class FailingSpin : public QSpinBox {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)

public:
    explicit FailingSpin(QWidget* parent) : QSpinBox(parent) {}
    int Value() const { return value(); }
    // Any write of the property raises, whatever the value.
    void SetValue(int) { throw EIniFileException(u"Unable to write to somewhere"_s); }
};

class TestFormState : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void fitInArea_data();
    void fitInArea();
    void keepOnDesktopUsesTheVirtualDesktopSize();
    void placementNearTheIntegerLimitEndsOnScreen();
    void centerInParent_data();
    void centerInParent();
    void formStateRoundTrip();
    void formSavedInOneSaveAndNotAgainUnchanged();
    void loadingStartsFromTheMainFormsFont();
    void failedSaveIsLogged();
    void failedLoadIsLoggedAndLeavesPlacement();
    void mainFormNotSavedWhileInitializing();
    void otherErrorsPropagate();

private:
    QString LastLogLine() const;

    TemporaryHome FTemp;
    std::unique_ptr<TAppData> FApp;
    std::unique_ptr<RecordingMessageBoxPresenter> FBoxes;
    std::unique_ptr<FixedDesktopGeometry> FDesktop;
};

void TestFormState::initTestCase() {
    QVERIFY(FTemp.isValid());
    // AppName is cleared before TAppData is built with its own name.
    TAppData::AppName.clear();
    FApp = std::make_unique<TAppData>(u"PelliwickState"_s);
    FBoxes = std::make_unique<RecordingMessageBoxPresenter>();
    // Work area and desktop size are both 1920 x 1080, which matches the limits checked in
    // placementNearTheIntegerLimitEndsOnScreen and the 1920 used in formStateRoundTrip.
    FDesktop = std::make_unique<FixedDesktopGeometry>(QRect(0, 0, 1920, 1080), QSize(1920, 1080));
}

void TestFormState::cleanupTestCase() {
    FDesktop.reset();
    FBoxes.reset();
    FApp.reset();
}

void TestFormState::init() {
    TAppData::Initializing = false;
    TForm::SetApplicationMainForm(nullptr);
    // A file left behind by an earlier test would change what loading finds and whether a save
    // changes anything.
    QFile::remove(TAppData::IniFile());
}

void TestFormState::cleanup() {
    // This removes a folder made at the INI file's path, as failedSaveIsLogged does.
    QDir(TAppData::IniFile()).removeRecursively();
}

QString TestFormState::LastLogLine() const {
    const TLogLines& lines = FApp->RamLog->Lines();
    // An empty log gives an empty string, so the comparisons fail instead of reading past the end.
    return lines.Count() ? lines.Item(lines.Count() - 1).Msg : QString();
}

void TestFormState::fitInArea_data() {
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QRect>("fitted");
    // Area 1920 x 1080.
    QTest::newRow("inside: unchanged") << QRect(100, 50, 400, 300) << QRect(100, 50, 400, 300);
    // Past the right edge, the window is pulled back until half its width shows: 1920 - 400 / 2 =
    // 1720.
    QTest::newRow("far right: half of it back")
        << QRect(5000, 50, 400, 300) << QRect(1720, 50, 400, 300);
    QTest::newRow("above: to the top") << QRect(100, -30, 400, 300) << QRect(100, 0, 400, 300);
    QTest::newRow("left of it: to the left") << QRect(-5, 50, 400, 300) << QRect(0, 50, 400, 300);
    // The top at 1071 is within 10 of 1080, so the window moves up until half its height shows:
    // 1080 - 301 / 2 = 930 with integer division.
    QTest::newRow("within 10 of the bottom")
        << QRect(100, 1071, 400, 301) << QRect(100, 930, 400, 301);
    // At 1910, 10 pixels still show, so the window stays where it is.
    QTest::newRow("10 from the right edge stays")
        << QRect(1910, 50, 400, 300) << QRect(1910, 50, 400, 300);
    QTest::newRow("too large: shrunk") << QRect(0, 0, 2500, 1500) << QRect(0, 0, 1920, 1080);
    // The height is first cut to 1080, and then the top goes to 1080 - 1080 / 2 = 540.
    QTest::newRow("below and too high: shrunk, then moved")
        << QRect(0, 2000, 100, 1200) << QRect(0, 540, 100, 1080);
    // The width is cut to 1920 first, so the left becomes 1920 - 960 = 960 and the whole window
    // ends up on screen.
    QTest::newRow("far right and far too wide: ends on screen")
        << QRect(5000, 50, 9000, 300) << QRect(960, 50, 1920, 300);
}

void TestFormState::fitInArea() {
    QFETCH(QRect, bounds);
    QFETCH(QRect, fitted);
    TForm form;
    form.setGeometry(bounds);
    FitInArea(&form, 1920, 1080);
    QCOMPARE(form.geometry(), fitted);
}

void TestFormState::keepOnDesktopUsesTheVirtualDesktopSize() {
    // Two screens, the second left of the primary one: only the size counts.
    const FixedDesktopGeometry desktop(QRect(-1280, 0, 3200, 1080), QSize(1920, 1080));
    TForm form;
    form.setGeometry(5000, -30, 400, 300);
    KeepOnDesktop(&form);
    QCOMPARE(form.geometry(), QRect(3000, 0, 400, 300));
}

// Numbers no screen has, as a damaged or hand-edited file may hold: the window still opens on the
// desktop, and is saved back there.
void TestFormState::placementNearTheIntegerLimitEndsOnScreen() {
    TIniFile ini(TAppData::IniFile());
    // Left at the largest int and Top at the smallest, so the placement arithmetic is tested at
    // the edges of the int range.
    ini.WriteInteger(u"frmHuge"_s, u"Left"_s, 2147483647);
    ini.WriteInteger(u"frmHuge"_s, u"Width"_s, 99999999);
    ini.WriteInteger(u"frmHuge"_s, u"Top"_s, -2147483647 - 1);
    ini.WriteInteger(u"frmHuge"_s, u"Height"_s, 2147483647);
    TForm form;
    form.SetName(u"frmHuge"_s);
    LoadFormState(&form, flPositionOnly);
    const QRect desktop(0, 0, 1920, 1080);
    // If the check fails, its message shows the geometry that was loaded.
    QVERIFY2(desktop.intersects(form.geometry()), qPrintable(QDebug::toString(form.geometry())));
    // Limits of 1910 and 1070 leave at least 10 pixels of the window on the 1920 x 1080 desktop.
    QVERIFY(form.Left() >= 0 && form.Left() <= 1910);
    QVERIFY(form.Top() >= 0 && form.Top() <= 1070);

    // The saved Left is the corrected value, not the one that was read from the file.
    SaveFormState(&form, flPositionOnly);
    QCOMPARE(TIniFile(TAppData::IniFile()).ReadInteger(u"frmHuge"_s, u"Left"_s, -1), form.Left());
}

void TestFormState::centerInParent_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("position");
    // The parent's client area is 800 x 600 at 100, 50.
    QTest::newRow("smaller") << QSize(200, 100) << QPoint(300, 250);
    QTest::newRow("wider and higher") << QSize(1000, 700) << QPoint(200, 100);
}

void TestFormState::centerInParent() {
    QFETCH(QSize, size);
    QFETCH(QPoint, position);
    TForm parent;
    parent.setGeometry(100, 50, 800, 600);
    TForm form;
    form.setGeometry(QRect(QPoint(7, 7), size));
    CenterInParent(&form, &parent);
    QCOMPARE(form.geometry(), QRect(position, size));
}

void TestFormState::formStateRoundTrip() {
    TForm form;
    form.SetName(u"frmState"_s);
    auto* check = new QCheckBox(&form);
    check->setObjectName(u"chkState"_s);
    check->setChecked(true);
    // Left 5000 is off the desktop, and saving stores it unchanged.
    form.setGeometry(5000, 40, 300, 200);
    SaveFormState(&form, flFull);
    const TIniFile ini(TAppData::IniFile());
    // A checked box is stored as 1.
    QCOMPARE(ini.ReadString(u"frmState"_s, u"chkState"_s, QString()), u"1"_s);
    QCOMPARE(ini.ReadString(u"frmState"_s, u"Left"_s, QString()), u"5000"_s);

    check->setChecked(false);
    form.setGeometry(0, 0, 10, 10);
    LoadFormState(&form, flFull);
    QVERIFY(check->isChecked());
    // Loading pulls the window back until half of its 300 width shows, giving 1920 - 150.
    QCOMPARE(form.geometry(), QRect(1920 - 150, 40, 300, 200));
}

void TestFormState::formSavedInOneSaveAndNotAgainUnchanged() {
    const QFileInfo ini(TAppData::IniFile());
    // Counts how often the INI file is replaced in its folder.
    FileEventCounter events(ini.absolutePath(), ini.fileName());
    QVERIFY(events.isValid());
    TForm form;
    form.SetName(u"frmOnce"_s);
    auto* check = new QCheckBox(&form);
    check->setObjectName(u"chkOnce"_s);
    auto* edit = new QLineEdit(&form);
    edit->setObjectName(u"edtOnce"_s);
    auto* spin = new QSpinBox(&form);
    spin->setObjectName(u"spnOnce"_s);
    form.setGeometry(100, 40, 300, 200);

    // The placement and the three controls reach the file through a single replacement, not one
    // per value.
    SaveFormState(&form, flFull);
    QCOMPARE(events.replacements(), 1);
    // Saving the same state again leaves the file untouched.
    SaveFormState(&form, flFull);
    QCOMPARE(events.replacements(), 1);
    edit->setText(u"changed"_s);
    spin->setValue(7);
    SaveFormState(&form, flFull);
    QCOMPARE(events.replacements(), 2);
    const TIniFile file(TAppData::IniFile());
    QCOMPARE(file.ReadString(u"frmOnce"_s, u"edtOnce"_s, QString()), u"changed"_s);
    QCOMPARE(file.ReadInteger(u"frmOnce"_s, u"spnOnce"_s, -1), 7);
}

void TestFormState::loadingStartsFromTheMainFormsFont() {
    TForm mainForm;
    QFont font = mainForm.Font();
    font.setPointSize(17);
    mainForm.SetFont(font);
    TForm::SetApplicationMainForm(&mainForm);
    TForm form;
    form.SetName(u"frmFont"_s);
    LoadFormState(&form, flPositionOnly);
    // Nothing is stored for frmFont, yet the point size comes from the main form.
    QCOMPARE(form.Font().pointSize(), 17);
}

void TestFormState::failedSaveIsLogged() {
    // A folder in the place of the file makes every write fail.
    QVERIFY(QDir().mkpath(TAppData::IniFile()));
    TForm form;
    form.SetName(u"frmFail"_s);
    SaveFormState(&form, flPositionOnly);
    // The failure is caught and logged with the file name at warning level, not raised.
    QCOMPARE(LastLogLine(), u"Cannot save INI file: "_s + TAppData::IniFile());
    QCOMPARE(FApp->RamLog->Lines().Item(FApp->RamLog->Lines().Count() - 1).Level, lvWarnings);
}

void TestFormState::failedLoadIsLoggedAndLeavesPlacement() {
    TIniFile ini(TAppData::IniFile());
    ini.WriteInteger(u"frmFail"_s, u"Left"_s, 5000);
    // The stored 3 leads LoadFormState to set the FailingSpin, and that set raises.
    ini.WriteInteger(u"frmFail"_s, u"spnFail"_s, 3);
    TForm form;
    form.SetName(u"frmFail"_s);
    (new FailingSpin(&form))->setObjectName(u"spnFail"_s);
    LoadFormState(&form, flFull);
    QCOMPARE(LastLogLine(), u"Cannot load INI file: "_s + TAppData::IniFile());
    // Kept where the file put it: the desktop check is skipped.
    QCOMPARE(form.Left(), 5000);
}

void TestFormState::mainFormNotSavedWhileInitializing() {
    TForm form;
    form.SetName(u"frmMain"_s);
    TForm::SetApplicationMainForm(&form);
    TAppData::Initializing = true;
    // While Initializing is set, saving the main form writes nothing, not even the file.
    SaveFormState(&form, flFull);
    QVERIFY(!QFile::exists(TAppData::IniFile()));

    TForm other;
    other.SetName(u"frmOther"_s);
    // Other forms are still saved while initializing.
    SaveFormState(&other, flPositionOnly);
    QVERIFY(TIniFile(TAppData::IniFile()).SectionExists(u"frmOther"_s));
}

void TestFormState::otherErrorsPropagate() {
    TForm form;
    form.SetName(u"frmBad"_s);
    // A line edit left without an object name makes the save raise Exception, which is passed on
    // rather than turned into a log line the way INI failures are.
    new QLineEdit(&form);
    QVERIFY_THROWS_EXCEPTION(Exception, SaveFormState(&form, flFull));
}

QTEST_MAIN(TestFormState)
#include "TestFormState.moc"
