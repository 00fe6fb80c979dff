/*
 * Drives the log window frmRamLog through a TAppData built anew for each test. Each test runs in
 * its own temporary home, on a fixed 1920x1080 desktop whose bottom panel leaves 1920x1040 usable.
 * StartApp creates the application data, then its main form, then the log window, in that order.
 * cleanup destroys the application first and then checks that the window went with it. Some tests
 * restart the application within one test to see what the window keeps across runs. The placement
 * rows call PlacementBeside directly, while the pop-up tests go through logging.
 */
#include "EAssertionFailed.h"
#include "FixedDesktopGeometry.h"
#include "TAppData.h"
#include "TLogGrid.h"
#include "TLogVisTrckbr.h"
#include "TemporaryHome.h"
#include "TfrmRamLog.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// A bare form standing in as the application's main window.
class MainForm : public TForm {
public:
    MainForm() { SetName(QStringLiteral("frmMain")); }
};

// The screen size the window is centred on when nothing is saved.
constexpr QSize Desktop(1920, 1080);
// The desktop without a panel along its bottom edge.
constexpr QRect Available(0, 0, 1920, 1040);

// Rows in the grid's model: the log lines that pass the window's verbosity filter.
int Rows(const TLogGrid* Grid) {
    return Grid->model()->rowCount();
}

} // namespace

class TestFormRamLog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void createdHiddenOnAppLog_data();
    void createdHiddenOnAppLog();
    void layoutGivesCaptionsRoom_data();
    void layoutGivesCaptionsRoom();
    void warningPopsUpOnlyWhenChecked_data();
    void warningPopsUpOnlyWhenChecked();
    void closingHidesAndErrorBringsItBack();
    void neverKeepsApplicationRunning();
    void clearEmptiesGridAndLog();
    void showTimeTogglesTimeColumn();
    void secondCreationRefused();
    void positionKeptAcrossRuns_data();
    void positionKeptAcrossRuns();
    void placementBeside_data();
    void placementBeside();
    void popsUpBesideMainWindow_data();
    void popsUpBesideMainWindow();
    void movedOverMainWindowComesBackBeside();
    void popUpLeavesFocus();

private:
    void StartApp(bool ShowLogOnError = true);

    std::unique_ptr<TemporaryHome> FHome;
    std::unique_ptr<FixedDesktopGeometry> FDesktop;
    std::unique_ptr<TAppData> FApp;
};

void TestFormRamLog::init() {
    FHome = std::make_unique<TemporaryHome>();
    QVERIFY(FHome->isValid());
    FDesktop =
        std::make_unique<FixedDesktopGeometry>(QRect(QPoint(0, 0), Desktop), Desktop, Available);
}

void TestFormRamLog::cleanup() {
    // The application goes first, while the temporary home and fixed desktop still exist for
    // anything it does as it closes.
    FApp.reset();
    // frmRamLog is a guarded pointer, so it turns null when the window is destroyed with the
    // application.
    QVERIFY(frmRamLog == nullptr);
    // positionKeptAcrossRuns sets this static flag, and it would otherwise carry into later tests.
    TAppData::Initializing = false;
    FDesktop.reset();
    FHome.reset();
}

void TestFormRamLog::StartApp(bool ShowLogOnError) {
    FApp = std::make_unique<TAppData>(QStringLiteral("Pelliwick"));
    FApp->SetShowLogOnError(ShowLogOnError);
    FApp->CreateMainForm<MainForm>(true, false, flNone);
    // Sets the global frmRamLog; a second call throws, as secondCreationRefused checks.
    TfrmRamLog::CreateFormAppData();
    QVERIFY(frmRamLog != nullptr);
}

void TestFormRamLog::createdHiddenOnAppLog_data() {
    QTest::addColumn<bool>("showLogOnError");
    QTest::newRow("show on error") << true;
    QTest::newRow("stay hidden on error") << false;
}

void TestFormRamLog::createdHiddenOnAppLog() {
    QFETCH(bool, showLogOnError);
    StartApp(showLogOnError);

    // Made at start but not shown, and not the main form, so it never stands in for the main
    // window.
    QVERIFY(frmRamLog->isHidden());
    QVERIFY(frmRamLog.data() != TForm::ApplicationMainForm());
    QCOMPARE(frmRamLog->Caption(), QStringLiteral("Log"));
    QCOMPARE(frmRamLog->chkLogOnError->isChecked(), showLogOnError);
    // The grid shows the application's RAM log without owning it.
    QCOMPARE(frmRamLog->Log->RamLog(), FApp->RamLog.get());
    QVERIFY(!frmRamLog->Log->OwnsRamLog());
    // The start-up line is an info line: it passes the window's filter.
    QCOMPARE(frmRamLog->Log->Verbosity(), lvInfos);
    QCOMPARE(frmRamLog->trkLogVerb->TrackBar()->value(), int(lvInfos));
    QCOMPARE(frmRamLog->trkLogVerb->Log(), frmRamLog->Log);
    QCOMPARE(Rows(frmRamLog->Log), 1);

    const Qt::WindowFlags flags = frmRamLog->windowFlags();
    // Maximise and system menu buttons, but no minimise button.
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
}

void TestFormRamLog::layoutGivesCaptionsRoom_data() {
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("application font") << 0;
    QTest::newRow("large font") << 24;
}

void TestFormRamLog::layoutGivesCaptionsRoom() {
    QFETCH(int, pixelSize);
    StartApp();
    // Zero keeps the application font; 24 px checks that wider captions widen their controls.
    if (pixelSize > 0) {
        QFont font = frmRamLog->font();
        font.setPixelSize(pixelSize);
        frmRamLog->SetFont(font);
    }
    frmRamLog->show();
    // Geometry is only final once the window is exposed and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(frmRamLog));

    // The designed sizes are the least a control gets; a wider caption widens it instead.
    const TfrmRamLog* form = frmRamLog;
    const QList<const QWidget*> captioned{form->chkShowTime, form->chkLogOnError, form->btnClear,
                                          form->trkLogVerb->VerboLabel};
    for (const QWidget* control : captioned)
        QVERIFY2(control->width() >= control->sizeHint().width(),
                 qPrintable(control->objectName()));
    QVERIFY(form->chkShowTime->width() >= 104);
    QVERIFY(form->chkLogOnError->width() >= 172);
    QVERIFY(form->btnClear->width() >= 68);
    QVERIFY(form->pnlBottom->height() >= 31);
    // The button fills the bottom panel except for 1 px above and 1 px below.
    QCOMPARE(form->btnClear->height(), form->pnlBottom->height() - 2);
    // The slider keeps its fixed width whatever the font.
    QCOMPARE(form->trkLogVerb->TrackBar()->width(), TLogVisTrckbr::SliderWidth);

    // Left to right along the bottom, 3 px inside the edges like the grid.
    QVERIFY(form->chkShowTime->geometry().right() < form->chkLogOnError->x());
    QVERIFY(form->chkLogOnError->geometry().right() < form->trkLogVerb->x());
    QVERIFY(form->trkLogVerb->geometry().right() < form->btnClear->x());
    QCOMPARE(form->chkShowTime->x(), 3);
    // right() is width - 1, so width - 4 leaves 3 px, matching the 3 px at the left.
    QCOMPARE(form->btnClear->geometry().right(), form->pnlBottom->width() - 4);
    QCOMPARE(form->pnlBottom->geometry().bottom(), form->Container->height() - 1);
    // The grid keeps 3 px at the left, right and top, and 3 px above the panel: its height is the
    // panel's top less 6.
    QCOMPARE(form->Log->geometry(),
             QRect(3, 3, form->Container->width() - 6, form->pnlBottom->y() - 6));
}

void TestFormRamLog::warningPopsUpOnlyWhenChecked_data() {
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("popsUp");
    // The box starts checked and each click toggles it: 0 and 2 clicks leave it checked, 1
    // unchecks it.
    QTest::newRow("left checked") << 0 << true;
    QTest::newRow("unchecked") << 1 << false;
    QTest::newRow("checked again") << 2 << true;
}

void TestFormRamLog::warningPopsUpOnlyWhenChecked() {
    QFETCH(int, clicks);
    QFETCH(bool, popsUp);
    StartApp();
    frmRamLog->show();
    for (int i = 0; i < clicks; ++i)
        QTest::mouseClick(frmRamLog->chkLogOnError, Qt::LeftButton);
    // The box writes through to both the application's setting and the RAM log's own flag.
    QCOMPARE(FApp->ShowLogOnError(), popsUp);
    QCOMPARE(FApp->RamLog->ShowOnError(), popsUp);
    frmRamLog->hide();

    // An info line never pops the window up; only the warning may.
    FApp->LogInfo(QStringLiteral("nothing to see"));
    QVERIFY(frmRamLog->isHidden());
    FApp->LogWarn(QStringLiteral("look here"));
    QCOMPARE(frmRamLog->isVisible(), popsUp);
    // Start-up line, info and warning: lines are logged whether or not the window pops up.
    QCOMPARE(Rows(frmRamLog->Log), 3);
}

void TestFormRamLog::closingHidesAndErrorBringsItBack() {
    StartApp();
    // With show-on-error on, an error shows the window that was created hidden.
    FApp->LogError(QStringLiteral("first"));
    QVERIFY(frmRamLog->isVisible());

    // close succeeds but only hides: the window and its pointer survive.
    QVERIFY(frmRamLog->close());
    QVERIFY(frmRamLog != nullptr);
    QVERIFY(frmRamLog->isHidden());

    FApp->LogError(QStringLiteral("second"));
    QVERIFY(frmRamLog->isVisible());
    // Start-up line and both errors; the hidden window kept receiving lines.
    QCOMPARE(Rows(frmRamLog->Log), 3);
}

void TestFormRamLog::neverKeepsApplicationRunning() {
    StartApp();
    TForm* mainForm = TForm::ApplicationMainForm();
    mainForm->show();
    frmRamLog->show();

    // Closes the main form once the loop runs, while the log window is still shown; exec must then
    // return 0.
    QTimer::singleShot(0, mainForm, &QWidget::close);
    // Ends the loop with a failure code if the log window keeps the application alive.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    // If exec has not returned after 5 s, the exit code 1 fails the comparison.
    watchdog.start(5000);
    QCOMPARE(QApplication::exec(), 0);
}

void TestFormRamLog::clearEmptiesGridAndLog() {
    StartApp();
    frmRamLog->show();
    FApp->LogImpo(QStringLiteral("one"));
    FApp->LogWarn(QStringLiteral("two"));
    // Start-up line plus the two logged lines.
    QCOMPARE(Rows(frmRamLog->Log), 3);

    QTest::mouseClick(frmRamLog->btnClear, Qt::LeftButton);
    QCOMPARE(Rows(frmRamLog->Log), 0);
    // Clearing empties the RAM log itself, not only the view.
    QCOMPARE(FApp->RamLog->Count(), 0);
}

void TestFormRamLog::showTimeTogglesTimeColumn() {
    StartApp();
    frmRamLog->show();
    const QAbstractItemModel* model = frmRamLog->Log->model();
    QVERIFY(!frmRamLog->chkShowTime->isChecked());
    // Only the message column until time is shown; the time column is then inserted first.
    QCOMPARE(model->columnCount(), 1);

    QTest::mouseClick(frmRamLog->chkShowTime, Qt::LeftButton);
    QVERIFY(frmRamLog->Log->ShowTime());
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Time"));

    QTest::mouseClick(frmRamLog->chkShowTime, Qt::LeftButton);
    QVERIFY(!frmRamLog->Log->ShowTime());
    QCOMPARE(model->columnCount(), 1);
}

void TestFormRamLog::secondCreationRefused() {
    StartApp();
    const TfrmRamLog* first = frmRamLog;
    try {
        TfrmRamLog::CreateFormAppData();
        QFAIL("a second log window was created");
    } catch (const EAssertionFailed& e) {
        // The refusal is an EAssertionFailed with this message, and the first window stays in
        // place.
        QCOMPARE(e.message(), QStringLiteral("Form log already created!!!"));
    }
    QCOMPARE(frmRamLog.data(), first);
}

void TestFormRamLog::positionKeptAcrossRuns_data() {
    QTest::addColumn<bool>("initializing");
    QTest::addColumn<QRect>("placed");
    QTest::addColumn<QRect>("restored");

    // Where the window goes with nothing saved: centred on the whole desktop, not on the available
    // area.
    const QRect centred((Desktop.width() - TfrmRamLog::DesignWidth) / 2,
                        (Desktop.height() - TfrmRamLog::DesignHeight) / 2, TfrmRamLog::DesignWidth,
                        TfrmRamLog::DesignHeight);
    QTest::newRow("saved") << false << QRect(100, 120, 700, 450) << QRect(100, 120, 700, 450);
    QTest::newRow("brought back onto the desktop")
        << false << QRect(1915, 120, 700, 450) << QRect(Desktop.width() - 350, 120, 700, 450);
    // While initialising nothing is saved, so the next start finds no position and centres the
    // window.
    QTest::newRow("not saved while initialising") << true << QRect(100, 120, 700, 450) << centred;
}

void TestFormRamLog::positionKeptAcrossRuns() {
    QFETCH(bool, initializing);
    QFETCH(QRect, placed);
    QFETCH(QRect, restored);

    StartApp();
    frmRamLog->setGeometry(placed);
    TAppData::Initializing = initializing;
    // Destroying the application destroys the window, which stores its geometry unless
    // Initializing is set; the next StartApp reads it back.
    FApp.reset();
    QVERIFY(frmRamLog == nullptr);

    StartApp();
    QCOMPARE(frmRamLog->geometry(), restored);
}

void TestFormRamLog::placementBeside_data() {
    QTest::addColumn<QRect>("mainWindow");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("placed");

    // The log size every row places.
    const QSize log(720, 520);
    // The main window ends at x 800, so the log starts there, top-aligned with it.
    QTest::newRow("main window at the left: right of it")
        << QRect(0, 0, 800, 600) << Available << QRect(QPoint(800, 0), log);
    // The main window ends at 1920, leaving no room on the right; on the left, 1120 - 720 = 400,
    // at the main window's top of 100.
    QTest::newRow("main window at the right: left of it")
        << QRect(1120, 100, 800, 600) << Available << QRect(QPoint(400, 100), log);
    // The main window spans x 400 to 1500, leaving 400 px on the left and 420 px on the right,
    // both under 720, so the log goes below at y 400, left-aligned.
    QTest::newRow("no room beside: below")
        << QRect(400, 0, 1100, 400) << Available << QRect(QPoint(400, 400), log);
    // Nothing fits below (600 + 440 = 1040), so the log goes above: 600 - 520 = 80.
    QTest::newRow("no room below: above")
        << QRect(400, 600, 1100, 440) << Available << QRect(QPoint(400, 80), log);
    // Right of it at x 800, but 700 + 520 would pass 1040, so the log is raised to 1040 - 520 =
    // 520.
    QTest::newRow("low main window: beside, moved up into the area")
        << QRect(0, 700, 800, 340) << Available << QRect(QPoint(800, 520), log);
    // The bottom right corner of the area: 1920 - 720 = 1200 and 1040 - 520 = 520.
    QTest::newRow("no room anywhere: the corner that covers the least")
        << QRect(300, 100, 1300, 800) << Available << QRect(QPoint(1200, 520), log);
    // The main window's top at 400 leaves 400 px above and 40 px below, so the top right corner.
    QTest::newRow("no room anywhere, more room above: top right corner")
        << QRect(300, 400, 1300, 600) << Available << QRect(QPoint(1200, 0), log);
    QTest::newRow("main window fills the screen: over its right edge")
        << Available << Available << QRect(QPoint(1200, 0), log);
    // The area's own origin counts: 1920 + 600 = 2520.
    QTest::newRow("second screen right of the first")
        << QRect(1920, 0, 600, 500) << QRect(1920, 0, 1680, 1050) << QRect(QPoint(2520, 0), log);
    // The area is smaller than the window, so the result is clipped to it: 640x480 at its origin.
    QTest::newRow("screen smaller than the window")
        << QRect(0, 0, 400, 300) << QRect(0, 0, 640, 480) << QRect(0, 0, 640, 480);
}

void TestFormRamLog::placementBeside() {
    QFETCH(QRect, mainWindow);
    QFETCH(QRect, area);
    QFETCH(QRect, placed);
    QCOMPARE(TfrmRamLog::PlacementBeside(mainWindow, QSize(720, 520), area), placed);
}

void TestFormRamLog::popsUpBesideMainWindow_data() {
    QTest::addColumn<QRect>("mainWindow");
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QSize>("size");

    const QSize design(TfrmRamLog::DesignWidth, TfrmRamLog::DesignHeight);
    const QRect atLeft(40, 40, 800, 600);
    const QRect atRight(1100, 100, 800, 600);
    const QRect wide(400, 0, 1100, 400);
    const QRect user(100, 120, 700, 450);
    const auto right = QStringLiteral("right");
    const auto left = QStringLiteral("left");
    const auto below = QStringLiteral("below");
    const auto kept = QStringLiteral("kept");
    // With nothing saved the window keeps its design size; a saved geometry keeps its size
    // wherever the window goes.
    QTest::newRow("room on the right") << atLeft << QRect() << right << design;
    QTest::newRow("room on the left only") << atRight << QRect() << left << design;
    QTest::newRow("room on neither side") << wide << QRect() << below << design;
    // A saved position over the main window gives way; its size stays.
    QTest::newRow("saved over it, room on the right") << atLeft << user << right << user.size();
    // Moved by 900,180 the saved window spans x 1000 to 1700 and y 300 to 750, over the main
    // window at 1100 to 1900 and 100 to 700.
    QTest::newRow("saved over it, room on the left only")
        << atRight << user.translated(900, 180) << left << user.size();
    // Moved by 500,80 it spans x 600 to 1300 and y 200 to 650, over the wide main window's 400 to
    // 1500 and 0 to 400.
    QTest::newRow("saved over it, room on neither side")
        << wide << user.translated(500, 80) << below << user.size();
    // Moved by 800,180 it starts at x 900, right of the main window's last column at 839.
    QTest::newRow("saved clear of it")
        << atLeft << user.translated(800, 180) << kept << user.size();
    // Every place covers a main window that fills the screen: the user's is as good as any.
    QTest::newRow("main window fills the screen") << Available << user << kept << user.size();
}

void TestFormRamLog::popsUpBesideMainWindow() {
    QFETCH(QRect, mainWindow);
    QFETCH(QRect, saved);
    QFETCH(QString, side);
    QFETCH(QSize, size);
    // An invalid QRect marks the rows with nothing saved; for the others, one run first saves the
    // geometry.
    if (saved.isValid()) {
        StartApp();
        frmRamLog->setGeometry(saved);
        FApp.reset();
    }
    StartApp();
    TForm* mainForm = TForm::ApplicationMainForm();
    mainForm->setGeometry(mainWindow);
    mainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainForm));

    // The error pops the window up, and it is placed against the main form at that moment.
    FApp->LogError(QStringLiteral("look"));
    QVERIFY(frmRamLog->isVisible());
    QCOMPARE(frmRamLog->size(), size);
    // Frames include the window decorations, so neighbourship is checked between frames, not
    // client areas.
    const QRect logFrame = frmRamLog->frameGeometry();
    const QRect mainFrame = mainForm->frameGeometry();
    // Wherever it goes, the frame stays within the area the panel leaves.
    QVERIFY(Available.contains(logFrame));
    if (side == QStringLiteral("kept")) {
        QCOMPARE(frmRamLog->geometry(), saved);
        return;
    }
    QVERIFY(!logFrame.intersects(mainFrame));
    // right() is a rectangle's last pixel, so + 1 is the first pixel past it; left() - 1 is the
    // last pixel before it.
    if (side == QStringLiteral("right"))
        QCOMPARE(logFrame.topLeft(), QPoint(mainFrame.right() + 1, mainFrame.top()));
    else if (side == QStringLiteral("left"))
        QCOMPARE(logFrame.topRight(), QPoint(mainFrame.left() - 1, mainFrame.top()));
    else
        QCOMPARE(logFrame.topLeft(), QPoint(mainFrame.left(), mainFrame.bottom() + 1));
}

void TestFormRamLog::movedOverMainWindowComesBackBeside() {
    StartApp();
    TForm* mainForm = TForm::ApplicationMainForm();
    mainForm->setGeometry(40, 40, 800, 600);
    mainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainForm));
    FApp->LogError(QStringLiteral("look"));
    // Where the first error put it: right of the main window.
    const QRect beside = frmRamLog->geometry();

    // Where the user put it clear of the main window, it comes back.
    frmRamLog->setGeometry(900, 300, 700, 450);
    QVERIFY(frmRamLog->close());
    FApp->LogError(QStringLiteral("again"));
    QVERIFY(frmRamLog->isVisible());
    QCOMPARE(frmRamLog->geometry(), QRect(900, 300, 700, 450));

    // Put over the main window, it comes back beside it.
    frmRamLog->setGeometry(beside.translated(-500, 100));
    QVERIFY(frmRamLog->close());
    FApp->LogError(QStringLiteral("once more"));
    QVERIFY(frmRamLog->isVisible());
    QCOMPARE(frmRamLog->geometry(), beside);

    // So it does when the main window moved over it while it was hidden.
    QVERIFY(frmRamLog->close());
    // While the log is hidden, the main window moves to start at the log's left edge, covering
    // where the log was.
    mainForm->setGeometry(beside.left(), 40, 800, 600);
    // Pops the window up through the RAM log directly, without logging a line.
    frmRamLog->Log->RamLog()->PopUpWindow();
    QVERIFY(frmRamLog->isVisible());
    QVERIFY(!frmRamLog->frameGeometry().intersects(mainForm->frameGeometry()));
}

void TestFormRamLog::popUpLeavesFocus() {
    StartApp();
    // The window system gives the first showing no focus; this platform plugin ignores that.
    QVERIFY(frmRamLog->testAttribute(Qt::WA_ShowWithoutActivating));
    // Not active, it still shows a long line's tool tip.
    QVERIFY(frmRamLog->testAttribute(Qt::WA_AlwaysShowToolTips));
    frmRamLog->show();
    TForm* mainForm = TForm::ApplicationMainForm();
    mainForm->show();
    mainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainForm));

    FApp->LogError(QStringLiteral("look"));
    // Minimised, it must be restored by the next error.
    frmRamLog->setWindowState(Qt::WindowMinimized);
    FApp->LogError(QStringLiteral("look again"));
    QVERIFY(!frmRamLog->isMinimized());
    // Activation changes arrive as events, so they are processed before the main form is checked
    // to still be active.
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::activeWindow(), mainForm);
}

QTEST_MAIN(TestFormRamLog)
#include "TestFormRamLog.moc"
