/*
 * Exercises the verbosity panel, whose slider runs from 0 to 5 and drives an attached TRichLog:
 * each move sets the log's level, rewrites the label and then emits OnVerbChanged. init builds a
 * fresh, cleared log and a fresh panel for every test, and cleanup destroys them again. The tests
 * check the defaults, the level each position gives and which messages then survive, that
 * attaching a log silently hands it the panel's level, the assertion raised with no log or a
 * destroyed one, and that only the first show resets the slider.
 */
#include "TRichLogTrckbr.h"

#include "CompositeControl.h"
#include "EAssertionFailed.h"
#include "TRichLog.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <memory>

class TestRichLogTrckbr : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void initialState();
    void movingSlider_data();
    void movingSlider();
    void attachingGivesTheLogTheSliderLevel();
    void withoutLogAssertion();
    void firstPolishResetsSlider();

private:
    // Held by the fixture rather than the panel, so withoutLogAssertion can destroy the log while
    // the panel is still attached to it.
    std::unique_ptr<TRichLog> FLog;
    std::unique_ptr<TRichLogTrckbr> FPanel;
};

void TestRichLogTrckbr::init() {
    FLog = std::make_unique<TRichLog>();
    // Cleared so the plain text read in movingSlider holds only the messages that test adds.
    FLog->clear();
    FPanel = std::make_unique<TRichLogTrckbr>();
}

void TestRichLogTrckbr::cleanup() {
    // The panel goes first, while the log it may still be attached to is alive.
    FPanel.reset();
    FLog.reset();
}

void TestRichLogTrckbr::initialState() {
    const QSlider* slider = FPanel->TrackBar();
    QCOMPARE(slider->parent(), FPanel.get());
    QCOMPARE(slider->objectName(), QStringLiteral("VerbosityTrackbar"));
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 5);
    // Position 2 is the default level, which the label calls Info.
    QCOMPARE(slider->value(), 2);
    QCOMPARE(slider->toolTip(), QStringLiteral("Hide all messages below this level"));
    QCOMPARE(FPanel->VerboLabel->text(), QStringLiteral("Log verbosity: Info"));
    QCOMPARE(FPanel->VerboLabel->toolTip(),
             QStringLiteral("Log verbosity\nHide all messages below this level."));
    QCOMPARE(FPanel->size(), QSize(260, 27));
    // The settings store keeps the panel whole, under its own name.
    QVERIFY(IsCompositeControl(FPanel.get()));
}

// Each row gives a slider position, its label, and the lines left after one hint, one important
// message and one warning are added. A message shows only at or above the position. With hints at
// 1, important at 3 and warnings at 4, position 3 keeps the last two and position 5 keeps none.
void TestRichLogTrckbr::movingSlider_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("verbose") << 0 << QStringLiteral("Log verbosity: Verbose")
                             << QStringList{QStringLiteral("hint"), QStringLiteral("important"),
                                            QStringLiteral("warning")};
    QTest::newRow("important") << 3 << QStringLiteral("Log verbosity: Important")
                               << QStringList{QStringLiteral("important"),
                                              QStringLiteral("warning")};
    QTest::newRow("warnings") << 4 << QStringLiteral("Log verbosity: Warnings")
                              << QStringList{QStringLiteral("warning")};
    QTest::newRow("errors") << 5 << QStringLiteral("Log verbosity: Errors") << QStringList();
}

void TestRichLogTrckbr::movingSlider() {
    QFETCH(int, position);
    QFETCH(QString, label);
    QFETCH(QStringList, rows);

    FPanel->SetLog(FLog.get());
    // Listeners hear of the new level once the log has it.
    QList<TLogVerb> levelsHeard;
    // The lambda reads the level from the log inside the signal, so the recorded value shows
    // whether the log already held the new level when the signal fired.
    connect(FPanel.get(), &TRichLogTrckbr::OnVerbChanged, this,
            [&](TRichLogTrckbr* Sender) { levelsHeard.append(Sender->Log()->Verbosity()); });

    FPanel->TrackBar()->setValue(position);
    QCOMPARE(FLog->Verbosity(), TLogVerb(position));
    QCOMPARE(FPanel->Verbosity(), TLogVerb(position));
    QCOMPARE(FPanel->VerboLabel->text(), label);
    // Exactly one emission per move, carrying the new level.
    QCOMPARE(levelsHeard, QList<TLogVerb>{TLogVerb(position)});

    FLog->AddHint(QStringLiteral("hint"));
    FLog->AddImpo(QStringLiteral("important"));
    FLog->AddWarn(QStringLiteral("warning"));
    const QString text = FLog->toPlainText();
    // Splitting an empty string gives one empty item, so empty text is mapped to an empty list to
    // match the errors row.
    QCOMPARE(text.isEmpty() ? QStringList() : text.split(u'\n'), rows);
}

void TestRichLogTrckbr::attachingGivesTheLogTheSliderLevel() {
    TRichLog first;
    FPanel->SetLog(&first);
    // Setting the level on the panel passes it straight to the attached log.
    FPanel->SetVerbosity(TLogVerb::lvHints);
    QCOMPARE(first.Verbosity(), TLogVerb::lvHints);

    // The second log starts at Errors, so the comparisons after attaching show that the panel's
    // Hints replaced it.
    FLog->SetVerbosity(TLogVerb::lvErrors);
    QSignalSpy changes(FPanel.get(), &TRichLogTrckbr::OnVerbChanged);
    FPanel->SetLog(FLog.get());
    QCOMPARE(FLog->Verbosity(), TLogVerb::lvHints);
    QCOMPARE(FPanel->VerboLabel->text(), QStringLiteral("Log verbosity: Hints"));
    // Attaching changes the level without any OnVerbChanged.
    QCOMPARE(changes.size(), 0);
    // Detaches before the stack log first is destroyed at the end of the test.
    FPanel->SetLog(nullptr);
}

void TestRichLogTrckbr::withoutLogAssertion() {
    // Any slider move without a log must throw; reaching QFAIL means nothing was thrown.
    const auto expectAssertion = [this](int Position) {
        try {
            FPanel->TrackBar()->setValue(Position);
            QFAIL("no assertion");
        } catch (const EAssertionFailed& e) {
            QCOMPARE(e.message(), QStringLiteral("No log assigned!"));
        }
    };
    // Each position differs from the slider's current value, because QSlider reports only real
    // changes and a repeated value would reach no code that could throw.
    expectAssertion(4);

    // The link does not outlive the log.
    FPanel->SetLog(FLog.get());
    // The log is destroyed while attached, and the panel's link to it must read as null
    // afterwards.
    FLog.reset();
    QVERIFY(FPanel->Log() == nullptr);
    expectAssertion(1);
}

void TestRichLogTrckbr::firstPolishResetsSlider() {
    FPanel->SetLog(FLog.get());
    // Position 4 gives lvWarnings, a level other than the default, so the reset below is visible.
    FPanel->TrackBar()->setValue(4);
    QCOMPARE(FLog->Verbosity(), TLogVerb::lvWarnings);
    QSignalSpy changes(FPanel.get(), &TRichLogTrckbr::OnVerbChanged);

    // Polishing comes right before the panel is first shown: a level set before is overwritten,
    // and the log and the label follow the slider.
    FPanel->show();
    QCOMPARE(FPanel->TrackBar()->value(), 2);
    QCOMPARE(FLog->Verbosity(), TLogVerb::lvInfos);
    QCOMPARE(FPanel->VerboLabel->text(), QStringLiteral("Log verbosity: Info"));
    // The reset counts as one change and is announced once.
    QCOMPARE(changes.size(), 1);

    // Only the first time.
    FPanel->TrackBar()->setValue(5);
    // A second hide and show must leave position 5 and the log's Errors level alone.
    FPanel->hide();
    FPanel->show();
    QCOMPARE(FPanel->TrackBar()->value(), 5);
    QCOMPARE(FLog->Verbosity(), TLogVerb::lvErrors);
}

QTEST_MAIN(TestRichLogTrckbr)
#include "TestRichLogTrckbr.moc"
