/*
 * Checks the file format TRamLog saves and loads, byte for byte and through failing loads and
 * saves. Expected files are assembled here from little-endian fields (header, record, le32, le64)
 * and the 100-byte ReservePattern block. Each test either compares a saved file with such bytes or
 * writes crafted, damaged or cut bytes and loads them. Loads run through outcomeOf, which turns a
 * result or an exception into comparable text, while CountingObserver counts the notifications a
 * log sends. init gives each test a fresh temporary folder that path and dirEntries resolve
 * against.
 */
#include "EAssertionFailed.h"
#include "EFCreateError.h"
#include "EFOpenError.h"
#include "ERangeError.h"
#include "EReadError.h"
#include "EWriteError.h"
#include "Exception.h"
#include "FileSizeCap.h"
#include "FixedClockProvider.h"
#include "ILogObserver.h"
#include "TLogLines.h"
#include "TOvaloBuffStream2.h"
#include "TRamLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Counts each observer hook the log calls, so a test can tell whether a load or an add notified
// the view and whether a pop-up was asked for.
class CountingObserver final : public ILogObserver {
public:
    void Populate() override { ++Populates; }
    void PopUpWindow() override { ++PopUps; }
    int Populates = 0;
    int PopUps = 0;
};

using LogFiller = std::function<void(TRamLog&)>;

// The 100 bytes a saved file ends with. An empty log saves 121 bytes: the 17-byte header, a 4-byte
// count of zero and this block. Loading checks the block, so one altered byte in it makes the load
// fail.
const QByteArray ReservePattern =
    "<Tessarolix - Buffer of 100 bytes. Pattern check -> Raises exception if the pattern not "
    "found!! ###>";

// Four bytes, lowest first, the layout of every integer field in the file.
QByteArray le32(qint32 Value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(Value, bytes.data());
    return bytes;
}

// A double as its eight bytes, lowest first, the layout of the time field.
QByteArray le64(double Value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian(Value, bytes.data());
    return bytes;
}

// The 17-byte header: a 4-byte tag, the signature's length as le32(7), the seven signature bytes
// and the version split into low byte then high byte.
QByteArray header(quint16 Version) {
    QByteArray bytes = QByteArray::fromHex("6F526554") + le32(7) + "TRamLog";
    bytes.append(char(Version & 0xFF));
    bytes.append(char(Version >> 8));
    return bytes;
}

// One line as the file holds it, 34 bytes plus the UTF-8 text: length, text, level, indent, one
// bold byte, colour, time and nine zero bytes. For "abc" that is 4 + 3 + 4 + 4 + 1 + 4 + 8 + 9 =
// 37 bytes.
QByteArray record(const QByteArray& Utf8, qint32 Level, qint32 Indent, char Bold, qint32 Color,
                  double Time) {
    return le32(qint32(Utf8.size())) + Utf8 + le32(Level) + le32(Indent) + QByteArray(1, Bold) +
           le32(Color) + le64(Time) + QByteArray(9, '\0');
}

// A failed open yields a text no log file holds, so a later comparison fails visibly instead of
// matching an empty file.
QByteArray readAll(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writes raw bytes over any old file, for headers and records a TRamLog would never produce.
void writeAll(const QString& Path, const QByteArray& Bytes) {
    QFile file(Path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(Bytes), Bytes.size());
}

// What a call did: its result, or the kind and text of what it raised.
QString outcomeOf(const std::function<bool()>& Call) {
    // Handlers are tried in order, so the Exception catch only receives what none of the narrower
    // ones matched; anything else propagates and fails the test. Open, create and write errors are
    // reported by kind alone, the others with their message.
    try {
        return Call() ? QStringLiteral("true") : QStringLiteral("false");
    } catch (const EReadError& e) {
        return QStringLiteral("EReadError: ") + e.message();
    } catch (const EAssertionFailed& e) {
        return QStringLiteral("EAssertionFailed: ") + e.message();
    } catch (const ERangeError& e) {
        return QStringLiteral("ERangeError: ") + e.message();
    } catch (const EFOpenError&) {
        return QStringLiteral("EFOpenError");
    } catch (const EFCreateError&) {
        return QStringLiteral("EFCreateError");
    } catch (const EWriteError&) {
        return QStringLiteral("EWriteError");
    } catch (const Exception& e) {
        return QStringLiteral("Exception: ") + e.message();
    }
}

// A constant moment for FixedClockProvider, so time fields do not depend on when the test runs.
QDateTime fixedTime() {
    return QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30, 250));
}

// The file a log of Lines saves to, written here straight through the stream: no temporary file
// and no wait for the disk.
void writeLogFile(const QString& Path, const TLogLines& Lines) {
    const auto stream = TOvaloBuffStream2::CreateWrite(Path);
    // Version 3 header, then the lines, then WritePaddingDef, which supplies the bytes the tests
    // expect as ReservePattern; roundTripFieldByField shows SaveToFile writes the same bytes.
    stream->WriteHeader("TRamLog", 3);
    Lines.WriteToStream(*stream);
    stream->WritePaddingDef();
    // Pushes what is still buffered to the file; the reads that follow expect every byte there.
    stream->FlushBuffer();
}

// Compares field by field, so a failure names the first field that differs rather than a whole
// line.
void compareLines(const TLogLines& Actual, const TLogLines& Expected) {
    QCOMPARE(Actual.Count(), Expected.Count());
    for (qsizetype i = 0; i < Expected.Count(); ++i) {
        const RLogLine& a = Actual.Item(i);
        const RLogLine& e = Expected.Item(i);
        QCOMPARE(a.Msg, e.Msg);
        QCOMPARE(a.Level, e.Level);
        QCOMPARE(a.Indent, e.Indent);
        QCOMPARE(a.Bold, e.Bold);
        QCOMPARE(a.Color, e.Color);
        QCOMPARE(qToLittleEndian(a.Time), qToLittleEndian(e.Time));
    }
}

} // namespace

// Lets a LogFiller be stored in a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(LogFiller)

class TestLogFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void emptyLog();
    void recordBytes_data();
    void recordBytes();
    void headerRefused_data();
    void headerRefused();
    void loadAppends();
    void roundTripFieldByField();
    void manyLinesAcrossBufferEdges();
    void loadedTextsStandAlone();
    void truncatedAtEveryOffset();
    void lineCountBeyondFile_data();
    void lineCountBeyondFile();
    void levelOutOfRange_data();
    void levelOutOfRange();
    void damagedReserveBlock();
    void missingFile();
    void saveReplacesOldFile();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();

private:
    // Every file a test touches lives in the folder init created for it.
    QString path(const QString& Name) const { return FDir->filePath(Name); }
    // Hidden entries are listed too, so a leftover file whose name starts with a dot is also
    // caught.
    QStringList dirEntries() const {
        return QDir(FDir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Replaced by init before each test; the replaced QTemporaryDir removes its folder and files.
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestLogFile::init() {
    // init runs before each test function and, for data-driven ones, before each data row.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestLogFile::emptyLog() {
    TRamLog log(false);
    log.SaveToFile(path(u"empty.log"_s));
    const QByteArray bytes = readAll(path(u"empty.log"_s));
    // Even with no lines the header, count and block are written: 17 + 4 + 100 bytes.
    QCOMPARE(bytes.size(), 121);
    QCOMPARE(bytes, header(3) + le32(0) + ReservePattern);
    // The save leaves only the target file in the folder.
    QCOMPARE(dirEntries(), QStringList{u"empty.log"_s});

    CountingObserver observer;
    TRamLog loaded(true, &observer);
    QVERIFY(loaded.LoadFromFile(path(u"empty.log"_s)));
    QCOMPARE(loaded.Count(), 0);
    // A successful load notifies the observer once even when it adds no lines, and asks for no
    // pop-up.
    QCOMPARE(observer.Populates, 1);
    QCOMPARE(observer.PopUps, 0);
}

void TestLogFile::recordBytes_data() {
    QTest::addColumn<LogFiller>("fill");
    QTest::addColumn<QByteArray>("expected"); // the record, its 8 time bytes replaced by 'T'
    // Fields: length, text, level, indent, bold, colour; then time and 9 reserved zeros.

    const QByteArray time(8, 'T');
    const QByteArray tail(9, '\0');
    // An info line stores level 3 and the default colour -1, which appears as four 0xFF bytes.
    QTest::newRow("abc info") << LogFiller([](TRamLog& l) {
        l.AddInfo(u"abc"_s);
    }) << QByteArray::fromHex("03000000 616263 03000000 00000000 00 FFFFFFFF") + time + tail;
    // The length field counts UTF-8 bytes, not characters: one character, two bytes.
    QTest::newRow("e acute is two bytes")
        << LogFiller([](TRamLog& l) { l.AddInfo(QStringLiteral("\u00E9")); })
        << QByteArray::fromHex("02000000 C3A9 03000000 00000000 00 FFFFFFFF") + time + tail;
    // An empty row is a zero length followed directly by the level, with no text bytes.
    QTest::newRow("empty message")
        << LogFiller([](TRamLog& l) { l.AddEmptyRow(); })
        << QByteArray::fromHex("00000000 03000000 00000000 00 FFFFFFFF") + time + tail;
    QTest::newRow("bold") << LogFiller([](TRamLog& l) {
        l.AddBold(u"B"_s);
    }) << QByteArray::fromHex("01000000 42 03000000 00000000 01 FFFFFFFF") + time + tail;
    // The colour is stored as given: 0x0000FF becomes FF 00 00 00, lowest byte first.
    QTest::newRow("own colour") << LogFiller([](TRamLog& l) {
        l.AddMsg(u"C"_s, 0x0000FF);
    }) << QByteArray::fromHex("01000000 43 03000000 00000000 00 FF000000") + time + tail;
    // Errors store level 6 and debug lines level 0.
    QTest::newRow("error") << LogFiller([](TRamLog& l) {
        l.AddError(u"E"_s);
    }) << QByteArray::fromHex("01000000 45 06000000 00000000 00 FFFFFFFF") + time + tail;
    QTest::newRow("debug") << LogFiller([](TRamLog& l) {
        l.AddDebug(u"D"_s);
    }) << QByteArray::fromHex("01000000 44 00000000 00000000 00 FFFFFFFF") + time + tail;
}

void TestLogFile::recordBytes() {
    QFETCH(LogFiller, fill);
    QFETCH(QByteArray, expected);
    FixedClockProvider clock(fixedTime());
    TRamLog log(false);
    fill(log);
    log.SaveToFile(path(u"one.log"_s));

    // The eight 'T' bytes in the expected record are overwritten with the time the line actually
    // stored, so the comparison checks where the time lands, not how a clock reading becomes a
    // double.
    const QByteArray timeBytes = le64(log.Lines().Item(0).Time);
    const qsizetype timeAt = expected.indexOf(QByteArray(8, 'T'));
    expected.replace(timeAt, 8, timeBytes);
    QCOMPARE(readAll(path(u"one.log"_s)), header(3) + le32(1) + expected + ReservePattern);
    // Pins the record size for the plain case: 34 fixed bytes plus three text bytes.
    if (QByteArray(QTest::currentDataTag()) == "abc info")
        QCOMPARE(expected.size(), 37);
}

void TestLogFile::headerRefused_data() {
    QTest::addColumn<QByteArray>("head");
    // A valid count, record and block follow each header, so only the header can cause the
    // refusal.
    const QByteArray rest = le32(1) + record("x", 3, 0, 0, -1, 1.0) + ReservePattern;
    QTest::newRow("version 2") << header(2) + rest;
    QTest::newRow("version 4") << header(4) + rest;
    QTest::newRow("version 65535") << header(0xFFFF) + rest;
    // The same header with only the tag changed.
    QTest::newRow("wrong tag") << QByteArray::fromHex("6F526555") + header(3).mid(4) + rest;
    QTest::newRow("wrong signature") << header(3).replace("TRamLog", "TRamLoh") + rest;
    // Its length field is 6 and matches the six bytes that follow, so only the text itself differs
    // from the expected signature.
    QTest::newRow("shorter signature") << QByteArray::fromHex("6F526554") + le32(6) + "TRamLo" +
                                              QByteArray::fromHex("0300") + rest;
}

void TestLogFile::headerRefused() {
    QFETCH(QByteArray, head);
    writeAll(path(u"foreign.log"_s), head);
    CountingObserver observer;
    TRamLog log(true, &observer);
    log.AddInfo(u"kept"_s);
    // Reset after the add so the check below sees only what the load did.
    observer.Populates = 0;

    // A foreign header is refused by returning false rather than raising, and the lines already in
    // the log stay as they were.
    QCOMPARE(outcomeOf([&] { return log.LoadFromFile(path(u"foreign.log"_s)); }),
             QStringLiteral("false"));
    QCOMPARE(log.Count(), 1);
    QCOMPARE(log.Lines().Item(0).Msg, QStringLiteral("kept"));
    QCOMPARE(observer.Populates, 0);
}

void TestLogFile::loadAppends() {
    FixedClockProvider clock(fixedTime());
    TRamLog source(false);
    source.AddInfo(u"a"_s);
    source.AddWarn(u"b"_s);
    source.SaveToFile(path(u"two.log"_s));

    CountingObserver observer;
    TRamLog log(false, &observer);
    log.AddHint(u"before"_s);
    // Loading appends after the lines already present; loading the same file twice appends its
    // lines twice.
    QVERIFY(log.LoadFromFile(path(u"two.log"_s)));
    QVERIFY(log.LoadFromFile(path(u"two.log"_s)));
    QCOMPARE(log.Count(), 5);
    QStringList msgs;
    for (qsizetype i = 0; i < log.Count(); ++i)
        msgs << log.Lines().Item(i).Msg;
    QCOMPARE(msgs, (QStringList{u"before"_s, u"a"_s, u"b"_s, u"a"_s, u"b"_s}));
    // One add and two loads give three Populate calls; nothing asks for a pop-up.
    QCOMPARE(observer.Populates, 3);
    QCOMPARE(observer.PopUps, 0);
}

void TestLogFile::roundTripFieldByField() {
    TLogLines expected;
    const QString longMsg = QString(70000, QChar(u'\u20AC')); // crosses the write buffer's size
    // The lines cover every level, negative and extreme indents and colours, an empty text, a
    // character beyond the basic plane and times that are not whole numbers.
    expected.Add({QStringLiteral("plain"), lvDebug, 0, false, -1, 0.0});
    expected.Add({QStringLiteral("caf\u00E9 \U0001F600"), lvVerbose, 1, true, 0x0000FF, 45351.5});
    expected.Add({QString(), lvHints, -7, false, 0, -1.25});
    // 70000 characters of three UTF-8 bytes each put 210000 bytes into one record.
    expected.Add({longMsg, lvInfos, std::numeric_limits<qint32>::max(), true,
                  std::numeric_limits<qint32>::min(), 1e-9});
    expected.Add({QStringLiteral("imp"), lvImportant, std::numeric_limits<qint32>::min(), false,
                  0x7FFFFFFF, 2958465.99999});
    expected.Add({QStringLiteral("w\tarn"), lvWarnings, 3, true, 0x0099CC, 36526.0});
    expected.Add({QStringLiteral("err"), lvErrors, 4, false, 0x0078FF, 1.0 / 3.0});
    writeLogFile(path(u"crafted.log"_s), expected);

    TRamLog log(false);
    QVERIFY(log.LoadFromFile(path(u"crafted.log"_s)));
    compareLines(log.Lines(), expected);

    // Saving the loaded lines must reproduce the crafted file exactly, tying the log's own writer
    // to the stream calls in writeLogFile.
    log.SaveToFile(path(u"saved.log"_s));
    QCOMPARE(readAll(path(u"saved.log"_s)), readAll(path(u"crafted.log"_s)));
    TRamLog again(false);
    QVERIFY(again.LoadFromFile(path(u"saved.log"_s)));
    compareLines(again.Lines(), expected);
}

// Enough lines of changing lengths, some not ASCII, that records straddle the edges of the write
// buffer and of the read buffer many times; the bytes are checked against records built here.
void TestLogFile::manyLinesAcrossBufferEdges() {
    TLogLines lines;
    TLogLines readBack; // the lines with each text as its UTF-8 decodes
    QByteArray expected = header(3);
    // 12000 records of up to 396 characters, some with multi-byte characters, exceed two read
    // buffers, which the check after the loop confirms.
    const int count = 12000;
    expected += le32(count);
    for (int i = 0; i < count; ++i) {
        // Lengths run 0 to 396 and letters cycle, so neighbouring records differ in size and
        // content.
        QString msg = QString(i % 397, QChar(u'a' + i % 26));
        if (i % 5 == 0)
            msg += QStringLiteral("\u00E9\u20AC\U0001F600");
        if (i == 4321)
            msg += QChar(0xD800); // a lone surrogate: written as the text's own UTF-8 would be
        // Levels cycle through all seven values, and i / 8.0 gives times whose binary fraction is
        // exact.
        const RLogLine line{msg, TLogVerbLvl(i % 7), i, i % 3 == 0, i * 7, i / 8.0};
        lines.Add(line);
        // The expected text is what a UTF-8 round trip makes of the message, so the lone surrogate
        // is compared as it decodes rather than as it was added.
        readBack.Add({QString::fromUtf8(msg.toUtf8()), line.Level, line.Indent, line.Bold,
                      line.Color, line.Time});
        expected +=
            record(msg.toUtf8(), line.Level, line.Indent, line.Bold ? 1 : 0, line.Color, line.Time);
    }
    expected += ReservePattern;
    QVERIFY(expected.size() > 2 * TOvaloBuffStream::ReadBufferSize);
    writeLogFile(path(u"many.log"_s), lines);
    QCOMPARE(readAll(path(u"many.log"_s)), expected);

    TRamLog log(false);
    QVERIFY(log.LoadFromFile(path(u"many.log"_s)));
    QCOMPARE(log.Count(), count);
    compareLines(log.Lines(), readBack);

    // The log's own save writes through a buffer of its own size: the same bytes.
    log.SaveToFile(path(u"saved.log"_s));
    QCOMPARE(readAll(path(u"saved.log"_s)), expected);
}

// A loaded line's text is a string like any other: terminated, its own to change, and valid for
// as long as it is held, also after the log let go of its lines.
void TestLogFile::loadedTextsStandAlone() {
    TLogLines lines;
    const QStringList texts{u"first"_s, QString(), QStringLiteral("caf\u00E9 \U0001F600"),
                            QString(3000, u'z'), u"last"_s};
    for (const QString& text : texts)
        lines.Add({text, lvInfos, 0, false, -1, 1.0});
    writeLogFile(path(u"texts.log"_s), lines);

    TRamLog log(false);
    QVERIFY(log.LoadFromFile(path(u"texts.log"_s)));
    QCOMPARE(log.Count(), texts.size());
    QStringList kept;
    for (qsizetype i = 0; i < log.Count(); ++i) {
        const QString& msg = log.Lines().Item(i).Msg;
        QCOMPARE(msg, texts[i]);
        // QString keeps a null character after its last one; the loaded text must have it too.
        QCOMPARE(msg.constData()[msg.size()], QChar());
        kept << msg;
    }

    // Changing a copy must leave the log's line untouched.
    QString changed = log.Lines().Item(0).Msg;
    changed.append(u"+more"_s);
    changed[0] = u'F';
    QCOMPARE(changed, u"First+more"_s);
    for (qsizetype i = 0; i < log.Count(); ++i)
        QCOMPARE(log.Lines().Item(i).Msg, texts[i]);

    // Copied out before Clear; afterwards it must still hold its 3000 characters and be able to
    // grow.
    QString alone = log.Lines().Item(3).Msg;
    log.Clear();
    // The copies taken earlier still read as the original texts after the log dropped its lines.
    QCOMPARE(kept, texts);
    kept.clear();
    alone.append(u"!"_s); // now the only holder of what it points into
    QCOMPARE(alone, QString(3000, u'z') + u"!"_s);
    QCOMPARE(alone.constData()[alone.size()], QChar());
}

void TestLogFile::truncatedAtEveryOffset() {
    FixedClockProvider clock(fixedTime());
    TRamLog source(false);
    source.AddInfo(u"abc"_s);
    source.AddError(QStringLiteral("\u00E9"));
    source.SaveToFile(path(u"full.log"_s));
    const QByteArray full = readAll(path(u"full.log"_s));
    // 21 bytes of header and count, records of 37 bytes for "abc" and 36 for the two-byte é, then
    // the 100-byte block.
    QCOMPARE(full.size(), 121 + 37 + 36);
    // firstEnd is 58 and secondEnd 94, the sizes at which each record is complete.
    const qsizetype firstEnd = 21 + 37;
    const qsizetype secondEnd = firstEnd + 36;

    // Every prefix, from zero bytes up to the whole file, is loaded into a fresh log.
    for (qsizetype size = 0; size <= full.size(); ++size) {
        writeAll(path(u"cut.log"_s), full.left(size));
        CountingObserver observer;
        TRamLog log(true, &observer);
        const QString outcome = outcomeOf([&] { return log.LoadFromFile(path(u"cut.log"_s)); });

        // By default a cut file raises a read error and adds nothing.
        QString expectedOutcome = QStringLiteral("EReadError: Stream read error");
        qsizetype expectedLines = 0;
        // From 8 bytes on the signature length has been read, but below 15 bytes the seven
        // signature bytes it announces are not all there, and an assertion is raised instead.
        if (size >= 8 && size < 15)
            expectedOutcome =
                QStringLiteral("EAssertionFailed: TReadCachedStream: String lenght > string size!");
        // Lines are only added once the file holds at least two minimal records after the count,
        // 21 + 2 * 34 = 89 bytes; from there each complete record is added, so 89 to 93 bytes give
        // one line and 94 on give two.
        if (size >= 21 + 2 * 34)
            expectedLines = size >= secondEnd ? 2 : size >= firstEnd ? 1 : 0;
        // Only the complete file loads; a file cut inside the reserve block still fails after both
        // lines were added.
        if (size == full.size())
            expectedOutcome = QStringLiteral("true");
        const QByteArray where = "size " + QByteArray::number(size);
        QVERIFY2(outcome == expectedOutcome, where + ": " + outcome.toUtf8());
        QVERIFY2(log.Count() == expectedLines, where);
        // Failed loads notify nothing, even when they added lines.
        QVERIFY2(observer.Populates == (size == full.size() ? 1 : 0), where);
        QVERIFY2(observer.PopUps == 0, where);
    }
}

void TestLogFile::lineCountBeyondFile_data() {
    QTest::addColumn<qint32>("count");
    QTest::addColumn<QString>("expectedOutcome");
    QTest::addColumn<int>("appended");
    // After the count: one 37-byte record and the 100-byte block, 137 bytes, room for 4 records.
    const QString readError = QStringLiteral("EReadError: Stream read error");
    QTest::newRow("as stored") << 1 << QStringLiteral("true") << 1;
    // 4 * 34 = 136 bytes fit in the 137 left, so the count passes and the one real record is added
    // before the read runs out.
    QTest::newRow("largest the bytes could hold") << 4 << readError << 1;
    // 5 * 34 = 170 bytes exceed the 137 left, so the load fails before adding any record.
    QTest::newRow("one more than they could hold") << 5 << readError << 0;
    // The largest count is refused the same way, adding nothing.
    QTest::newRow("largest count") << std::numeric_limits<qint32>::max() << readError << 0;
    // A count of zero or below reads no records, so the record's bytes are checked as the reserve
    // block and fail its pattern.
    QTest::newRow("zero") << 0 << QStringLiteral("EReadError: Invalid checkpoint!!") << 0;
    QTest::newRow("negative") << -1 << QStringLiteral("EReadError: Invalid checkpoint!!") << 0;
    QTest::newRow("most negative") << std::numeric_limits<qint32>::min()
                                   << QStringLiteral("EReadError: Invalid checkpoint!!") << 0;
}

void TestLogFile::lineCountBeyondFile() {
    QFETCH(qint32, count);
    QFETCH(QString, expectedOutcome);
    QFETCH(int, appended);
    writeAll(path(u"count.log"_s),
             header(3) + le32(count) + record("abc", 3, 0, 0, -1, 2.5) + ReservePattern);
    TRamLog log(false);
    log.AddInfo(u"kept"_s);
    QCOMPARE(outcomeOf([&] { return log.LoadFromFile(path(u"count.log"_s)); }), expectedOutcome);
    // The line added before the load is kept in every row; appended counts only what the load
    // added.
    QCOMPARE(log.Count(), 1 + appended);
}

void TestLogFile::levelOutOfRange_data() {
    QTest::addColumn<qint32>("level");
    // 7 is one past the highest level.
    QTest::newRow("7") << 7;
    QTest::newRow("255") << 255;
    // The low byte is 3, a valid level, so the whole 32-bit value has to be checked.
    QTest::newRow("low byte a level") << 0x103;
    QTest::newRow("-1") << -1;
    QTest::newRow("most negative") << std::numeric_limits<qint32>::min();
}

void TestLogFile::levelOutOfRange() {
    QFETCH(qint32, level);
    // Record one is valid, record two carries the bad level and record three is valid again.
    writeAll(path(u"level.log"_s), header(3) + le32(3) + record("ok", 6, 0, 0, -1, 1.0) +
                                       record("bad", level, 0, 0, -1, 1.0) +
                                       record("after", 3, 0, 0, -1, 1.0) + ReservePattern);
    CountingObserver observer;
    TRamLog log(true, &observer);
    // The message counts lines from 1 and prints the level as a signed number.
    QCOMPARE(outcomeOf([&] { return log.LoadFromFile(path(u"level.log"_s)); }),
             QStringLiteral("EReadError: Invalid log verbosity %1 in line 2 of the log file")
                 .arg(level));
    // Lines read before the bad one stay in the log, nothing after it is read, and the failed load
    // notifies no one.
    QCOMPARE(log.Count(), 1);
    QCOMPARE(log.Lines().Item(0).Msg, QStringLiteral("ok"));
    // Level 6 is read back as lvErrors.
    QCOMPARE(log.Lines().Item(0).Level, lvErrors);
    QCOMPARE(observer.Populates, 0);
}

void TestLogFile::damagedReserveBlock() {
    QByteArray bytes = header(3) + le32(2) + record("a", 3, 0, 0, -1, 1.0) +
                       record("b", 0, 0, 1, -1, 2.0) + ReservePattern;
    // Only the block's last byte changes, so every record still reads correctly.
    bytes[bytes.size() - 1] = '!';
    writeAll(path(u"damaged.log"_s), bytes);
    CountingObserver observer;
    TRamLog log(false, &observer);
    QCOMPARE(outcomeOf([&] { return log.LoadFromFile(path(u"damaged.log"_s)); }),
             QStringLiteral("EReadError: Invalid checkpoint!!"));
    // Both records are added before the block check fails; the second one's bold byte 1 reads back
    // as true.
    QCOMPARE(log.Count(), 2);
    QCOMPARE(log.Lines().Item(1).Bold, true);
    QCOMPARE(observer.Populates, 0);
}

void TestLogFile::missingFile() {
    TRamLog log(false);
    // A file that does not exist raises EFOpenError and leaves the log empty.
    QCOMPARE(outcomeOf([&] { return log.LoadFromFile(path(u"none.log"_s)); }),
             QStringLiteral("EFOpenError"));
    QCOMPARE(log.Count(), 0);
}

void TestLogFile::saveReplacesOldFile() {
    // A 5000-byte old file with explicit permissions, to see that saving replaces its content but
    // keeps its mode.
    writeAll(path(u"log.bin"_s), QByteArray(5000, 'x'));
    QVERIFY(QFile::setPermissions(path(u"log.bin"_s), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ReadUser | QFile::WriteUser |
                                                          QFile::ReadGroup));
    const QFile::Permissions before = QFile::permissions(path(u"log.bin"_s));
    TRamLog log(false);
    log.AddInfo(u"new"_s);
    log.SaveToFile(path(u"log.bin"_s));
    // One info line of three characters gives 121 + 37 bytes, so nothing of the old 5000 bytes
    // remains.
    QCOMPARE(readAll(path(u"log.bin"_s)).size(), 121 + 37);
    QCOMPARE(QFile::permissions(path(u"log.bin"_s)), before);
    // No other file is left beside it.
    QCOMPARE(dirEntries(), QStringList{u"log.bin"_s});
}

void TestLogFile::failedSaveKeepsOldFile_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expectedOutcome");
    // Saving over a folder is expected to fail as a write error, the other two rows at creation.
    QTest::newRow("target is a folder")
        << QStringLiteral("folder") << QStringLiteral("EWriteError");
    QTest::newRow("path under a file")
        << QStringLiteral("old.log/new.log") << QStringLiteral("EFCreateError");
    QTest::newRow("missing folder")
        << QStringLiteral("nowhere/new.log") << QStringLiteral("EFCreateError");
}

void TestLogFile::failedSaveKeepsOldFile() {
    QFETCH(QString, target);
    QFETCH(QString, expectedOutcome);
    TRamLog old(false);
    old.AddInfo(u"old line"_s);
    old.SaveToFile(path(u"old.log"_s));
    // A folder holding a file, which the first row tries to save over.
    QVERIFY(QDir(FDir->path()).mkdir(u"folder"_s));
    writeAll(path(u"folder/inside.txt"_s), "inside");
    const QByteArray oldBytes = readAll(path(u"old.log"_s));
    // The folder's entries before the failed save, compared after it.
    const QStringList entries = dirEntries();

    TRamLog log(false);
    log.AddInfo(u"new line"_s);
    // The lambda returns true only if SaveToFile did not throw; each row expects the exception
    // kind instead.
    QCOMPARE(outcomeOf([&] {
                 log.SaveToFile(path(target));
                 return true;
             }),
             expectedOutcome);
    // A failed save changes no existing file and leaves no new entry in the folder or inside the
    // subfolder.
    QCOMPARE(readAll(path(u"old.log"_s)), oldBytes);
    QCOMPARE(readAll(path(u"folder/inside.txt"_s)), QByteArray("inside"));
    QCOMPARE(dirEntries(), entries);
    QCOMPARE(QDir(path(u"folder"_s)).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"inside.txt"_s});
}

void TestLogFile::failedWriteKeepsOldFile_data() {
    QTest::addColumn<int>("msgLength");
    QTest::newRow("fails at the last flush") << 20000; // the whole file fits the write buffer
    QTest::newRow("fails while writing") << (1 << 20); // the buffer is flushed before the end
}

void TestLogFile::failedWriteKeepsOldFile() {
#ifdef Q_OS_LINUX
    QFETCH(int, msgLength);
    TRamLog old(false);
    old.AddInfo(u"old line"_s);
    old.SaveToFile(path(u"old.log"_s));
    const QByteArray oldBytes = readAll(path(u"old.log"_s));

    TRamLog log(false);
    // The new file is at least msgLength bytes, above the 10000-byte cap in both rows.
    log.AddInfo(QString(msgLength, u'x'));
    QString outcome;
    {
        // The cap ends with this block, before the checks read the old file back.
        const FileSizeCap cap(10000);
        QVERIFY(cap.active());
        outcome = outcomeOf([&] {
            log.SaveToFile(path(u"old.log"_s));
            return true;
        });
    }

    // The failing save over old.log must leave it byte for byte as before, with no other file left
    // in the folder.
    QCOMPARE(outcome, QStringLiteral("EWriteError"));
    QCOMPARE(readAll(path(u"old.log"_s)), oldBytes);
    QCOMPARE(dirEntries(), QStringList{u"old.log"_s});
#else
    // The cap is only built on Linux, so other platforms skip this test.
    QSKIP("needs a file size limit");
#endif
}

// Only files and streams are used, so a core application without a GUI suffices.
QTEST_GUILESS_MAIN(TestLogFile)
#include "TestLogFile.moc"
