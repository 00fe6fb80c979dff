/*
 * Tests the in-memory log. It covers what each Add method stores, how the single observer slot
 * hears Populate and PopUpWindow, line counts with and without the level filter, and joining or
 * saving the lines as text. A recording observer notes the line count at each call, which shows
 * that a line is stored before the observer hears of it. Lines are stamped while a fixed clock set
 * up in init exists. Files go to a temporary folder that is dropped in cleanup.
 */
#include "Exception.h"
#include "FixedClockProvider.h"
#include "ILogObserver.h"
#include "TRamLog.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Notes each call with the number of lines Log holds at that moment, and can be told to fail.
class RecordingLogObserver final : public ILogObserver {
public:
    // record runs before the throw, so a failed call still appears in Calls.
    void Populate() override {
        record(QStringLiteral("Populate"));
        if (FailPopulate)
            throw Exception(QStringLiteral("populate failed"));
    }
    void PopUpWindow() override {
        record(QStringLiteral("PopUpWindow"));
        if (FailPopUp)
            throw Exception(QStringLiteral("pop-up failed"));
    }

    // Each test sets this after building the log. While it is null, record writes -1 instead of a
    // count.
    const TRamLog* Log = nullptr;
    QStringList Calls;
    bool FailPopulate = false;
    bool FailPopUp = false;

private:
    void record(const QString& Name) {
        // Each entry is the call name followed by the line count, for example "Populate 1" after
        // the first line is added.
        Calls.append(Name + u' ' + QString::number(Log ? Log->Count() : -1));
    }
};

using AddOperation = std::function<void(TRamLog&, const QString&)>;

} // namespace

// Registers the std::function type with Qt's meta-type system so it can serve as a QTest data
// column.
Q_DECLARE_METATYPE(AddOperation)

class TestRamLog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void add_data();
    void add();
    void noObserver();
    void oneObserverSlot();
    void observerFailures();
    void clearNotifies();
    void count();
    void getAsText_data();
    void getAsText();
    void saveAsText_data();
    void saveAsText();
    void saveAsTextFailure();

private:
    // Fixed time of every line: 2024-03-05 14:05:30.250 local.
    static constexpr double Now = 45356.587155671295;

    std::unique_ptr<FixedClockProvider> FClock;
    std::unique_ptr<QTemporaryDir> FTemp;
    static QByteArray ReadBytes(const QString& FileName);
};

void TestRamLog::init() {
    // The clock is fixed at the same moment Now encodes, which is what lets add() compare a line's
    // Time for exact equality.
    FClock =
        std::make_unique<FixedClockProvider>(QDateTime(QDate(2024, 3, 5), QTime(14, 5, 30, 250)));
    // A new folder for each test. It and everything written into it are removed when cleanup
    // resets it.
    FTemp = std::make_unique<QTemporaryDir>();
    QVERIFY(FTemp->isValid());
}

void TestRamLog::cleanup() {
    FTemp.reset();
    FClock.reset();
}

QByteArray TestRamLog::ReadBytes(const QString& FileName) {
    QFile file(FileName);
    // An unreadable file yields a marker that no expected row holds. The compare then fails with
    // visible text instead of an empty array that would match the empty-log row.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

void TestRamLog::add_data() {
    QTest::addColumn<AddOperation>("operation");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<bool>("showOnError");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<TLogVerbLvl>("level");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("color");
    QTest::addColumn<QStringList>("calls");

    // Every add populates once at count 1. Warnings and errors with ShowOnError on also pop the
    // window up after populating.
    const QStringList populate{QStringLiteral("Populate 1")};
    const QStringList popUp{QStringLiteral("Populate 1"), QStringLiteral("PopUpWindow 1")};
    const QString msg = QStringLiteral("m");
    // op wraps a TRamLog member that takes only the text into an AddOperation, so the
    // single-argument Add methods share one column type with the lambdas below.
    auto op = [](void (TRamLog::*add)(const QString&)) {
        return AddOperation([add](TRamLog& log, const QString& text) { (log.*add)(text); });
    };
    const AddOperation addMsg = op(&TRamLog::AddMsg);

    // color -1 is what a line stores when no colour is given. Only the AddMsg row with a colour
    // expects another value.
    QTest::newRow("AddDebug") << op(&TRamLog::AddDebug) << msg << true << msg << lvDebug << false
                              << -1 << populate;
    QTest::newRow("AddVerb") << op(&TRamLog::AddVerb) << msg << true << msg << lvVerbose << false
                             << -1 << populate;
    QTest::newRow("AddHint") << op(&TRamLog::AddHint) << msg << true << msg << lvHints << false
                             << -1 << populate;
    QTest::newRow("AddInfo") << op(&TRamLog::AddInfo) << msg << true << msg << lvInfos << false
                             << -1 << populate;
    QTest::newRow("AddImpo never pops up")
        << op(&TRamLog::AddImpo) << msg << true << msg << lvImportant << false << -1 << populate;
    QTest::newRow("AddWarn, ShowOnError off")
        << op(&TRamLog::AddWarn) << msg << false << msg << lvWarnings << false << -1 << populate;
    QTest::newRow("AddWarn, ShowOnError on: populated, then popped up")
        << op(&TRamLog::AddWarn) << msg << true << msg << lvWarnings << false << -1 << popUp;
    QTest::newRow("AddError, ShowOnError off")
        << op(&TRamLog::AddError) << msg << false << msg << lvErrors << false << -1 << populate;
    QTest::newRow("AddError, ShowOnError on")
        << op(&TRamLog::AddError) << msg << true << msg << lvErrors << false << -1 << popUp;
    QTest::newRow("AddMsg") << addMsg << msg << true << msg << lvInfos << false << -1 << populate;
    QTest::newRow("AddMsg with a colour")
        << AddOperation([](TRamLog& log, const QString& text) { log.AddMsg(text, 0x00FF00); })
        << msg << true << msg << lvInfos << false << 0x00FF00 << populate;
    QTest::newRow("AddBold") << op(&TRamLog::AddBold) << msg << true << msg << lvInfos << true << -1
                             << populate;
    // AddMsgInt appends the number with no separator: "Count=" and 5 give "Count=5", and "n" and
    // -12 give "n-12".
    QTest::newRow("AddMsgInt") << AddOperation([](TRamLog& log, const QString& text) {
        log.AddMsgInt(text, 5);
    }) << QStringLiteral("Count=")
                               << false << QStringLiteral("Count=5") << lvInfos << false << -1
                               << populate;
    QTest::newRow("AddMsgInt, negative")
        << AddOperation([](TRamLog& log, const QString& text) { log.AddMsgInt(text, -12); })
        << QStringLiteral("n") << false << QStringLiteral("n-12") << lvInfos << false << -1
        << populate;
    // AddEmptyRow ignores msg and stores an empty info line, yet still populates the observer.
    QTest::newRow("AddEmptyRow") << AddOperation(
                                        [](TRamLog& log, const QString&) { log.AddEmptyRow(); })
                                 << msg << true << QString() << lvInfos << false << -1 << populate;
    // Each break character becomes one blank, so CR LF gives two blanks and "\na\rb\n\r" gives " a
    // b  " with four blanks in all.
    QTest::newRow("CR LF becomes two blanks")
        << addMsg << QStringLiteral("a\r\nb") << false << QStringLiteral("a  b") << lvInfos << false
        << -1 << populate;
    QTest::newRow("lone breaks") << addMsg << QStringLiteral("\na\rb\n\r") << false
                                 << QStringLiteral(" a b  ") << lvInfos << false << -1 << populate;
    QTest::newRow("error text flattened too")
        << op(&TRamLog::AddError) << QStringLiteral("x\ny") << true << QStringLiteral("x y")
        << lvErrors << false << -1 << popUp;
}

void TestRamLog::add() {
    QFETCH(AddOperation, operation);
    QFETCH(QString, msg);
    QFETCH(bool, showOnError);
    QFETCH(QString, stored);
    QFETCH(TLogVerbLvl, level);
    QFETCH(bool, bold);
    QFETCH(int, color);
    QFETCH(QStringList, calls);

    RecordingLogObserver observer;
    // Built with the opposite setting, so that the setter is what counts.
    TRamLog log(!showOnError, &observer);
    // Set before any add so that record sees the live count.
    observer.Log = &log;
    log.SetShowOnError(showOnError);
    operation(log, msg);

    QCOMPARE(observer.Calls, calls);
    QCOMPARE(log.Count(), qsizetype(1));
    const RLogLine& line = log.Lines().Item(0);
    QCOMPARE(line.Msg, stored);
    QCOMPARE(line.Level, level);
    QCOMPARE(line.Bold, bold);
    QCOMPARE(line.Color, color);
    // Every Add method leaves Indent at 0.
    QCOMPARE(line.Indent, 0);
    QCOMPARE(line.Time, Now);
}

void TestRamLog::noObserver() {
    // With no observer, errors and warnings with ShowOnError on, and a direct PopUpWindow, must
    // still store the lines and not fail.
    TRamLog log(true);
    log.AddError(QStringLiteral("alone"));
    log.AddWarn(QStringLiteral("still alone"));
    log.PopUpWindow();
    QCOMPARE(log.Count(), qsizetype(2));
    QCOMPARE(log.Lines().Item(1).Msg, QStringLiteral("still alone"));
}

void TestRamLog::oneObserverSlot() {
    RecordingLogObserver first;
    RecordingLogObserver second;
    {
        TRamLog log(true, &first);
        first.Log = second.Log = &log;
        // Registering alone tells nothing.
        QCOMPARE(first.Calls, QStringList());

        // Registering replaces the observer given to the constructor. first hears nothing of the
        // error, while second gets both calls.
        log.RegisterLogObserver(&second);
        log.AddError(QStringLiteral("e"));
        QCOMPARE(first.Calls, QStringList());
        QCOMPARE(second.Calls,
                 (QStringList{QStringLiteral("Populate 1"), QStringLiteral("PopUpWindow 1")}));

        // After unregistering, neither an error nor Clear reaches second, whose Calls stays at
        // two.
        log.UnregisterLogObserver();
        log.AddError(QStringLiteral("e"));
        log.Clear();
        QCOMPARE(second.Calls.size(), 2);

        log.RegisterLogObserver(&first);
        // Both direct calls reach the observer even on an empty log. NotifyLogObserver shows up as
        // Populate, and both calls see count 0 after Clear.
        log.PopUpWindow();
        log.NotifyLogObserver();
        QCOMPARE(first.Calls,
                 (QStringList{QStringLiteral("PopUpWindow 0"), QStringLiteral("Populate 0")}));
        // Log is nulled before the log is destroyed, so any call during destruction would record
        // -1 instead of reading a destroyed object. The size check below shows no call came.
        first.Log = second.Log = nullptr;
    }
    // The log's end is not announced.
    QCOMPARE(first.Calls.size(), 2);
}

void TestRamLog::observerFailures() {
    RecordingLogObserver observer;
    TRamLog log(true, &observer);
    observer.Log = &log;

    observer.FailPopulate = true;
    QVERIFY_THROWS_EXCEPTION(Exception, log.AddError(QStringLiteral("first")));
    // Stored before the view heard of it, and no pop-up once Populate failed.
    QCOMPARE(observer.Calls, QStringList{QStringLiteral("Populate 1")});
    QCOMPARE(log.Lines().Item(0).Msg, QStringLiteral("first"));

    // With Populate working and PopUpWindow failing, both calls are made. Count 2 shows the second
    // line was stored first, and the exception still reaches the caller.
    observer.FailPopulate = false;
    observer.FailPopUp = true;
    observer.Calls.clear();
    QVERIFY_THROWS_EXCEPTION(Exception, log.AddWarn(QStringLiteral("second")));
    QCOMPARE(observer.Calls,
             (QStringList{QStringLiteral("Populate 2"), QStringLiteral("PopUpWindow 2")}));
}

void TestRamLog::clearNotifies() {
    RecordingLogObserver observer;
    TRamLog log(false, &observer);
    observer.Log = &log;
    log.AddInfo(QStringLiteral("a"));
    log.AddError(QStringLiteral("b"));
    observer.Calls.clear();
    log.Clear();
    // Clear tells the observer with a Populate at count 0 and no pop-up. The filtered error count
    // then drops to zero.
    QCOMPARE(observer.Calls, QStringList{QStringLiteral("Populate 0")});
    QCOMPARE(log.Count(true, lvErrors), qsizetype(0));
}

void TestRamLog::count() {
    TRamLog log(false);
    log.AddDebug(QString());
    log.AddHint(QString());
    log.AddInfo(QString());
    log.AddBold(QString());
    log.AddWarn(QString());
    log.AddError(QString());
    // Without the filter, Count gives all six lines whatever level is passed.
    for (int filter = lvDebug; filter <= lvErrors; ++filter)
        QCOMPARE(log.Count(false, TLogVerbLvl(filter)), qsizetype(6));
    // The filter keeps lines at or above the level, and the array is indexed by ordinal, lvDebug 0
    // through lvErrors 6. lvInfos (3) keeps info, the bold info line, warning and error, which
    // makes 4. lvImportant keeps 2, since no important line exists.
    const qsizetype filtered[] = {6, 5, 5, 4, 2, 2, 1};
    for (int filter = lvDebug; filter <= lvErrors; ++filter)
        QCOMPARE(log.Count(true, TLogVerbLvl(filter)), filtered[filter]);
}

void TestRamLog::getAsText_data() {
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("text");
    // Lines are joined with CR LF between them and none after the last. An empty last line
    // therefore leaves one trailing break, and a single empty line gives an empty string, as an
    // empty log does.
    QTest::newRow("empty log") << QStringList() << QString();
    QTest::newRow("one line") << QStringList{QStringLiteral("a")} << QStringLiteral("a");
    QTest::newRow("two lines") << QStringList{QStringLiteral("a"), QStringLiteral("b")}
                               << QStringLiteral("a\r\nb");
    QTest::newRow("empty last line keeps one break")
        << QStringList{QStringLiteral("a"), QString()} << QStringLiteral("a\r\n");
    QTest::newRow("two empty lines") << QStringList{QString(), QString()} << QStringLiteral("\r\n");
    QTest::newRow("one empty line") << QStringList{QString()} << QString();
}

void TestRamLog::getAsText() {
    QFETCH(QStringList, messages);
    QFETCH(QString, text);
    TRamLog log(false);
    // Alternating levels: the text holds every line whatever its level.
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (i % 2 == 0)
            log.AddDebug(messages[i]);
        else
            log.AddError(messages[i]);
    }
    QCOMPARE(log.GetAsText(), text);
}

void TestRamLog::saveAsText_data() {
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    // The mark appears only when some line is not ASCII. ASCII-only text is written without it,
    // and non-ASCII text is written as UTF-8.
    const QByteArray mark = QByteArrayLiteral("\xEF\xBB\xBF");
    QTest::newRow("ascii: no mark") << QStringList{QStringLiteral("a"), QStringLiteral("b")}
                                    << QStringLiteral("log.txt") << QByteArray("a\r\nb");
    QTest::newRow("non-ascii: UTF-8 with mark")
        << QStringList{QStringLiteral("caf\u00e9"), QStringLiteral("\u20ac")}
        << QStringLiteral("log.txt") << mark + "caf\xC3\xA9\r\n\xE2\x82\xAC";
    QTest::newRow("empty log: empty file")
        << QStringList() << QStringLiteral("log.txt") << QByteArray();
    // SaveAsText creates the missing folders on the way to the file.
    QTest::newRow("folders made") << QStringList{QStringLiteral("x")}
                                  << QStringLiteral("new/sub/log.txt") << QByteArray("x");
    QTest::newRow("existing file replaced")
        << QStringList{QStringLiteral("new")} << QStringLiteral("old.txt") << QByteArray("new");
}

void TestRamLog::saveAsText() {
    QFETCH(QStringList, messages);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    const QString path = FTemp->filePath(fileName);
    {
        // Written before each row, so only the row that targets old.txt meets it. Its longer
        // content shows that the file is truncated, not overwritten in place.
        QFile old(FTemp->filePath(QStringLiteral("old.txt")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.write("a longer old content\r\n") > 0);
    }
    TRamLog log(false);
    for (const QString& message : messages)
        log.AddInfo(message);
    log.SaveAsText(path);
    QCOMPARE(ReadBytes(path), bytes);
}

void TestRamLog::saveAsTextFailure() {
    // A plain file named file makes file/log.txt impossible, since no folder can be created below
    // a file.
    const QString blocker = FTemp->filePath(QStringLiteral("file"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString path = blocker + QStringLiteral("/log.txt");
    TRamLog log(false);
    log.AddInfo(QStringLiteral("x"));
    try {
        log.SaveAsText(path);
        QFAIL("SaveAsText wrote below a file");
    } catch (const Exception& e) {
        // Only the prefix is fixed; the rest of the message depends on the write failure.
        const QString prefix = QStringLiteral("Error writing to file ") + path + u':';
        QVERIFY2(e.message().startsWith(prefix), qPrintable(e.message()));
    }
}

QTEST_APPLESS_MAIN(TestRamLog)
#include "TestRamLog.moc"
