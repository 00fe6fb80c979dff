/*
 * Checks TRichLog, a text-edit based log, by reading its text document back. Rows are turned into
 * short strings of text, colour and weight, so levels, filtering, line splitting, stamps and file
 * round trips are all compared as string lists. Each case gets a fresh, cleared log inside a
 * TemporaryHome; init creates both, and cleanup drops the log first. Stamps take their time from a
 * FixedClockProvider, whose time is set while it lives, and files are written and read through
 * WriteFile and Contents.
 */
#include "TRichLog.h"

#include "Exception.h"
#include "FixedClockProvider.h"
#include "FixtureFiles.h"
#include "TemporaryHome.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Calls the level operation itself, not AddMsg.
void AddThroughOperation(TRichLog& Log, TLogVerb Level, const QString& Msg) {
    // Values outside the six named levels fall through the switch and add nothing.
    switch (Level) {
    case TLogVerb::lvVerbose:
        Log.AddVerb(Msg);
        break;
    case TLogVerb::lvHints:
        Log.AddHint(Msg);
        break;
    case TLogVerb::lvInfos:
        Log.AddInfo(Msg);
        break;
    case TLogVerb::lvImportant:
        Log.AddImpo(Msg);
        break;
    case TLogVerb::lvWarnings:
        Log.AddWarn(Msg);
        break;
    case TLogVerb::lvErrors:
        Log.AddError(Msg);
        break;
    }
}

// Each row as "text|#rrggbb", with "|bold" for a bold row. A row whose parts differ in colour or
// weight shows "|mixed", so that every character of a row is checked.
QStringList Rows(const TRichLog& Log) {
    QStringList rows;
    const QTextDocument* document = Log.document();
    // An empty document still has one block. Returning early keeps a log with nothing in it from
    // showing up as one empty row.
    if (document->isEmpty())
        return rows;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QString look;
        for (auto part = block.begin(); !part.atEnd(); ++part) {
            const QTextCharFormat format = part.fragment().charFormat();
            // name() gives the colour as lowercase #rrggbb, the form the expected strings use.
            QString partLook = QStringLiteral("|") + format.foreground().color().name();
            if (format.fontWeight() == QFont::Bold)
                partLook += QStringLiteral("|bold");
            // Once a part differs, look becomes "|mixed", and every later part differs from that
            // too, so the row stays mixed.
            if (!look.isEmpty() && look != partLook)
                partLook = QStringLiteral("|mixed");
            look = partLook;
        }
        // A block without fragments, an empty row, gets no suffix, so expected empty rows are
        // plain empty strings.
        rows.append(block.text() + look);
    }
    return rows;
}

QStringList Texts(const TRichLog& Log) {
    QStringList texts;
    for (const QString& row : Rows(Log))
        texts.append(row.section(u'|', 0, 0));
    return texts;
}

QString Black(const QString& Text) {
    // Info rows and plain rows appear in black in these expectations.
    return Text + QStringLiteral("|#000000");
}

// A log that puts blanks before its rows, as a derived log may.
class IndentedLog : public TRichLog {
public:
    // Sets the inherited Indent field; in the expected layouts it shows as leading blanks.
    explicit IndentedLog(int Blanks) { Indent = Blanks; }
};

} // namespace

class TestRichLog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void logVerbNames_data();
    void logVerbNames();
    void startsWithLogRow();
    void levelFiltering_data();
    void levelFiltering();
    void valuesOutsideTheLevels();
    void emptyMessagesAndEmptyRow();
    void lines_data();
    void lines();
    void stamps_data();
    void stamps();
    void numbers();
    void boldRow();
    void dateStamp();
    void removeLastEmptyRows_data();
    void removeLastEmptyRows();
    void appendToFile();
    void addFromFile_data();
    void addFromFile();
    void saveAsRtfAndLoadBack();
    void loadRtf_data();
    void loadRtf();
    void loadFromFile();
    void scrollToBottom_data();
    void scrollToBottom();
    void copyAll();

private:
    std::unique_ptr<TemporaryHome> FHome;
    std::unique_ptr<TRichLog> FLog;
};

void TestRichLog::init() {
    FHome = std::make_unique<TemporaryHome>();
    QVERIFY(FHome->isValid());
    FLog = std::make_unique<TRichLog>();
    // Cleared at once, so a case starts without the "Log" row a new log shows before its first
    // message (see startsWithLogRow).
    FLog->clear();
}

void TestRichLog::cleanup() {
    // The log goes before the temporary home it may have written into.
    FLog.reset();
    FHome.reset();
}

void TestRichLog::logVerbNames_data() {
    QTest::addColumn<int>("verb");
    QTest::addColumn<QString>("name");
    QTest::newRow("verbose") << 0 << QStringLiteral("Verbose");
    QTest::newRow("hints") << 1 << QStringLiteral("Hints");
    // The name is "Info", not "Infos".
    QTest::newRow("infos") << 2 << QStringLiteral("Info");
    QTest::newRow("important") << 3 << QStringLiteral("Important");
    QTest::newRow("warnings") << 4 << QStringLiteral("Warnings");
    QTest::newRow("errors") << 5 << QStringLiteral("Errors");
    // Integers outside 0..5 have no name. For these the case expects an Exception whose message is
    // "Invalid verbosity".
    QTest::newRow("above") << 6 << QString();
    QTest::newRow("below") << -1 << QString();
}

void TestRichLog::logVerbNames() {
    QFETCH(int, verb);
    QFETCH(QString, name);
    if (!name.isEmpty()) {
        QCOMPARE(LogVerb2String(TLogVerb(verb)), name);
        return;
    }
    try {
        LogVerb2String(TLogVerb(verb));
        // Reached only if no exception was thrown.
        QFAIL("no exception");
    } catch (const Exception& e) {
        QCOMPARE(e.message(), QStringLiteral("Invalid verbosity"));
    }
}

void TestRichLog::startsWithLogRow() {
    TRichLog log;
    log.AddInfo(QStringLiteral("first"));
    // A log that has not been cleared has "Log" as its first row, and its verbosity starts at
    // infos.
    QCOMPARE(Texts(log), (QStringList{QStringLiteral("Log"), QStringLiteral("first")}));
    QCOMPARE(log.Verbosity(), TLogVerb::lvInfos);

    // Once cleared, the next message is the first row: no empty row before it.
    log.clear();
    log.AddInfo(QStringLiteral("again"));
    QCOMPARE(Rows(log), QStringList{Black(QStringLiteral("again"))});
}

void TestRichLog::levelFiltering_data() {
    QTest::addColumn<int>("verbosity");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("throughAddMsg");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("warnsHeard");
    QTest::addColumn<int>("errorsHeard");

    const int infos = int(TLogVerb::lvInfos);
    const int errors = int(TLogVerb::lvErrors);
    const QStringList none;
    // Columns: the verbosity set, the level of the single "msg", whether it goes through AddMsg
    // rather than the level's own operation, the rows expected, and the OnWarn and OnError counts.
    QTest::newRow("infos: verbose dropped") << infos << 0 << false << none << 0 << 0;
    QTest::newRow("infos: hint dropped") << infos << 1 << false << none << 0 << 0;
    QTest::newRow("infos: info black")
        << infos << 2 << false << QStringList{QStringLiteral("msg|#000000")} << 0 << 0;
    QTest::newRow("infos: important purple")
        << infos << 3 << false << QStringList{QStringLiteral("msg|#5e005e")} << 0 << 0;
    QTest::newRow("infos: warning orange")
        << infos << 4 << false << QStringList{QStringLiteral("msg|#df5800")} << 1 << 0;
    QTest::newRow("infos: error red")
        << infos << 5 << false << QStringList{QStringLiteral("msg|#ff0000")} << 0 << 1;
    QTest::newRow("verbose: verbose grey")
        << 0 << 0 << false << QStringList{QStringLiteral("msg|#808080")} << 0 << 0;
    // At verbose verbosity, hints appear in the same grey as verbose messages.
    QTest::newRow("verbose: hint grey")
        << 0 << 1 << true << QStringList{QStringLiteral("msg|#808080")} << 0 << 0;
    // AddWarn below the errors verbosity adds no row, yet OnWarn still fires.
    QTest::newRow("errors: warning dropped, still heard") << errors << 4 << false << none << 1 << 0;
    QTest::newRow("errors: error red")
        << errors << 5 << false << QStringList{QStringLiteral("msg|#ff0000")} << 0 << 1;
    // Through AddMsg an important message is dropped silently, while in the next row a dropped
    // warning still fires OnWarn.
    QTest::newRow("AddMsg errors: important dropped") << errors << 3 << true << none << 0 << 0;
    QTest::newRow("AddMsg errors: warning heard") << errors << 4 << true << none << 1 << 0;
    QTest::newRow("AddMsg infos: error red")
        << infos << 5 << true << QStringList{QStringLiteral("msg|#ff0000")} << 0 << 1;
}

void TestRichLog::levelFiltering() {
    QFETCH(int, verbosity);
    QFETCH(int, level);
    QFETCH(bool, throughAddMsg);
    QFETCH(QStringList, rows);
    QFETCH(int, warnsHeard);
    QFETCH(int, errorsHeard);

    FLog->SetVerbosity(TLogVerb(verbosity));
    // Listeners see the row already added (or dropped) and the log as sender.
    QStringList seenAtWarn;
    QStringList seenAtError;
    QList<TRichLog*> senders;
    // The lambdas capture locals by reference; they run within the add call itself, while those
    // locals are still alive.
    connect(FLog.get(), &TRichLog::OnWarn, this, [&](TRichLog* Sender) {
        senders.append(Sender);
        seenAtWarn = Rows(*Sender);
    });
    connect(FLog.get(), &TRichLog::OnError, this, [&](TRichLog* Sender) {
        senders.append(Sender);
        seenAtError = Rows(*Sender);
    });
    QSignalSpy warns(FLog.get(), &TRichLog::OnWarn);
    QSignalSpy errors(FLog.get(), &TRichLog::OnError);

    if (throughAddMsg)
        FLog->AddMsg(QStringLiteral("msg"), TLogVerb(level));
    else
        AddThroughOperation(*FLog, TLogVerb(level), QStringLiteral("msg"));

    QCOMPARE(Rows(*FLog), rows);
    QCOMPARE(warns.size(), warnsHeard);
    QCOMPARE(errors.size(), errorsHeard);
    for (TRichLog* sender : senders)
        QCOMPARE(sender, FLog.get());
    // seenAtWarn is compared only when a warning fired, since otherwise it stays empty.
    if (warnsHeard)
        QCOMPARE(seenAtWarn, rows);
    if (errorsHeard)
        QCOMPARE(seenAtError, rows);
}

void TestRichLog::valuesOutsideTheLevels() {
    QSignalSpy errors(FLog.get(), &TRichLog::OnError);
    // Levels 6 and -1 add nothing through AddMsg and fire no OnError.
    FLog->AddMsg(QStringLiteral("above"), TLogVerb(6));
    FLog->AddMsg(QStringLiteral("below"), TLogVerb(-1));
    QCOMPARE(Rows(*FLog), QStringList());
    QCOMPARE(errors.size(), 0);

    // A verbosity above every level is kept as it is: even errors are dropped, yet heard.
    FLog->SetVerbosityAsInt(6);
    QCOMPARE(FLog->VerbosityAsInt(), 6);
    FLog->AddError(QStringLiteral("error"));
    // Even at verbosity 6, AddMsg without a level adds a black row.
    FLog->AddMsg(QStringLiteral("black"));
    QCOMPARE(Rows(*FLog), QStringList{Black(QStringLiteral("black"))});
    QCOMPARE(errors.size(), 1);
}

void TestRichLog::emptyMessagesAndEmptyRow() {
    const FixedClockProvider clock(QDateTime(QDate(2024, 3, 5), QTime(13, 2, 3)));
    FLog->SetInsertDate(true);
    FLog->SetInsertTime(true);
    // With date and time stamps on, empty messages still add no row.
    FLog->AddInfo(QString());
    FLog->AddMsg(QString());
    FLog->AddError(QString());
    QCOMPARE(Rows(*FLog), QStringList());

    // AddEmptyRow writes a single space without stamps and leaves both stamp settings on.
    FLog->AddEmptyRow();
    QCOMPARE(Rows(*FLog), QStringList{Black(QStringLiteral(" "))});
    QVERIFY(FLog->InsertDate());
    QVERIFY(FLog->InsertTime());
}

void TestRichLog::lines_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("LF") << QStringLiteral("a\nb") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("CR") << QStringLiteral("a\rb") << QStringList{u"a"_s, u"b"_s};
    // LF followed by CR counts as two breaks around an empty row, while CR LF counts as one.
    QTest::newRow("LF CR is two breaks")
        << QStringLiteral("a\n\rb") << QStringList{u"a"_s, QString(), u"b"_s};
    // A break at the end adds no empty last row.
    QTest::newRow("final break") << QStringLiteral("a\r\n") << QStringList{u"a"_s};
    QTest::newRow("leading break") << QStringLiteral("\nb") << QStringList{QString(), u"b"_s};
    QTest::newRow("only a break") << QStringLiteral("\n") << QStringList{QString()};
    // NUL and U+2029 inside a message become a plain space, not a row break.
    QTest::newRow("NUL") << QString(u"a\0b"_s) << QStringList{u"a b"_s};
    QTest::newRow("paragraph separator") << QString(u"a\u2029b"_s) << QStringList{u"a b"_s};
}

void TestRichLog::lines() {
    QFETCH(QString, message);
    QFETCH(QStringList, rows);
    FLog->AddImpo(message);
    // A row added next starts a row of its own; it also shows a single empty row, which a
    // document alone cannot tell from no row.
    FLog->AddInfo(QStringLiteral("next"));
    QStringList expected;
    for (const QString& row : rows)
        expected.append(row.isEmpty() ? row : row + QStringLiteral("|#5e005e"));
    QCOMPARE(Rows(*FLog), expected + QStringList{Black(QStringLiteral("next"))});
}

void TestRichLog::stamps_data() {
    QTest::addColumn<bool>("date");
    QTest::addColumn<bool>("time");
    QTest::addColumn<int>("indent");
    QTest::addColumn<QString>("layout"); // D date, T time, I indent, M message

    QTest::newRow("none") << false << false << 0 << QStringLiteral("M");
    // A time stamp is followed by two blanks and a date alone by one; the indent comes before
    // everything else.
    QTest::newRow("time") << false << true << 0 << QStringLiteral("T  M");
    QTest::newRow("date") << true << false << 0 << QStringLiteral("D M");
    QTest::newRow("date and time") << true << true << 0 << QStringLiteral("D T  M");
    QTest::newRow("indented") << true << true << 3 << QStringLiteral("ID T  M");
}

void TestRichLog::stamps() {
    QFETCH(bool, date);
    QFETCH(bool, time);
    QFETCH(int, indent);
    QFETCH(QString, layout);

    // The log formats with the default locale: a locale unlike the system's proves it.
    const QLocale saved;
    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    const auto restore = qScopeGuard([&] { QLocale::setDefault(saved); });
    const QDateTime now(QDate(2024, 3, 5), QTime(13, 2, 3));
    FixedClockProvider clock(now);

    IndentedLog log(indent);
    log.clear();
    log.SetInsertDate(date);
    log.SetInsertTime(time);
    log.AddInfo(QStringLiteral("a\nb"));
    // The second message is stamped one day and one second later, which shows that the clock is
    // read for each message.
    clock.setTime(now.addDays(1).addSecs(1));
    log.AddWarn(QStringLiteral("c"));

    const auto expected = [&](const QDateTime& At, const QString& Message) {
        QString row = layout;
        row.replace(u'I', QString(indent, u' '));
        // The date in short format and the time in long format, both taken from the German locale
        // set as default.
        row.replace(u'D', german.toString(At.date(), QLocale::ShortFormat));
        row.replace(u'T', german.toString(At.time(), QLocale::LongFormat));
        return row.replace(u'M', Message);
    };
    // Both rows of "a\nb" carry the same stamp.
    QCOMPARE(Texts(log), (QStringList{expected(now, u"a"_s), expected(now, u"b"_s),
                                      expected(now.addDays(1).addSecs(1), u"c"_s)}));
    // Stamps must share their row's colour, or Rows would report the row as mixed and this suffix
    // check would fail.
    QVERIFY(Rows(log).at(2).endsWith(QStringLiteral("|#df5800")));
}

void TestRichLog::numbers() {
    // AddMsgInt appends the number right after the text, with no separator; AddInteger writes the
    // number alone.
    FLog->AddMsgInt(QStringLiteral("Count="), 7);
    FLog->AddInteger(-12);
    QCOMPARE(Rows(*FLog),
             (QStringList{Black(QStringLiteral("Count=7")), Black(QStringLiteral("-12"))}));

    // Both are info messages: dropped above that level.
    FLog->clear();
    FLog->SetVerbosity(TLogVerb::lvImportant);
    FLog->AddMsgInt(QStringLiteral("Count="), 7);
    FLog->AddInteger(1);
    QCOMPARE(Rows(*FLog), QStringList());
}

void TestRichLog::boldRow() {
    // AddBold's rows still appear at errors verbosity. Each line of the message becomes its own
    // bold black row.
    FLog->SetVerbosity(TLogVerb::lvErrors);
    FLog->AddBold(QStringLiteral("title\nsecond"));
    FLog->AddError(QStringLiteral("after"));
    QCOMPARE(Rows(*FLog),
             (QStringList{QStringLiteral("title|#000000|bold"),
                          QStringLiteral("second|#000000|bold"), QStringLiteral("after|#ff0000")}));
}

void TestRichLog::dateStamp() {
    const QDateTime now(QDate(2031, 12, 24), QTime(23, 59, 58));
    const FixedClockProvider clock(now);
    FLog->SetInsertDate(true);
    FLog->SetInsertTime(true);
    FLog->SetVerbosity(TLogVerb::lvErrors);
    FLog->AddDateStamp();
    // Only the date, in the default locale's short format, is written, although the time stamp is
    // on, and it appears even at errors verbosity.
    QCOMPARE(Rows(*FLog), QStringList{Black(QLocale().toString(now.date(), QLocale::ShortFormat))});
    QVERIFY(FLog->InsertDate());
    QVERIFY(FLog->InsertTime());
}

void TestRichLog::removeLastEmptyRows_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("rows");

    // "a\n\n\n" gives the rows a, "" and ""; removal takes both empty rows off the end.
    QTest::newRow("two empty rows go") << QStringLiteral("a\n\n\n") << QStringList{u"a"_s};
    // A row holding a space is not empty, so removal stops there.
    QTest::newRow("a blank row stays") << QStringLiteral("a\n \n") << QStringList{u"a"_s, u" "_s};
    QTest::newRow("empty rows inside stay")
        << QStringLiteral("a\n\nb") << QStringList{u"a"_s, QString(), u"b"_s};
    // With only empty rows, the log ends up with none.
    QTest::newRow("only empty rows") << QStringLiteral("\n\n\n") << QStringList();
}

void TestRichLog::removeLastEmptyRows() {
    QFETCH(QString, message);
    QFETCH(QStringList, rows);
    FLog->AddInfo(message);
    FLog->RemoveLastEmptyRows();
    QCOMPARE(Texts(*FLog), rows);
    // No empty row is left behind unseen.
    FLog->AddInfo(QStringLiteral("next"));
    QCOMPARE(Texts(*FLog), rows + QStringList{u"next"_s});
}

void TestRichLog::appendToFile() {
    // The folders in this path do not exist yet; AppendToFile creates them.
    const QString file = FHome->filePath(QStringLiteral("new/folders/log.txt"));
    FLog->AddInfo(QStringLiteral("caf\u00e9"));
    FLog->AddEmptyRow();
    FLog->AddInfo(QStringLiteral("a\n\nb"));
    FLog->AppendToFile(file);
    // Each row ends in CR LF. The empty row keeps its single space, and the empty line inside a
    // message is written as nothing.
    const QByteArray once = QByteArray("caf\xc3\xa9\r\n \r\na\r\n\r\nb\r\n");
    QCOMPARE(Contents(file), once);

    // A second call adds the same rows after the first ones rather than replacing the file.
    FLog->AppendToFile(file);
    QCOMPARE(Contents(file), once + once);
}

void TestRichLog::addFromFile_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("errorsHeard");

    // At hints level, under the default infos verbosity, nothing is added and no OnError fires.
    QTest::newRow("hints dropped") << int(TLogVerb::lvHints) << QStringList() << 0;
    // At errors level the three non-empty lines arrive in red and the empty line is dropped, yet
    // OnError fires four times, once for each line read.
    QTest::newRow("errors, empty line dropped")
        << int(TLogVerb::lvErrors)
        << QStringList{u"one|#ff0000"_s, u"caf\u00e9|#ff0000"_s, u"last|#ff0000"_s} << 4;
}

void TestRichLog::addFromFile() {
    QFETCH(int, level);
    QFETCH(QStringList, rows);
    QFETCH(int, errorsHeard);

    const QString file = FHome->filePath(QStringLiteral("lines.txt"));
    // The last line has no break after it and is still read.
    WriteFile(file, QByteArray("\xef\xbb\xbfone\r\ncaf\xc3\xa9\r\n\r\nlast"));
    QSignalSpy errors(FLog.get(), &TRichLog::OnError);
    FLog->AddFromFile(file, TLogVerb(level));
    QCOMPARE(Rows(*FLog), rows);
    QCOMPARE(errors.size(), errorsHeard);
}

void TestRichLog::saveAsRtfAndLoadBack() {
    // Verbose verbosity, so every level is written, the grey verbose row included.
    FLog->SetVerbosity(TLogVerb::lvVerbose);
    FLog->AddBold(QStringLiteral("Backup"));
    FLog->AddVerb(QStringLiteral("verbose"));
    FLog->AddInfo(QStringLiteral("info \u00e9 {x} \\"));
    FLog->AddImpo(QStringLiteral("important"));
    FLog->AddEmptyRow();
    FLog->AddWarn(QStringLiteral("warning\there"));
    FLog->AddError(QStringLiteral("error"));
    const QStringList written = Rows(*FLog);
    // Seven rows, one per call, the bold row and the empty row included.
    QCOMPARE(written.size(), 7);

    const QString file = FHome->filePath(QStringLiteral("saved/log.rtf"));
    FLog->SaveAsRtf(file);
    const QByteArray bytes = Contents(file);
    // RTF from its first byte on (so no byte-order mark), in 7-bit text: no HTML, no UTF-8.
    QVERIFY(bytes.startsWith("{\\rtf1"));
    QVERIFY(bytes.trimmed().endsWith('}'));
    for (const char c : bytes)
        QVERIFY(uchar(c) < 0x80);
    QVERIFY(!bytes.contains('<'));
    // Table entries 1 to 5 are black, grey, the important purple, the warning orange and red.
    // Since the table starts with an empty entry, \cf counts from 1.
    QVERIFY(bytes.contains("{\\colortbl ;\\red0\\green0\\blue0;\\red128\\green128\\blue128;"
                           "\\red94\\green0\\blue94;\\red223\\green88\\blue0;"
                           "\\red255\\green0\\blue0;}"));
    // One paragraph per row: its colour's entry in the table, its weight, its escaped text.
    const QRegularExpression paragraph(
        QStringLiteral("\\\\pard\\\\f0\\\\cf(\\d+)(\\\\b0?) (.*?)\\\\par\\r\\n"));
    QStringList paragraphs;
    // Latin-1 keeps one character per byte, so the pattern sees the file's bytes unchanged.
    for (auto it = paragraph.globalMatch(QString::fromLatin1(bytes)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        paragraphs.append(m.captured(1) + u'|' + m.captured(2) + u'|' + m.captured(3));
    }
    QCOMPARE(paragraphs,
             (QStringList{u"1|\\b|Backup"_s, u"2|\\b0|verbose"_s,
                          u"1|\\b0|info \\u233? \\{x\\} \\\\"_s, u"3|\\b0|important"_s,
                          u"1|\\b0| "_s, u"4|\\b0|warning\\tab here"_s, u"5|\\b0|error"_s}));

    TRichLog loaded;
    // Loading the saved file back gives the same rows, colours and weights included.
    QVERIFY(loaded.LoadFromFile(file));
    QCOMPARE(Rows(loaded), written);
}

void TestRichLog::loadRtf_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("rows");

    // As the log grid saves a log: every level's colour in the table, one paragraph per line.
    QTest::newRow("log grid")
        << QByteArray("{\\rtf1\\ansi\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Sans Serif;}}\r\n"
                      "{\\colortbl ;\\red242\\green242\\blue243;\\red160\\green160\\blue160;"
                      "\\red128\\green128\\blue128;\\red0\\green0\\blue0;\\red204\\green153"
                      "\\blue0;\\red255\\green120\\blue0;\\red255\\green0\\blue0;}\r\n"
                      "\\pard\\f0\\cf4\\b0 plain\\par\r\n"
                      "\\pard\\f0\\cf4\\b strong\\par\r\n"
                      "\\pard\\f0\\cf7\\b0 bad \\{x\\} \\\\ \\u233?\\u8364?\\par\r\n"
                      "\\pard\\f0\\cf6\\b0 \\'09tab\\tab end\\par\r\n"
                      "\\pard\\f0\\cf1\\b0 \\par\r\n}")
        << QStringList{u"plain|#000000"_s, u"strong|#000000|bold"_s,
                       u"bad {x} \\ \u00e9\u20ac|#ff0000"_s, u"\ttab\tend|#ff7800"_s, QString()};
    // As a word processor saves a document: 8-bit text, groups to pass over, a field, and a
    // last paragraph without \par.
    QTest::newRow("word processor")
        << QByteArray(
               "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil\\fcharset0"
               " Calibri;}}\r\n{\\colortbl ;\\red0\\green0\\blue255;}\r\n"
               "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
               "\\pard\\sa200\\sl276\\slmult1\\cf1\\b Caf\xe9 \\'80\\b0\\par\r\n"
               "{\\pict\\wmetafile8\\picw10 0a0b}"
               "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org\"}}"
               "{\\fldrslt{\\ul\\cf1 link}}}\\par\r\n"
               "\\plain smile \\u-10179?\\u-8704?\\line next\\'93\r\n}")
        << QStringList{u"Caf\u00e9 \u20ac|#0000ff|bold"_s, u"link|#0000ff"_s,
                       u"smile \U0001F600|#000000"_s, u"next\u201c|#000000"_s};
}

// A rich-text file, whoever wrote it, gives its paragraphs as rows in their colours and weight.
void TestRichLog::loadRtf() {
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, rows);
    const QString file = FHome->filePath(QStringLiteral("log.rtf"));
    WriteFile(file, rtf);
    // This row must disappear, because loading replaces the content.
    FLog->AddInfo(QStringLiteral("replaced"));
    QVERIFY(FLog->LoadFromFile(file));
    // A row added next shows an empty last row, which a document alone cannot tell from none.
    FLog->AddInfo(QStringLiteral("next"));
    QCOMPARE(Rows(*FLog), rows + QStringList{Black(QStringLiteral("next"))});
}

void TestRichLog::loadFromFile() {
    FLog->AddInfo(QStringLiteral("kept"));
    // Two paths that cannot be loaded each return false and leave the kept row in place.
    QVERIFY(!FLog->LoadFromFile(FHome->filePath(QStringLiteral("missing.txt"))));
    QVERIFY(!FLog->LoadFromFile(FHome->filePath(QStringLiteral("HOME"))));
    QCOMPARE(Texts(*FLog), QStringList{u"kept"_s});

    // Plain text, even with markup inside, gives its lines as rows.
    const QString file = FHome->filePath(QStringLiteral("plain.txt"));
    WriteFile(file, QByteArray("x <b>y</b>\r\n\r\nz\r\n"));
    QVERIFY(FLog->LoadFromFile(file));
    // The empty middle line stays as an empty row.
    QCOMPARE(Texts(*FLog), (QStringList{u"x <b>y</b>"_s, QString(), u"z"_s}));
}

void TestRichLog::scrollToBottom_data() {
    QTest::addColumn<bool>("autoScroll");
    QTest::newRow("auto scroll") << true;
    QTest::newRow("no auto scroll") << false;
}

void TestRichLog::scrollToBottom() {
    QFETCH(bool, autoScroll);
    // A small, shown window, so that 300 long rows overflow it in both directions.
    FLog->resize(200, 150);
    FLog->show();
    QVERIFY(QTest::qWaitForWindowExposed(FLog.get()));
    FLog->SetAutoScroll(autoScroll);
    for (int i = 0; i < 300; ++i)
        FLog->AddInfo(QStringLiteral("row ") + QString::number(i) + QString(100, u'x'));

    QScrollBar* vertical = FLog->verticalScrollBar();
    QScrollBar* horizontal = FLog->horizontalScrollBar();
    // Nothing moves before the events queued so far have been handled.
    QCOMPARE(vertical->value(), 0);
    // Handling the queued events lets the deferred scroll happen; without auto scroll the view
    // stays at the top.
    QCoreApplication::processEvents();
    QVERIFY(vertical->maximum() > 0);
    QCOMPARE(vertical->value(), autoScroll ? vertical->maximum() : 0);
    // Only ever vertically, though the caret is at the end of a long row.
    QCOMPARE(horizontal->value(), 0);
    // Either way the caret sits at the document's end. characterCount includes a final paragraph
    // separator, hence the minus one.
    QCOMPARE(FLog->textCursor().position(), FLog->document()->characterCount() - 1);
}

void TestRichLog::copyAll() {
    FLog->AddInfo(QStringLiteral("a"));
    FLog->AddError(QStringLiteral("b"));
    QGuiApplication::clipboard()->clear();
    // The clipboard was cleared first, so only this copy can supply the text: the rows' plain text
    // joined by a single line feed, without colours.
    FLog->CopyAll();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a\nb"));
}

QTEST_MAIN(TestRichLog)
#include "TestRichLog.moc"
