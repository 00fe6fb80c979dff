/*
 * Exercises the verbosity panel, which wraps a slider and a label and drives a log grid's level.
 * Each test starts from init with a fresh grid that holds one line per level, and a panel with no
 * grid. Moving the slider must set the grid's level, relabel the panel and emit OnVerbChanged once
 * the grid holds the new level. Without a grid, the panel only raises an error box. Whole-form
 * saving is checked with two panels on one form, once in each of two ini stores.
 */
#include "RecordingMessageBoxPresenter.h"
#include "TAppData.h"
#include "TForm.h"
#include "TIniFile.h"
#include "TIniFileOvalo.h"
#include "TLogGrid.h"
#include "TLogVisTrckbr.h"
#include "TRamLog.h"
#include "TemporaryHome.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <memory>

namespace {

// The messages of the rows the grid shows now.
QStringList Rows(const TLogGrid& Grid) {
    QStringList texts;
    const QAbstractItemModel* model = Grid.model();
    // Column 0 holds the message text. Rows come out in model order and tests compare the whole
    // list, so order matters as well as content.
    for (int r = 0; r < model->rowCount(); ++r)
        texts.append(model->index(r, 0).data().toString());
    return texts;
}

// One line of every level, named after it.
void FillEveryLevel(TRamLog& Log) {
    // Lines go in rising level order, debug first and error last. A filter at level n therefore
    // hides exactly the first n lines; for example, slider position 5 leaves warning and error.
    Log.AddDebug(QStringLiteral("debug"));
    Log.AddVerb(QStringLiteral("verbose"));
    Log.AddHint(QStringLiteral("hint"));
    Log.AddInfo(QStringLiteral("info"));
    Log.AddImpo(QStringLiteral("important"));
    Log.AddWarn(QStringLiteral("warning"));
    Log.AddError(QStringLiteral("error"));
}

// A form with two verbosity panels, trkFirst and trkSecond, each on its own grid.
struct TwoPanelForm {
    TForm form;
    TLogGrid firstGrid;
    TLogGrid secondGrid;
    // Passing &form is what ties the panels to the form that SaveForm and LoadForm walk. The
    // object names set below are the keys the store writes.
    TLogVisTrckbr* first = new TLogVisTrckbr(&form);
    TLogVisTrckbr* second = new TLogVisTrckbr(&form);

    TwoPanelForm() {
        // The form name is also the ini section the test reads back.
        form.SetName(QStringLiteral("frmLogs"));
        first->setObjectName(QStringLiteral("trkFirst"));
        second->setObjectName(QStringLiteral("trkSecond"));
        first->SetLog(&firstGrid);
        second->SetLog(&secondGrid);
    }
};

} // namespace

class TestLogVisTrckbr : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void initialState();
    void movingSliderFiltersGrid_data();
    void movingSliderFiltersGrid();
    void debugLevelOnlyWithShowDebugMsg();
    void withoutGridOnlyAnErrorBox();
    void wholeFormKeepsEachPanel_data();
    void wholeFormKeepsEachPanel();

private:
    std::unique_ptr<TLogGrid> FGrid;
    std::unique_ptr<TLogVisTrckbr> FPanel;
};

// Runs before each test function and each of its data rows. Every case therefore starts from a
// grid with seven lines and a panel with no log.
void TestLogVisTrckbr::init() {
    FGrid = std::make_unique<TLogGrid>();
    FillEveryLevel(*FGrid->RamLog());
    FPanel = std::make_unique<TLogVisTrckbr>();
}

void TestLogVisTrckbr::cleanup() {
    // The panel is destroyed before the grid it may point to.
    FPanel.reset();
    FGrid.reset();
}

void TestLogVisTrckbr::initialState() {
    const QSlider* slider = FPanel->TrackBar();
    QCOMPARE(slider->objectName(), QStringLiteral("VerbosityTrackbar"));
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    // The range 1..6 covers verbose through errors. Debug (0) stays outside it until ShowDebugMsg
    // is on, and the start value 3 is lvInfos, which matches Verbosity() below.
    QCOMPARE(slider->minimum(), 1);
    QCOMPARE(slider->maximum(), 6);
    QCOMPARE(slider->value(), 3);
    QCOMPARE(slider->width(), 150);
    QCOMPARE(slider->toolTip(), QStringLiteral("Hide all messages below this level"));
    QCOMPARE(FPanel->Verbosity(), lvInfos);
    QVERIFY(!FPanel->ShowDebugMsg());
    QVERIFY(FPanel->Log() == nullptr);
    QCOMPARE(FPanel->VerboLabel->text(), QStringLiteral("Log verbosity: Info"));
    QCOMPARE(FPanel->VerboLabel->toolTip(),
             QStringLiteral("Log verbosity\nHide all messages below this level."));
    QCOMPARE(FPanel->frameShape(), QFrame::NoFrame);
}

void TestLogVisTrckbr::movingSliderFiltersGrid_data() {
    QTest::addColumn<int>("gridVerbosity");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("visible");

    // gridVerbosity is set on the grid before SetLog, and position is the new slider value, equal
    // to the level's ordinal. Every row picks a position that differs from the grid's level,
    // because setValue to the current value emits nothing and the signal check would fail.
    QTest::newRow("info down to verbose")
        << int(lvInfos) << 1 << QStringLiteral("Log verbosity: Verbose")
        << QStringList{QStringLiteral("verbose"), QStringLiteral("hint"),
                       QStringLiteral("info"),    QStringLiteral("important"),
                       QStringLiteral("warning"), QStringLiteral("error")};
    QTest::newRow("errors down to info")
        << int(lvErrors) << 3 << QStringLiteral("Log verbosity: Info")
        << QStringList{QStringLiteral("info"), QStringLiteral("important"),
                       QStringLiteral("warning"), QStringLiteral("error")};
    QTest::newRow("verbose up to warnings")
        << int(lvVerbose) << 5 << QStringLiteral("Log verbosity: Warnings")
        << QStringList{QStringLiteral("warning"), QStringLiteral("error")};
    QTest::newRow("hints up to errors")
        << int(lvHints) << 6 << QStringLiteral("Log verbosity: Errors")
        << QStringList{QStringLiteral("error")};
}

void TestLogVisTrckbr::movingSliderFiltersGrid() {
    QFETCH(int, gridVerbosity);
    QFETCH(int, position);
    QFETCH(QString, label);
    QFETCH(QStringList, visible);

    // SetLog must take the grid's current level into the slider, as the next two compares check.
    FGrid->SetVerbosity(TLogVerbLvl(gridVerbosity));
    FPanel->SetLog(FGrid.get());
    QCOMPARE(FPanel->Log(), FGrid.get());
    QCOMPARE(FPanel->TrackBar()->value(), gridVerbosity);

    // Listeners hear of the new level once the grid has it.
    QList<int> levelsHeard;
    // The slot reads the level from the grid, so it records what the grid held when the signal
    // fired. A signal sent before the grid changed would record the old level.
    connect(FPanel.get(), &TLogVisTrckbr::OnVerbChanged, this,
            [&](TLogVisTrckbr* Sender) { levelsHeard.append(Sender->Log()->Verbosity()); });

    FPanel->TrackBar()->setValue(position);
    QCOMPARE(FGrid->Verbosity(), TLogVerbLvl(position));
    QCOMPARE(FPanel->Verbosity(), TLogVerbLvl(position));
    QCOMPARE(FPanel->VerboLabel->text(), label);
    QCOMPARE(levelsHeard, QList<int>{position});
    QCOMPARE(Rows(*FGrid), visible);
    // The grid's Count matches the visible list, for example 2 at position 5.
    QCOMPARE(FGrid->Count(), visible.size());
}

void TestLogVisTrckbr::debugLevelOnlyWithShowDebugMsg() {
    FPanel->SetLog(FGrid.get());
    // While the slider minimum is 1, asking for lvDebug ends at lvVerbose instead of failing.
    FPanel->SetVerbosity(lvDebug);
    QCOMPARE(FPanel->TrackBar()->minimum(), 1);
    QCOMPARE(FPanel->Verbosity(), lvVerbose);

    // Only after the minimum drops to 0 can lvDebug reach the grid and bring the debug line back
    // as the first row.
    FPanel->SetShowDebugMsg(true);
    QVERIFY(FPanel->ShowDebugMsg());
    QCOMPARE(FPanel->TrackBar()->minimum(), 0);
    FPanel->SetVerbosity(lvDebug);
    QCOMPARE(FGrid->Verbosity(), lvDebug);
    QCOMPARE(FPanel->VerboLabel->text(), QStringLiteral("Log verbosity: Debug"));
    QCOMPARE(Rows(*FGrid).first(), QStringLiteral("debug"));

    // Taking the debug level away moves a slider standing on it up, and the grid with it.
    FPanel->SetShowDebugMsg(false);
    QCOMPARE(FPanel->TrackBar()->minimum(), 1);
    QCOMPARE(FGrid->Verbosity(), lvVerbose);
    QCOMPARE(Rows(*FGrid).first(), QStringLiteral("verbose"));
}

void TestLogVisTrckbr::withoutGridOnlyAnErrorBox() {
    // boxes() lists the message boxes raised while this object lives, and the asserts below read
    // that list.
    RecordingMessageBoxPresenter boxes;
    QSignalSpy changed(FPanel.get(), &TLogVisTrckbr::OnVerbChanged);

    // No SetLog has happened, so the change finds no grid. The result is one error box, the label
    // staying at Info, and no OnVerbChanged.
    FPanel->TrackBar()->setValue(5);

    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().text, QStringLiteral("No log assigned!"));
    QCOMPARE(boxes.boxes().first().icon(), int(MessageBoxPresenter::mbIconError));
    QCOMPARE(FPanel->VerboLabel->text(), QStringLiteral("Log verbosity: Info"));
    QCOMPARE(changed.count(), 0);
}

void TestLogVisTrckbr::wholeFormKeepsEachPanel_data() {
    QTest::addColumn<bool>("libraryStore");
    QTest::addColumn<QString>("firstStored"); // under trkFirst; "" for no key
    QTest::addColumn<QString>("secondStored");
    QTest::addColumn<int>("firstLoaded");
    // firstLoaded and secondLoaded are level ordinals expected after loading. In the form state
    // store row, both panels end at lvVerbose, not at the initial lvInfos.
    QTest::addColumn<int>("secondLoaded");
    // The store of every form the application creates knows no panel of the library's: it keeps
    // nothing of it, nor of its slider.
    QTest::newRow("form state store")
        << false << QString() << QString() << int(lvVerbose) << int(lvVerbose);
    // The library store writes each panel's ordinal as text, 5 for lvWarnings and 2 for lvHints.
    // Loading gives those levels back to both the panel and its grid.
    QTest::newRow("library controls store")
        << true << QStringLiteral("5") << QStringLiteral("2") << int(lvWarnings) << int(lvHints);
}

// A whole-form save keeps each panel's level under the panel's own name, never its inner slider,
// and a load gives each panel its own level back.
void TestLogVisTrckbr::wholeFormKeepsEachPanel() {
    QFETCH(bool, libraryStore);
    QFETCH(QString, firstStored);
    QFETCH(QString, secondStored);
    QFETCH(int, firstLoaded);
    QFETCH(int, secondLoaded);

    const TemporaryHome home;
    QVERIFY(home.isValid());
    TAppData::AppName.clear();
    const TAppData app(QStringLiteral("PelliwickLogVis"));
    TAppData::Initializing = false;
    const QString section = QStringLiteral("frmLogs");
    const QString ini = home.filePath(QStringLiteral("form.ini"));
    // Each call builds a fresh store, so saving and loading go through separate objects and the
    // load sees only what reached the file. TIniFileOvalo converts to the TIniFileVcl pointer, so
    // the calls below are the same for both rows.
    const auto store = [&]() -> std::unique_ptr<TIniFileVcl> {
        if (libraryStore)
            return std::make_unique<TIniFileOvalo>(section, ini);
        return std::make_unique<TIniFileVcl>(section, ini);
    };
    {
        // The saving form lives in its own scope, so it is gone before the file is read back and
        // the loading form shares nothing with it.
        TwoPanelForm saved;
        saved.first->SetVerbosity(lvWarnings);
        saved.second->SetVerbosity(lvHints);
        store()->SaveForm(&saved.form, flFull);
    }
    const TIniFile stored(ini);
    QCOMPARE(stored.ReadString(section, QStringLiteral("trkFirst"), QString()), firstStored);
    QCOMPARE(stored.ReadString(section, QStringLiteral("trkSecond"), QString()), secondStored);
    // The inner slider's object name must not appear as a key in either store.
    QVERIFY(!stored.ValueExists(section, QStringLiteral("VerbosityTrackbar")));

    TwoPanelForm loaded;
    store()->LoadForm(&loaded.form, flFull);
    QCOMPARE(int(loaded.first->Verbosity()), firstLoaded);
    // Loading must carry the level through to each panel's own grid, not only to the panel.
    QCOMPARE(int(loaded.firstGrid.Verbosity()), firstLoaded);
    QCOMPARE(int(loaded.second->Verbosity()), secondLoaded);
    QCOMPARE(int(loaded.secondGrid.Verbosity()), secondLoaded);
    QCOMPARE(loaded.second->VerboLabel->text(),
             QStringLiteral("Log verbosity: ") + Verbosity2String(TLogVerbLvl(secondLoaded)));
}

QTEST_MAIN(TestLogVisTrckbr)
#include "TestLogVisTrckbr.moc"
