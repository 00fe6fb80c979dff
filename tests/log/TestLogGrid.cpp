/*
 * Exercises TLogGrid, a grid view over a TRamLog: columns, verbosity filter, colours, time text,
 * wrapping, scrolling, tooltips, copying, accessibility, RTF export and how appended lines reach
 * the view. Tests fill the grid's own log or attach an external one, then read results through the
 * model (Headers, Column, Cell), through pixel grabs, or through TextRecorder, which keeps the
 * text a render draws with its baselines. PaintedRegion collects what is repainted after a change,
 * and HugeModel gives TLogRowView INT_MAX rows. init installs a FixedClockProvider for each test
 * and cleanup removes it, so line times are fixed.
 */
#include "EAssertionFailed.h"
#include "FixedClockProvider.h"
#include "TLogGrid.h"
#include "TLogRowView.h"
#include "TRamLog.h"
#include "TextFiles.h"

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextItem>
#include <QToolTip>
#include <QTransform>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <climits>
#include <functional>
#include <memory>

namespace {

using LogFiller = std::function<void(TRamLog&)>;

// The header text of every column, in order, as the model reports it.
QStringList Headers(const TLogGrid& Grid) {
    QStringList texts;
    const QAbstractItemModel* model = Grid.model();
    for (int c = 0; c < model->columnCount(); ++c)
        texts.append(model->headerData(c, Qt::Horizontal).toString());
    return texts;
}

// The display text of one column for every row the model holds, which after filtering are only the
// visible lines.
QStringList Column(const TLogGrid& Grid, int Col) {
    QStringList texts;
    const QAbstractItemModel* model = Grid.model();
    for (int r = 0; r < model->rowCount(); ++r)
        texts.append(model->index(r, Col).data().toString());
    return texts;
}

// Any role of one cell, read through the model as a delegate would read it.
QVariant Cell(const TLogGrid& Grid, int Row, int Col, int Role) {
    return Grid.model()->index(Row, Col).data(Role);
}

// True only when the row's cell lies entirely inside the viewport, not when it is partly cut off.
bool ShowsWhole(const QAbstractItemView& View, const QModelIndex& Index) {
    return View.viewport()->rect().contains(View.visualRect(Index));
}

// Collects what a widget paints.
class PaintedRegion final : public QObject {
public:
    using QObject::QObject;
    // Union of all paint regions since the last reset; tests clear it before each change.
    QRegion Region;

protected:
    // Passes every event on, so installing the filter changes nothing the widget does.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            Region += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

// A paint device that keeps the text drawn on it, item by item with its baseline, and no pixels:
// what a view draws, told apart from how a font draws it.
class TextRecorder final : public QPaintDevice {
public:
    // One text item and the point its baseline starts at, in the device's coordinates.
    struct TDrawn {
        QString Text;
        QPointF Baseline;
    };

    explicit TextRecorder(const QSize& Size) : FSize(Size) {}
    // QPainter asks for the engine through this const method, which is why the engine member is
    // mutable.
    QPaintEngine* paintEngine() const override { return &FEngine; }
    const QList<TDrawn>& Drawn() const { return FEngine.Drawn; }

protected:
    // Reports a fixed size, depth, 96 dpi and a device pixel ratio of 1, whatever screen the test
    // runs on.
    int metric(PaintDeviceMetric Metric) const override {
        switch (Metric) {
        case PdmWidth:
            return FSize.width();
        case PdmHeight:
            return FSize.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // With a ratio of 1 the scaled value is the scale factor itself.
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(Metric);
        }
    }

private:
    // Keeps text items and ignores pixmaps, paths and polygons, so nothing but text is recorded.
    class Engine final : public QPaintEngine {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        QList<TDrawn> Drawn;

        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        // Tracks the latest transform, since a render places text by moving the painter; without
        // it baselines would stay in each item's local coordinates.
        void updateState(const QPaintEngineState& State) override {
            if (State.state() & QPaintEngine::DirtyTransform)
                FTransform = State.transform();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        // Maps the item's start point through the current transform into device coordinates.
        void drawTextItem(const QPointF& At, const QTextItem& Item) override {
            Drawn.append({Item.text(), FTransform.map(At)});
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        QTransform FTransform;
    };

    QSize FSize;
    mutable Engine FEngine;
};

// The text drawn in Area of the widget, in drawing order, and how many lines it takes.
QString TextDrawnIn(QWidget& Widget, const QRect& Area, int* Lines) {
    // The recorder has the widget's size, so baselines come out in the widget's own coordinates.
    TextRecorder recorder(Widget.size());
    Widget.render(&recorder);
    QString text;
    QList<qreal> baselines;
    for (const TextRecorder::TDrawn& drawn : recorder.Drawn()) {
        // Items are picked by where their baseline starts; text starting outside Area is ignored
        // even if it runs into it.
        if (!Area.contains(drawn.Baseline.toPoint()))
            continue;
        text += drawn.Text;
        // Items on one visual line share the exact baseline y, so the distinct values count the
        // lines.
        if (!baselines.contains(drawn.Baseline.y()))
            baselines.append(drawn.Baseline.y());
    }
    *Lines = int(baselines.size());
    return text;
}

// As many rows as a model can have, each showing its number.
class HugeModel final : public QAbstractTableModel {
public:
    // INT_MAX rows, the most an int row count allows; only top-level rows exist.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : INT_MAX;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : 1;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(QString::number(index.row())) : QVariant();
    }
};

} // namespace

// Lets LogFiller be stored in QTest data columns.
Q_DECLARE_METATYPE(LogFiller)

class TestLogGrid : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void layout_data();
    void layout();
    void showTimeSwitchesColumns();
    void verbosityWaitsForPopulate();
    void colours_data();
    void colours();
    void boldDrawnLikeAnyOther();
    void timeCell_data();
    void timeCell();
    void owningMode();
    void attachedMode();
    void attachNeedsLog();
    void autoScroll_data();
    void autoScroll();
    void clear();
    void popUpWindow();
    void longMessageWraps_data();
    void longMessageWraps();
    void newestLongMessageShowsWhole();
    void scrollMovesWrappedRowsAsPainted();
    void lineTip_data();
    void lineTip();
    void copySelectedLines_data();
    void copySelectedLines();
    void accessibleTable();
    void saveAsRtf();
    void appendInsertsRows();
    void bigLogShowsNewestRow();
    void hugeModel();
    void navigation();

private:
    // Created anew for each test by init and dropped by cleanup, so each test starts at the same
    // clock time and may move it, as timeCell does.
    std::unique_ptr<FixedClockProvider> FClock;
};

void TestLogGrid::initTestCase() {
    // A known short date format for the date column.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// Lines get the time 14:05:30.250, which the time column shows as " 14:05".
void TestLogGrid::init() {
    FClock =
        std::make_unique<FixedClockProvider>(QDateTime(QDate(2024, 3, 5), QTime(14, 5, 30, 250)));
}

void TestLogGrid::cleanup() {
    FClock.reset();
}

void TestLogGrid::layout_data() {
    QTest::addColumn<LogFiller>("fill");
    QTest::addColumn<int>("verbosity");
    QTest::addColumn<bool>("showTime");
    QTest::addColumn<bool>("showDate");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("messages");

    const LogFiller none = [](TRamLog&) {};
    // Five lines of five levels with debug second, so filtering shows as gaps in the expected
    // lists.
    const LogFiller mixed = [](TRamLog& Log) {
        Log.AddInfo(QStringLiteral("info"));
        Log.AddDebug(QStringLiteral("debug"));
        Log.AddError(QStringLiteral("error"));
        Log.AddHint(QStringLiteral("hint"));
        Log.AddVerb(QStringLiteral("verbose"));
    };
    const QStringList message{QStringLiteral("Message")};
    const QStringList timeMessage{QStringLiteral("Time"), QStringLiteral("Message")};

    // Even with no lines the header row is shown.
    QTest::newRow("empty log: header only")
        << none << int(lvVerbose) << false << false << message << QStringList();
    QTest::newRow("empty log with time")
        << none << int(lvVerbose) << true << false << timeMessage << QStringList();
    QTest::newRow("one info line")
        << LogFiller([](TRamLog& Log) { Log.AddInfo(QStringLiteral("hello")); }) << int(lvVerbose)
        << false << false << message << QStringList{QStringLiteral("hello")};
    // A filter above every added level shows no rows.
    QTest::newRow("errors filter, info lines only") << LogFiller([](TRamLog& Log) {
        Log.AddInfo(QStringLiteral("a"));
        Log.AddInfo(QStringLiteral("b"));
    }) << int(lvErrors) << false << false << message << QStringList();
    // The default lvVerbose filter keeps every mixed line but the debug one.
    QTest::newRow("default filter hides debug")
        << mixed << int(lvVerbose) << false << false << message
        << QStringList{QStringLiteral("info"), QStringLiteral("error"), QStringLiteral("hint"),
                       QStringLiteral("verbose")};
    QTest::newRow("debug filter shows all")
        << mixed << int(lvDebug) << false << false << message
        << QStringList{QStringLiteral("info"), QStringLiteral("debug"), QStringLiteral("error"),
                       QStringLiteral("hint"), QStringLiteral("verbose")};
    // lvInfos keeps info and error but drops hint and verbose.
    QTest::newRow("info filter, time column")
        << mixed << int(lvInfos) << true << false << timeMessage
        << QStringList{QStringLiteral("info"), QStringLiteral("error")};
    // Showing only the date still adds the Time column.
    QTest::newRow("date column") << mixed << int(lvWarnings) << false << true << timeMessage
                                 << QStringList{QStringLiteral("error")};
    QTest::newRow("date and time") << mixed << int(lvErrors) << true << true << timeMessage
                                   << QStringList{QStringLiteral("error")};
}

void TestLogGrid::layout() {
    QFETCH(LogFiller, fill);
    QFETCH(int, verbosity);
    QFETCH(bool, showTime);
    QFETCH(bool, showDate);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, messages);

    TLogGrid grid;
    fill(*grid.RamLog());
    grid.SetVerbosity(TLogVerbLvl(verbosity));
    grid.SetShowTime(showTime);
    grid.SetShowDate(showDate);
    // Populate applies the settings made above to the rows.
    grid.Populate();

    QCOMPARE(Headers(grid), headers);
    QVERIFY(!grid.horizontalHeader()->isHidden());
    QCOMPARE(grid.model()->rowCount(), messages.size());
    // Count is the number of visible lines, the same as the model's rows.
    QCOMPARE(grid.Count(), messages.size());
    QCOMPARE(Column(grid, headers.size() - 1), messages);
}

void TestLogGrid::showTimeSwitchesColumns() {
    TLogGrid grid;
    grid.resize(500, 300);
    grid.RamLog()->AddInfo(QStringLiteral("x"));
    QSignalSpy inserted(grid.model(), &QAbstractItemModel::columnsInserted);
    QSignalSpy removed(grid.model(), &QAbstractItemModel::columnsRemoved);

    // Setting the value it already has emits no column signal.
    grid.SetShowTime(false); // unchanged: nothing happens
    QCOMPARE(inserted.count() + removed.count(), 0);

    // Turning the time on inserts the column in front, at TimeColumnWidth, and the message moves
    // to column 1.
    grid.SetShowTime(true);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(grid.model()->columnCount(), 2);
    QCOMPARE(grid.horizontalHeader()->sectionSize(0), TLogGrid::TimeColumnWidth);
    QCOMPARE(Cell(grid, 0, 1, Qt::DisplayRole).toString(), QStringLiteral("x"));

    grid.SetShowDate(true); // still two columns
    QCOMPARE(inserted.count(), 1);
    grid.SetShowTime(false);
    // The column goes only once neither time nor date is shown, and it goes with one signal.
    grid.SetShowDate(false);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(Headers(grid), QStringList{QStringLiteral("Message")});
}

void TestLogGrid::verbosityWaitsForPopulate() {
    TLogGrid grid;
    grid.RamLog()->AddInfo(QStringLiteral("info"));
    grid.RamLog()->AddError(QStringLiteral("error"));
    QSignalSpy reset(grid.model(), &QAbstractItemModel::modelReset);

    // SetVerbosity alone changes what Count reports but not the model: its rows and its reset wait
    // for Populate.
    grid.SetVerbosity(lvErrors);
    QCOMPARE(grid.Count(), 1);
    QCOMPARE(grid.model()->rowCount(), 2);
    QCOMPARE(reset.count(), 0);

    grid.Populate();
    // One reset replaces all rows with the filtered ones.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(Column(grid, 0), QStringList{QStringLiteral("error")});
}

void TestLogGrid::colours_data() {
    QTest::addColumn<LogFiller>("fill");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("info is black")
        << LogFiller([](TRamLog& Log) { Log.AddInfo(QStringLiteral("m")); }) << QColor(0, 0, 0);
    QTest::newRow("hint is grey") << LogFiller([](TRamLog& Log) {
        Log.AddHint(QStringLiteral("m"));
    }) << QColor(128, 128, 128);
    QTest::newRow("important is amber")
        << LogFiller([](TRamLog& Log) { Log.AddImpo(QStringLiteral("m")); }) << QColor(204, 153, 0);
    QTest::newRow("warning is orange")
        << LogFiller([](TRamLog& Log) { Log.AddWarn(QStringLiteral("m")); }) << QColor(255, 120, 0);
    QTest::newRow("error is red") << LogFiller([](TRamLog& Log) {
        Log.AddError(QStringLiteral("m"));
    }) << QColor(255, 0, 0);
    // An own colour is read with red in its lowest byte: 0x00FF00 is green either way, while
    // 0xFF0000 comes out as QColor(0, 0, 255).
    QTest::newRow("own colour wins over the level")
        << LogFiller([](TRamLog& Log) { Log.AddMsg(QStringLiteral("m"), 0x00FF00); })
        << QColor(0, 255, 0);
    QTest::newRow("own colour, blue")
        << LogFiller([](TRamLog& Log) { Log.AddMsg(QStringLiteral("m"), 0xFF0000); })
        << QColor(0, 0, 255);
}

void TestLogGrid::colours() {
    QFETCH(LogFiller, fill);
    QFETCH(QColor, colour);

    TLogGrid grid;
    // ShowOnError is off so the warning and error rows bring up no window during the test.
    grid.RamLog()->SetShowOnError(false);
    // With the time column shown both cells are checked, and each must take the line's colour.
    grid.SetShowTime(true);
    fill(*grid.RamLog());
    QCOMPARE(grid.model()->rowCount(), 1);
    for (int col = 0; col < 2; ++col)
        QCOMPARE(Cell(grid, 0, col, Qt::ForegroundRole).value<QColor>().rgb(), colour.rgb());
}

void TestLogGrid::boldDrawnLikeAnyOther() {
    TLogGrid grid;
    grid.resize(400, 200);
    // Neither focus nor selection may mark a row.
    grid.setFocusPolicy(Qt::NoFocus);
    TRamLog& log = *grid.RamLog();
    log.AddInfo(QStringLiteral("first"));
    // The bold line and the plain line after it have the same text, so any difference in their
    // pixels would come from the bold flag.
    log.AddBold(QStringLiteral("Strong words"));
    log.AddInfo(QStringLiteral("Strong words"));
    log.AddInfo(QString());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    const QImage shot = grid.viewport()->grab().toImage();
    // Crops the grab to a row's first cell.
    const auto row = [&](int Row) {
        return shot.copy(grid.visualRect(grid.model()->index(Row, 0)));
    };
    // Text and an empty line look the same only when no glyphs are drawn, and then the comparison
    // below would prove nothing.
    if (row(2) == row(3))
        QSKIP("no font draws text here");
    QCOMPARE(row(1), row(2));
    // No font is given for the bold line.
    QVERIFY(!Cell(grid, 1, 0, Qt::FontRole).isValid());
}

void TestLogGrid::timeCell_data() {
    QTest::addColumn<bool>("showTime");
    QTest::addColumn<bool>("showDate");
    QTest::addColumn<QString>("text");

    QTest::newRow("time alone starts with a blank") << true << false << QStringLiteral(" 14:05");
    QTest::newRow("date alone") << false << true << QStringLiteral("05.03.24");
    QTest::newRow("date and time") << true << true << QStringLiteral("05.03.24 14:05");
}

void TestLogGrid::timeCell() {
    QFETCH(bool, showTime);
    QFETCH(bool, showDate);
    QFETCH(QString, text);

    TLogGrid grid;
    grid.RamLog()->AddInfo(QStringLiteral("stamped"));
    // The first line keeps 14:05; the second is stamped 9:07.
    FClock->setTime(QDateTime(QDate(2024, 3, 5), QTime(9, 7)));
    grid.RamLog()->AddInfo(QStringLiteral("later"));
    grid.SetShowTime(showTime);
    grid.SetShowDate(showDate);

    QCOMPARE(Cell(grid, 0, 0, Qt::DisplayRole).toString(), text);
    // With only the date shown there are still two columns, so the message stays in column 1.
    QCOMPARE(Cell(grid, 0, 1, Qt::DisplayRole).toString(), QStringLiteral("stamped"));
    // Only the time shows minutes, so the second line ends in ":07" only when the time is on.
    QCOMPARE(Cell(grid, 1, 0, Qt::DisplayRole).toString().endsWith(QStringLiteral(":07")),
             showTime);
}

void TestLogGrid::owningMode() {
    TLogGrid grid;
    QVERIFY(grid.OwnsRamLog());
    QVERIFY(grid.RamLog() != nullptr);
    QVERIFY(grid.RamLog()->ShowOnError());
    QVERIFY(grid.AutoScroll());
    QVERIFY(!grid.ShowTime());
    QVERIFY(!grid.ShowDate());
    QCOMPARE(grid.Verbosity(), lvVerbose);
    // Rows start at DefaultRowHeight, the height unwrapped rows keep.
    QCOMPARE(grid.minimumRowHeight(), TLogGrid::DefaultRowHeight);
    QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);

    // The own log notifies the grid.
    grid.RamLog()->AddInfo(QStringLiteral("one"));
    QCOMPARE(grid.model()->rowCount(), 1);
}

void TestLogGrid::attachedMode() {
    // Declared outside the grid's block so it outlives the grid, which the last lines rely on.
    TRamLog external(false);
    external.AddInfo(QStringLiteral("before"));
    {
        TLogGrid grid;
        // Attaching builds the rows from the lines already in the external log.
        grid.AssignExternalRamLog(&external);
        QVERIFY(!grid.OwnsRamLog());
        QCOMPARE(grid.RamLog(), &external);
        // Lines logged before attaching are there at once.
        QCOMPARE(Column(grid, 0), QStringList{QStringLiteral("before")});

        // The external log now tells the grid.
        external.AddInfo(QStringLiteral("after"));
        QCOMPARE(Column(grid, 0), (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
    }
    // The destroyed grid emptied the observer slot: logging goes on without calling it (a
    // dangling observer would be reported by the sanitizers).
    external.AddError(QStringLiteral("no observer"));
    QCOMPARE(external.Count(), 3);
}

void TestLogGrid::attachNeedsLog() {
    TLogGrid grid;
    try {
        // A null log is refused with an assertion failure, and the grid keeps the log it owns.
        grid.AssignExternalRamLog(nullptr);
        QFAIL("no assertion failure");
    } catch (const EAssertionFailed& e) {
        QCOMPARE(e.message(), QStringLiteral("RamLog not assigned!!"));
    }
    QVERIFY(grid.OwnsRamLog());
}

void TestLogGrid::autoScroll_data() {
    QTest::addColumn<bool>("autoScroll");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestLogGrid::autoScroll() {
    QFETCH(bool, autoScroll);

    TLogGrid grid;
    grid.resize(400, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.SetAutoScroll(autoScroll);
    // 200 rows cannot fit into a viewport 200 pixels tall.
    for (int i = 0; i < 200; ++i)
        grid.RamLog()->AddInfo(QStringLiteral("line %1").arg(i));

    const QRect viewport = grid.viewport()->rect();
    const QRect last = grid.visualRect(grid.model()->index(199, 0));
    const QRect first = grid.visualRect(grid.model()->index(0, 0));
    // With auto-scroll the newest row is fully shown and the first scrolled away; without it the
    // view stays at the top, so the first row still shows.
    QCOMPARE(viewport.contains(last), autoScroll);
    QCOMPARE(viewport.intersects(first), !autoScroll);
}

void TestLogGrid::clear() {
    TLogGrid grid;
    for (int i = 0; i < 5; ++i)
        grid.RamLog()->AddInfo(QStringLiteral("x"));
    QSignalSpy reset(grid.model(), &QAbstractItemModel::modelReset);
    // Clear empties the log and resets the model once; the Message column stays.
    grid.Clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(grid.RamLog()->Count(), 0);
    QCOMPARE(Headers(grid), QStringList{QStringLiteral("Message")});

    // The log still feeds the grid after clearing.
    grid.RamLog()->AddInfo(QStringLiteral("again"));
    QCOMPARE(Column(grid, 0), QStringList{QStringLiteral("again")});
}

void TestLogGrid::popUpWindow() {
    QWidget form;
    // The grid lives in a form that is never shown, so only the pop-up can make it visible.
    auto* grid = new TLogGrid(&form);
    QSignalSpy requested(grid, &TLogGrid::PopUpRequested);

    // A warning with ShowOnError (the own log's default) brings the hidden window up.
    grid->RamLog()->AddWarn(QStringLiteral("careful"));
    QCOMPARE(requested.count(), 1);
    QVERIFY(form.isVisible());

    form.setWindowState(Qt::WindowMinimized);
    QVERIFY(form.isMinimized());
    // PopUpWindow emits the signal again and restores a minimized window.
    grid->PopUpWindow();
    QCOMPARE(requested.count(), 2);
    QVERIFY(!form.isMinimized());
    QVERIFY(form.isVisible());

    // Lower levels never pop up.
    grid->RamLog()->AddImpo(QStringLiteral("fine"));
    QCOMPARE(requested.count(), 2);
}

void TestLogGrid::longMessageWraps_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("showTime");

    // Forty-odd words, wider than a 400-pixel column, with blanks to break at.
    QString words = QStringLiteral("Could not read");
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral(" folder%1").arg(i);
    // One 250-character run with no blank, so the text has to break inside it.
    const QString path = QStringLiteral("Error reading /home/user/.thunderbird/") +
                         QString(250, u'x') + QStringLiteral("/prefs.js: denied");
    QTest::newRow("words") << words << false;
    QTest::newRow("a path longer than the column") << path << false;
    QTest::newRow("beside the time column") << words << true;
}

void TestLogGrid::longMessageWraps() {
    QFETCH(QString, message);
    QFETCH(bool, showTime);

    TLogGrid grid;
    grid.resize(400, 400);
    grid.SetShowTime(showTime);
    grid.RamLog()->AddInfo(QStringLiteral("short"));
    grid.RamLog()->AddInfo(message);
    grid.RamLog()->AddInfo(QStringLiteral("after"));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    const QAbstractItemModel* model = grid.model();
    // The message is the last column whether or not the time is shown.
    const int column = model->columnCount() - 1;
    const QRect shortCell = grid.visualRect(model->index(0, column));
    const QRect longCell = grid.visualRect(model->index(1, column));
    const QRect afterCell = grid.visualRect(model->index(2, column));
    // Short rows keep the default height; only the long row grows.
    QCOMPARE(grid.rowHeight(0), TLogGrid::DefaultRowHeight);
    QCOMPARE(grid.rowHeight(2), TLogGrid::DefaultRowHeight);
    QVERIFY(longCell.height() > shortCell.height());
    // The row is one pixel taller than its cell.
    QCOMPARE(grid.rowHeight(1), longCell.height() + 1);
    // Rows stack: each top is the row above's top plus that row's height, so the taller row pushes
    // the next one down.
    QCOMPARE(longCell.top(), shortCell.top() + grid.rowHeight(0));
    QCOMPARE(afterCell.top(), longCell.top() + grid.rowHeight(1));
    QVERIFY(grid.viewport()->rect().contains(afterCell));
    // Hit testing agrees with the taller row: its cell's bottom edge still belongs to row 1, and
    // the next row's top to row 2.
    QCOMPARE(grid.indexAt(longCell.bottomLeft() + QPoint(1, 0)), model->index(1, column));
    QCOMPARE(grid.indexAt(afterCell.topLeft() + QPoint(1, 0)), model->index(2, column));

    // All of it is drawn, in several lines within the row: nothing elided, nothing cut. Where a
    // line breaks at a blank, the blank may go unseen.
    int lines = 0;
    const QString drawn = TextDrawnIn(*grid.viewport(), longCell, &lines);
    QCOMPARE(QString(drawn).remove(u' '), QString(message).remove(u' '));
    QVERIFY(lines > 1);
    // A short message is drawn whole on a single line.
    QCOMPARE(TextDrawnIn(*grid.viewport(), shortCell, &lines), QStringLiteral("short"));
    QCOMPARE(lines, 1);

    // In a narrower column the row grows further, and the rows below make room.
    const int wide = grid.rowHeight(1);
    // 260 pixels leaves the message a narrower column; 800 tall keeps all three rows on screen.
    grid.resize(260, 800);
    // Handles the events the resize posted before the heights are read.
    QCoreApplication::processEvents();
    QVERIFY(grid.rowHeight(1) > wide);
    const QRect narrowCell = grid.visualRect(model->index(1, column));
    QCOMPARE(grid.visualRect(model->index(2, column)).top(), narrowCell.top() + grid.rowHeight(1));
    QVERIFY(grid.viewport()->rect().contains(narrowCell));
    QCOMPARE(TextDrawnIn(*grid.viewport(), narrowCell, &lines).remove(u' '),
             QString(message).remove(u' '));
}

void TestLogGrid::newestLongMessageShowsWhole() {
    TRamLog log(false);
    // 100000 lines above the newest one, so the view is scrolled far from the top.
    for (int i = 0; i < 100000; ++i)
        log.AddInfo(QStringLiteral("line %1").arg(i));
    TLogGrid grid;
    grid.resize(400, 300);
    grid.AssignExternalRamLog(&log);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    QString message = QStringLiteral("newest");
    for (int i = 0; i < 30; ++i)
        message += QStringLiteral(" word%1").arg(i);
    // The long line arrives while auto-scroll is on, and it has to show whole despite its wrapped
    // height.
    log.AddError(message);
    QCoreApplication::processEvents();
    const QModelIndex newest = grid.model()->index(100000, 0);
    // For example, in a viewport 298 pixels high a cell 40 high spans 257 to 296, and its row ends
    // at 297, the last pixel the viewport shows.
    const QRect shown = grid.visualRect(newest);
    QVERIFY(shown.height() > TLogGrid::DefaultRowHeight);
    QVERIFY(ShowsWhole(grid, newest));
    // The last row ends on the bottom edge, the row above right over it.
    QCOMPARE(shown.bottom() + 1, grid.viewport()->height() - 1);
    // A cell is one pixel shorter than its row, so the cell above ends two pixels before this one
    // starts.
    QCOMPARE(grid.visualRect(grid.model()->index(99999, 0)).bottom() + 2, shown.top());

    // Away and back by the keyboard.
    grid.setCurrentIndex(newest);
    // Home leaves the bottom; End has to bring back exactly the same placement.
    QTest::keyClick(&grid, Qt::Key_Home);
    QCOMPARE(grid.indexAt(QPoint(1, 1)), grid.model()->index(0, 0));
    QTest::keyClick(&grid, Qt::Key_End);
    QCOMPARE(grid.visualRect(newest), shown);
}

void TestLogGrid::scrollMovesWrappedRowsAsPainted() {
    TLogGrid grid;
    grid.resize(300, 200);
    // Without auto-scroll and focus, nothing but the wheel moves the view or marks a row.
    grid.SetAutoScroll(false);
    grid.setFocusPolicy(Qt::NoFocus);
    QString words;
    for (int i = 0; i < 12; ++i)
        words += QStringLiteral(" word%1").arg(i);
    // Every third line carries twelve extra words and wraps, so rows of different heights scroll
    // past.
    for (int i = 0; i < 60; ++i)
        grid.RamLog()->AddInfo(i % 3 == 0 ? QStringLiteral("line %1").arg(i) + words
                                          : QStringLiteral("line %1").arg(i));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // What the screen holds after each scroll (old pixels moved, the rest painted) is what a
    // whole new paint draws.
    const auto onScreen = [&grid] {
        // The viewport's position in its window, for grabbing only its pixels from the screen.
        const QPoint at = grid.viewport()->mapTo(grid.window(), QPoint(0, 0));
        return grid.window()
            ->windowHandle()
            ->screen()
            ->grabWindow(grid.window()->winId(), at.x(), at.y(), grid.viewport()->width(),
                         grid.viewport()->height())
            .toImage();
    };
    const QPoint inside = grid.viewport()->rect().center();
    // Down three notches, up one, down two at once, then up two: scrolling both ways by different
    // amounts.
    for (const int delta : {-120, -120, -120, 120, -240, 120, 120}) {
        QWheelEvent wheel(inside, grid.viewport()->mapToGlobal(inside), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(grid.viewport(), &wheel);
        QCoreApplication::processEvents();
        const QImage screen = onScreen();
        if (screen.isNull())
            QSKIP("this platform cannot grab the screen");
        // The fresh grab is converted to the screen's format so the images compare by pixels
        // alone.
        QCOMPARE(screen, grid.viewport()->grab().toImage().convertToFormat(screen.format()));
    }
}

void TestLogGrid::lineTip_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("showTime");
    QTest::addColumn<bool>("tip");

    // Over 300 wide characters, far wider than the 400-pixel grid.
    const QString longLine = QStringLiteral("begin ") + QString(300, u'W') + QStringLiteral(" end");
    QTest::newRow("short line: none") << QStringLiteral("short") << false << false;
    QTest::newRow("long line") << longLine << false << true;
    QTest::newRow("long line, over its time") << longLine << true << true;
    // Markup in a line is shown as written.
    QTest::newRow("long line like markup")
        << QStringLiteral("<b>not bold</b> & ") + longLine << false << true;
}

void TestLogGrid::lineTip() {
    QFETCH(QString, message);
    QFETCH(bool, showTime);
    QFETCH(bool, tip);

    TLogGrid grid;
    grid.resize(400, 200);
    grid.SetShowTime(showTime);
    grid.RamLog()->AddInfo(message);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // A tip left from an earlier row would make isVisible true on its own.
    QToolTip::hideText();

    // Over the first cell of the row: the time, where there is one.
    const QPoint at = grid.visualRect(grid.model()->index(0, 0)).center();
    QHelpEvent help(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(grid.viewport(), &help);
    // Only a line that does not fit gets a tip, even when the pointer is over its time cell.
    QCOMPARE(QToolTip::isVisible(), tip);
    if (tip) {
        // Read as HTML, the tip must give back the exact message, so any markup in the line was
        // escaped.
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        QCOMPARE(shown.toPlainText(), message);
    }
    QToolTip::hideText();
}

void TestLogGrid::copySelectedLines_data() {
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("Ctrl+C") << false;
    QTest::newRow("context menu") << true;
}

void TestLogGrid::copySelectedLines() {
    QFETCH(bool, byMenu);

    TLogGrid grid;
    grid.resize(400, 200);
    grid.SetShowTime(true);
    // The window's grid selects one row at a time; whatever is selected is copied.
    grid.setSelectionMode(QAbstractItemView::ExtendedSelection);
    const QStringList lines{QStringLiteral("zero"), QStringLiteral("one"),
                            QStringLiteral("two <x>"), QStringLiteral("three")};
    for (const QString& line : lines)
        grid.RamLog()->AddInfo(line);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QGuiApplication::clipboard()->clear();

    // Selected bottom first, with the current cell on a time.
    const QAbstractItemModel* model = grid.model();
    const auto rows = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    grid.selectionModel()->select(model->index(3, 0), rows);
    grid.selectionModel()->select(model->index(1, 0), rows);
    // The current cell is in the time column, yet only messages are copied.
    grid.selectionModel()->setCurrentIndex(model->index(1, 0), QItemSelectionModel::NoUpdate);

    if (byMenu) {
        const QPoint at = grid.visualRect(model->index(1, 1)).center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(grid.viewport(), &request);
        auto* menu = grid.findChild<QMenu*>();
        QVERIFY(menu != nullptr);
        QVERIFY(menu->isVisible());
        // The menu offers a single action, Copy.
        QCOMPARE(menu->actions().size(), 1);
        QAction* copy = menu->actions().constFirst();
        QCOMPARE(copy->text(), QStringLiteral("Copy"));
        QVERIFY(copy->isEnabled());
        copy->trigger();
        menu->close();
    } else {
        QTest::keySequence(&grid, QKeySequence(QKeySequence::Copy));
    }
    // Rows come out in row order, not selection order, message text only, one per line and with no
    // trailing line break.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("one\nthree"));
}

void TestLogGrid::accessibleTable() {
    TLogGrid grid;
    grid.resize(400, 200);
    grid.SetShowTime(true);
    TRamLog& log = *grid.RamLog();
    log.SetShowOnError(false);
    log.AddInfo(QStringLiteral("first"));
    log.AddError(QStringLiteral("second"));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&grid);
    QVERIFY(view != nullptr);
    QCOMPARE(view->role(), QAccessible::Table);
    QAccessibleTableInterface* table = view->tableInterface();
    QVERIFY(table != nullptr);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 2);
    // The children are the cells, rows times columns: 2 * 2 = 4.
    QCOMPARE(view->childCount(), 4);
    QCOMPARE(table->columnDescription(0), QStringLiteral("Time"));
    QCOMPARE(table->columnDescription(1), QStringLiteral("Message"));

    QAccessibleInterface* cell = table->cellAt(1, 1);
    QVERIFY(cell != nullptr);
    QCOMPARE(cell->role(), QAccessible::Cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("second"));
    // The level, which the screen shows by colour.
    QCOMPARE(cell->text(QAccessible::Description), QStringLiteral("Errors"));
    // The time cell's name is its displayed text, leading blank included.
    QCOMPARE(table->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral(" 14:05"));
    QCOMPARE(table->cellAt(1, 1), cell);
    // Children are numbered row by row: row 1, column 1 of two columns is child 1 * 2 + 1 = 3.
    QCOMPARE(view->child(3), cell);
    QCOMPARE(view->indexOfChild(cell), 3);
    QCOMPARE(cell->parent(), view);
    QCOMPARE(cell->tableCellInterface()->rowIndex(), 1);
    QCOMPARE(cell->tableCellInterface()->columnIndex(), 1);
    QCOMPARE(cell->tableCellInterface()->table(), view);
    QVERIFY(table->cellAt(2, 0) == nullptr);
    QVERIFY(view->child(4) == nullptr);

    const QRect onScreen = grid.visualRect(grid.model()->index(1, 1));
    // The cell's rectangle is in global screen coordinates.
    QCOMPARE(cell->rect(),
             QRect(grid.viewport()->mapToGlobal(onScreen.topLeft()), onScreen.size()));
    QCOMPARE(view->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
    QVERIFY(!cell->state().invisible);

    // Selecting through the table selects in the view, and the other way round.
    QVERIFY(!cell->state().selected);
    QVERIFY(table->selectRow(1));
    QVERIFY(cell->state().selected);
    QVERIFY(grid.selectionModel()->isRowSelected(1, QModelIndex()));
    QCOMPARE(table->selectedRows(), QList<int>{1});
    QVERIFY(!table->selectColumn(0)); // the grid selects whole rows
    grid.selectionModel()->select(grid.model()->index(0, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(!cell->state().selected);
    QVERIFY(table->isRowSelected(0));

    // The table follows the log and the columns.
    log.AddInfo(QStringLiteral("third"));
    // New lines and column changes show up in the same interface objects.
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->cellAt(2, 1)->text(QAccessible::Name), QStringLiteral("third"));
    grid.SetShowTime(false);
    QCOMPARE(table->columnCount(), 1);
    // Three rows of one column give three children.
    QCOMPARE(view->childCount(), 3);
    QCOMPARE(table->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("second"));
    QVERIFY(table->cellAt(1, 1) == nullptr);
}

void TestLogGrid::saveAsRtf() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // The sub folder does not exist yet, so the export has to create it.
    const QString path = temp.filePath(QStringLiteral("sub/log.rtf"));

    TLogGrid grid;
    grid.SetVerbosity(lvErrors); // the export ignores the filter
    TRamLog& log = *grid.RamLog();
    log.SetShowOnError(false);
    log.AddInfo(QStringLiteral("plain"));
    log.AddBold(QStringLiteral("strong"));
    log.AddError(QStringLiteral("bad {x} \\ \u00e9\u20ac"));
    log.AddMsg(QStringLiteral("own colour"), 0x00FF00); // exported in its level's colour
    log.AddDebug(QString());
    grid.SaveAsRtf(path);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Every byte is ASCII; other characters are written as escapes.
    for (const char c : bytes)
        QVERIFY(uchar(c) < 0x80);
    const QString rtf = QString::fromLatin1(bytes);
    QVERIFY(rtf.startsWith(QStringLiteral("{\\rtf1")));
    QVERIFY(rtf.trimmed().endsWith(u'}'));

    // The colour table: automatic, then the seven levels.
    const QRegularExpression table(QStringLiteral("\\{\\\\colortbl ;((?:\\\\red\\d+\\\\green\\d+"
                                                  "\\\\blue\\d+;)*)\\}"));
    // The ';' right after colortbl closes the automatic entry, so the capture holds only the level
    // colours, in level order.
    const QRegularExpressionMatch tableMatch = table.match(rtf);
    QVERIFY(tableMatch.hasMatch());
    QStringList colours = tableMatch.captured(1).split(u';', Qt::SkipEmptyParts);
    QCOMPARE(colours.size(), 7);
    // Capture entry 0 is colour table entry 1, so a level's cf number is its value plus one: info
    // 3 uses cf4, error 6 cf7, debug 0 cf1.
    QCOMPARE(colours[lvInfos], QStringLiteral("\\red0\\green0\\blue0"));
    QCOMPARE(colours[lvErrors], QStringLiteral("\\red255\\green0\\blue0"));

    // One paragraph per line: colour index, bold switch, escaped text.
    const QRegularExpression paragraph(
        QStringLiteral("\\\\pard\\\\f0\\\\cf(\\d+)(\\\\b0?) (.*?)\\\\par\\r\\n"));
    // Each paragraph yields its colour number, bold switch and text, joined with '|'.
    QStringList seen;
    for (auto it = paragraph.globalMatch(rtf); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        seen.append(m.captured(1) + u'|' + m.captured(2) + u'|' + m.captured(3));
    }
    // The own-colour line uses its level's colour 4; braces and backslashes are escaped, and é and
    // € become their decimal code points, each followed by '?'.
    const QStringList expected{
        QStringLiteral("4|\\b0|plain"),
        QStringLiteral("4|\\b|strong"),
        QStringLiteral("7|\\b0|bad \\{x\\} \\\\ \\u233?\\u8364?"),
        QStringLiteral("4|\\b0|own colour"),
        QStringLiteral("1|\\b0|"),
    };
    QCOMPARE(seen, expected);
    // Five lines give five paragraph ends and none anywhere else.
    QCOMPARE(rtf.count(QStringLiteral("\\par\r\n")), 5);
}

void TestLogGrid::appendInsertsRows() {
    TRamLog log(false);
    for (int i = 0; i < 100000; ++i)
        log.AddInfo(QStringLiteral("line"));
    TLogGrid grid;
    grid.resize(400, 300);
    grid.AssignExternalRamLog(&log);
    // Attaching builds all 100000 rows at once.
    QCOMPARE(grid.model()->rowCount(), 100000);

    QSignalSpy reset(grid.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(grid.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy layout(grid.model(), &QAbstractItemModel::layoutChanged);

    // One new visible line is one rowsInserted for that row alone, first and last both 100000.
    log.AddInfo(QStringLiteral("newest"));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0][1].toInt(), 100000);
    QCOMPARE(inserted[0][2].toInt(), 100000);
    QCOMPARE(Cell(grid, 100000, 0, Qt::DisplayRole).toString(), QStringLiteral("newest"));

    // A line the filter hides announces nothing.
    log.AddDebug(QStringLiteral("hidden"));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(layout.count(), 0);
    // The hidden line adds no row.
    QCOMPARE(grid.model()->rowCount(), 100001);
}

void TestLogGrid::bigLogShowsNewestRow() {
    TRamLog log(false);
    // Every fourth line is debug and hidden by the default filter, so 200000 lines give 150000
    // rows.
    for (int i = 0; i < 200000; ++i) {
        if (i % 4 == 0)
            log.AddDebug(QStringLiteral("hidden"));
        else
            log.AddInfo(QStringLiteral("line"));
    }
    TLogGrid grid;
    grid.resize(400, 300);
    grid.AssignExternalRamLog(&log);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Starts at the bottom, where auto-scroll keeps following new rows.
    grid.ScrollToBottom();
    QCoreApplication::processEvents();
    QCOMPARE(grid.model()->rowCount(), 150000);

    QSignalSpy reset(grid.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(grid.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy layout(grid.model(), &QAbstractItemModel::layoutChanged);
    PaintedRegion painted;
    grid.viewport()->installEventFilter(&painted);
    // Each round adds one visible and one hidden line; only the visible one gets a row, at 150000
    // + i.
    for (int i = 0; i < 3; ++i) {
        painted.Region = QRegion();
        log.AddInfo(QStringLiteral("newest %1").arg(i));
        log.AddDebug(QStringLiteral("hidden"));
        QCoreApplication::processEvents();

        const QModelIndex newest = grid.model()->index(150000 + i, 0);
        QCOMPARE(grid.model()->rowCount(), 150001 + i);
        QCOMPARE(newest.data().toString(), QStringLiteral("newest %1").arg(i));
        QVERIFY(ShowsWhole(grid, newest));
        QCOMPARE(grid.indexAt(grid.visualRect(newest).center()), newest);
        // The rows above moved up on screen as they were; only the bottom is painted anew.
        QVERIFY(!painted.Region.isEmpty());
        QVERIFY(painted.Region.boundingRect().height() <= 2 * TLogGrid::DefaultRowHeight);
    }
    QCOMPARE(inserted.count(), 3);
    // The third insertion is row 150002 alone.
    QCOMPARE(inserted[2][1].toInt(), 150002);
    QCOMPARE(inserted[2][2].toInt(), 150002);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(layout.count(), 0);
}

void TestLogGrid::hugeModel() {
    // Rows are placed by arithmetic: the view holds nothing per row, and positions far off the
    // screen do not overflow.
    HugeModel model;
    // With any row height above 1, INT_MAX rows are taller than an int can hold, so positions
    // summed in int would overflow.
    TLogRowView view(TLogGrid::DefaultRowHeight);
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    view.scrollToBottom();
    const QModelIndex last = model.index(INT_MAX - 1, 0);
    QVERIFY(ShowsWhole(view, last));
    QCOMPARE(view.indexAt(view.visualRect(last).center()), last);
    QVERIFY(view.visualRect(model.index(0, 0)).bottom() < 0);
    // Painting at that far position has to work too.
    view.viewport()->repaint();

    view.scrollTo(model.index(0, 0));
    QCOMPARE(view.indexAt(QPoint(1, 1)), model.index(0, 0));
    // With row 0 at the top, the last row lies far below the viewport.
    QVERIFY(view.visualRect(last).top() > view.viewport()->height());
}

void TestLogGrid::navigation() {
    TLogGrid grid;
    grid.resize(400, 200);
    grid.SetShowTime(true);
    grid.SetAutoScroll(false);
    for (int i = 0; i < 50; ++i)
        grid.RamLog()->AddInfo(QStringLiteral("line %1").arg(i));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QAbstractItemModel* model = grid.model();
    // The single selected row, or -1 when none or several are selected.
    const auto selectedRow = [&grid] {
        const QModelIndexList rows = grid.selectionModel()->selectedRows();
        return rows.size() == 1 ? rows[0].row() : -1;
    };

    // A click selects the whole row.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(model->index(1, 1)).center());
    // A click on the message cell selects both cells of row 1, time and message.
    QCOMPARE(selectedRow(), 1);
    QCOMPARE(grid.selectionModel()->selectedIndexes().size(), 2);

    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(selectedRow(), 2);
    // End goes to the last of the 50 rows and scrolls it fully into view.
    QTest::keyClick(&grid, Qt::Key_End);
    QCOMPARE(selectedRow(), 49);
    QVERIFY(ShowsWhole(grid, model->index(49, 0)));
    QTest::keyClick(&grid, Qt::Key_Home);
    QCOMPARE(selectedRow(), 0);
    QCOMPARE(grid.indexAt(QPoint(1, 1)), model->index(0, 0));

    // The wheel scrolls by rows.
    const QPoint inside = grid.viewport()->rect().center();
    QWheelEvent wheel(inside, grid.viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid.viewport(), &wheel);
    // One notch of 120 scrolls by QApplication::wheelScrollLines() rows, so that row becomes the
    // first visible one.
    QCOMPARE(grid.indexAt(QPoint(1, 1)).row(), QApplication::wheelScrollLines());
}

// Widgets and the clipboard need a full QApplication.
QTEST_MAIN(TestLogGrid)
#include "TestLogGrid.moc"
