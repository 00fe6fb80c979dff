/*
 * Tests TLogLines, a log line store. Lines are added with Add, or with AddNewLine, which stamps
 * the time from a FixedClockProvider, and are read through bounds-checked Item. The store also has
 * Clear and two filtered lookups: CountAtLeast and Row2FilteredRow, which maps a row of the view
 * filtered by minimum level to a line index. References taken from Item must stay valid as the
 * list grows. The filtered lookups are compared with ScanRow and ScanCount, plain linear walks,
 * over hand-picked and seeded random level sequences, including after Clear.
 */
#include "ERangeError.h"
#include "FixedClockProvider.h"
#include "TLogLines.h"

#include <QList>
#include <QRandomGenerator>
#include <QTest>

#include <vector>

class TestLogLines : public QObject {
    Q_OBJECT

private slots:
    void addNewLine();
    void addKeepsTheRecord();
    void itemOutOfBounds_data();
    void itemOutOfBounds();
    void clear();
    void linesStayInPlace();
    void row2FilteredRow_data();
    void row2FilteredRow();
    void indexAgreesWithAScan_data();
    void indexAgreesWithAScan();
};

namespace {

// Builds a line with only message and level set; the int is cast straight to TLogVerbLvl, so tests
// can also feed levels beyond the named ones.
RLogLine Record(int Level, const QString& Msg = QString()) {
    RLogLine line;
    line.Msg = Msg;
    line.Level = TLogVerbLvl(Level);
    return line;
}

// Appends one record per level, in order, so line i gets Levels[i].
void Fill(TLogLines& Lines, const QList<int>& Levels) {
    for (const int level : Levels)
        Lines.Add(Record(level));
}

// The mapping as a plain walk over every line, to hold the index against.
qsizetype ScanRow(const TLogLines& Lines, qsizetype Row, TLogVerbLvl Verbosity) {
    qsizetype visible = -1;
    qsizetype found = -1;
    for (qsizetype i = 0; i < Lines.Count(); ++i) {
        if (Lines.Item(i).Level >= Verbosity) {
            ++visible;
            found = i;
        }
        if (visible == Row)
            return found;
    }
    // For a row at or past the number of passing lines, the loop ends with visible below Row,
    // giving -1; an empty list gives -1 as well.
    return visible < Row ? -1 : found;
}

// Reference count for CountAtLeast: lines whose level is at least Verbosity.
qsizetype ScanCount(const TLogLines& Lines, TLogVerbLvl Verbosity) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < Lines.Count(); ++i)
        count += Lines.Item(i).Level >= Verbosity ? 1 : 0;
    return count;
}

} // namespace

void TestLogLines::addNewLine() {
    const QDateTime first(QDate(2024, 3, 5), QTime(14, 5, 30, 250));
    FixedClockProvider clock(first);
    TLogLines lines;
    RLogLine indented = Record(lvInfos);
    indented.Indent = 7;
    lines.Add(indented);

    QString roomy = QStringLiteral("copied");
    roomy.reserve(1000);
    const RLogLine& line = lines.AddNewLine(roomy, lvWarnings, true, 0x123456);
    QCOMPARE(&line, &lines.Item(1));
    QCOMPARE(line.Msg, QStringLiteral("copied"));
    // The log keeps its lines for good, so it keeps no spare room of the caller's.
    QCOMPARE(line.Msg.capacity(), line.Msg.size());
    QCOMPARE(line.Level, lvWarnings);
    // Indent is 0 although the line before has 7, so AddNewLine does not carry indentation over.
    QCOMPARE(line.Indent, 0);
    QCOMPARE(line.Bold, true);
    QCOMPARE(line.Color, 0x123456);
    // Time counts days, with the time of day as the fraction: 14:05:30.250 is 50730.25 s, and
    // 50730.25 / 86400 = 0.587155671295.
    QCOMPARE(line.Time, 45356.587155671295);

    clock.setTime(first.addDays(1));
    const RLogLine& next = lines.AddNewLine(QString(), lvDebug, false, RLogLine::LevelColor);
    // One day later on the fixed clock adds exactly 1.0 to the stamp.
    QCOMPARE(next.Time, 45357.587155671295);
    // Passing RLogLine::LevelColor stores -1 in Color.
    QCOMPARE(next.Color, -1);
    // Earlier lines stay where they were while the list grows.
    for (int i = 0; i < 1000; ++i)
        lines.AddNewLine(QString(), lvDebug, false, 0);
    // line was taken before 1000 more appends; reading it again checks that it still refers to
    // live storage.
    QCOMPARE(line.Msg, QStringLiteral("copied"));
    QCOMPARE(&line, &lines.Item(1));
}

void TestLogLines::addKeepsTheRecord() {
    TLogLines lines;
    // Add must store every field as given, even a level beyond the named ones, a negative indent
    // and a negative time, rather than stamping or normalising them.
    RLogLine record = Record(200, QStringLiteral("from a file"));
    record.Indent = -3;
    record.Bold = true;
    record.Color = 0x00FF00;
    record.Time = -1.25;
    // Add returns the new line's index, starting at 0.
    QCOMPARE(lines.Add(Record(lvInfos)), 0);
    QCOMPARE(lines.Add(record), 1);
    const RLogLine& stored = lines.Item(1);
    QCOMPARE(stored.Msg, record.Msg);
    QCOMPARE(int(stored.Level), 200);
    QCOMPARE(stored.Indent, -3);
    QCOMPARE(stored.Bold, true);
    QCOMPARE(stored.Color, 0x00FF00);
    QCOMPARE(stored.Time, -1.25);
}

void TestLogLines::itemOutOfBounds_data() {
    QTest::addColumn<qsizetype>("index");
    QTest::addColumn<QString>("message");
    // Both ends are checked: -1 below the list and 2, equal to Count, above it; the message
    // carries the bad index.
    QTest::newRow("negative") << qsizetype(-1) << QStringLiteral("List index out of bounds (-1)");
    QTest::newRow("count") << qsizetype(2) << QStringLiteral("List index out of bounds (2)");
}

void TestLogLines::itemOutOfBounds() {
    QFETCH(qsizetype, index);
    QFETCH(QString, message);
    TLogLines lines;
    Fill(lines, {lvInfos, lvErrors});
    try {
        lines.Item(index);
        // Reached only when Item returns instead of throwing ERangeError.
        QFAIL("Item accepted an index outside the list");
    } catch (const ERangeError& e) {
        QCOMPARE(e.message(), message);
    }
}

void TestLogLines::clear() {
    TLogLines lines;
    // Clear must also work on an empty list.
    lines.Clear();
    QCOMPARE(lines.Count(), 0);

    QList<int> levels;
    for (int i = 0; i < 200; ++i)
        levels.append(i % 7);
    Fill(lines, levels);
    lines.Clear();
    QCOMPARE(lines.Count(), 0);
    QCOMPARE(lines.CountAtLeast(lvDebug), 0);
    QCOMPARE(lines.CountAtLeast(lvErrors), 0);
    QCOMPARE(lines.Row2FilteredRow(0, lvHints), -1);

    // The index starts afresh: the first block again begins at line 0.
    Fill(lines, {lvDebug, lvErrors, lvHints});
    QCOMPARE(lines.CountAtLeast(lvHints), 2);
    QCOMPARE(lines.Row2FilteredRow(0, lvHints), 1);
    QCOMPARE(lines.Row2FilteredRow(1, lvHints), 2);
    QCOMPARE(lines.Row2FilteredRow(2, lvHints), -1);
}

// Every line keeps its place and its content while thousands more are added after it.
void TestLogLines::linesStayInPlace() {
    TLogLines lines;
    std::vector<const RLogLine*> places;
    for (int i = 0; i < 5000; ++i) {
        RLogLine line = Record(i % 7, QString::number(i));
        // Indent and Msg both carry i, so a line that was moved or overwritten would show.
        line.Indent = i;
        lines.Add(line);
        places.push_back(&lines.Item(i));
    }
    for (int i = 0; i < 5000; ++i) {
        // Pointers were taken right after each Add; equal addresses mean later growth relocated no
        // line.
        QCOMPARE(&lines.Item(i), places[size_t(i)]);
        QCOMPARE(lines.Item(i).Indent, i);
        QCOMPARE(lines.Item(i).Msg, QString::number(i));
    }
}

void TestLogLines::row2FilteredRow_data() {
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<qsizetype>("row");
    QTest::addColumn<TLogVerbLvl>("verbosity");
    QTest::addColumn<qsizetype>("expected");
    const QList<int> none;
    const QList<int> mixed{lvInfos, lvDebug, lvErrors, lvHints};
    QTest::newRow("empty, row 0") << none << qsizetype(0) << lvDebug << qsizetype(-1);
    QTest::newRow("empty, row 3, errors") << none << qsizetype(3) << lvErrors << qsizetype(-1);
    QTest::newRow("debug passes all: row 0") << mixed << qsizetype(0) << lvDebug << qsizetype(0);
    QTest::newRow("debug passes all: last row") << mixed << qsizetype(3) << lvDebug << qsizetype(3);
    QTest::newRow("debug passes all: row = count")
        << mixed << qsizetype(4) << lvDebug << qsizetype(-1);
    QTest::newRow("infos: row 0") << mixed << qsizetype(0) << lvInfos << qsizetype(0);
    QTest::newRow("infos: row 1 skips debug") << mixed << qsizetype(1) << lvInfos << qsizetype(2);
    QTest::newRow("infos: row = passing lines")
        << mixed << qsizetype(2) << lvInfos << qsizetype(-1);
    QTest::newRow("errors: only row") << mixed << qsizetype(0) << lvErrors << qsizetype(2);
    QTest::newRow("nothing passes")
        << QList<int>{lvDebug, lvHints} << qsizetype(0) << lvInfos << qsizetype(-1);
    QTest::newRow("negative row") << mixed << qsizetype(-1) << lvInfos << qsizetype(-1);
    QTest::newRow("a level above errors passes errors")
        << QList<int>{lvDebug, 9, lvErrors} << qsizetype(0) << lvErrors << qsizetype(1);
    QTest::newRow("a filter above errors")
        << QList<int>{9, lvErrors, 8, 7} << qsizetype(1) << TLogVerbLvl(8) << qsizetype(2);
}

void TestLogLines::row2FilteredRow() {
    QFETCH(QList<int>, levels);
    QFETCH(qsizetype, row);
    QFETCH(TLogVerbLvl, verbosity);
    QFETCH(qsizetype, expected);
    TLogLines lines;
    Fill(lines, levels);
    QCOMPARE(lines.Row2FilteredRow(row, verbosity), expected);
}

void TestLogLines::indexAgreesWithAScan_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("longestRun");
    // Long runs of one level leave whole blocks without a passing line.
    QTest::newRow("single lines") << 700 << 1;
    QTest::newRow("runs across blocks") << 1500 << 200;
    QTest::newRow("one block exactly") << 64 << 5;
    QTest::newRow("one line past a block") << 129 << 3;
}

void TestLogLines::indexAgreesWithAScan() {
    QFETCH(int, lines);
    QFETCH(int, longestRun);
    // Seeding from the data row makes each row's level sequence the same on every run.
    QRandomGenerator random(quint32(lines * 31 + longestRun));
    TLogLines list;
    // Twice, so the index is also checked after Clear.
    for (int round = 0; round < 2; ++round) {
        list.Clear();
        while (list.Count() < lines) {
            // Mostly real levels, now and then a byte beyond them as a damaged file may hold.
            const int level = random.bounded(20) == 0 ? random.bounded(7, 256) : random.bounded(7);
            const int run = random.bounded(1, longestRun + 1);
            // The Count check cuts the last run short, so the list ends at exactly lines.
            for (int i = 0; i < run && list.Count() < lines; ++i)
                list.Add(Record(level));
        }
        // Filters run from lvDebug to two above lvErrors, so filters above every named level are
        // checked too.
        for (int filter = lvDebug; filter <= lvErrors + 2; ++filter) {
            const TLogVerbLvl verbosity = TLogVerbLvl(filter);
            const qsizetype passing = ScanCount(list, verbosity);
            QCOMPARE(list.CountAtLeast(verbosity), passing);
            // Rows go up to passing + 1, so one past the end and beyond must both match the scan's
            // -1.
            for (qsizetype row = 0; row <= passing + 1; ++row)
                QCOMPARE(list.Row2FilteredRow(row, verbosity), ScanRow(list, row, verbosity));
        }
    }
}

// Runs the test slots without creating an application object.
QTEST_APPLESS_MAIN(TestLogLines)
#include "TestLogLines.moc"
