/*
 * Tests TOvaloBuffStream2 through real files in a fresh temporary folder for each test. Written
 * runs a lambda on a write stream and returns the file's bytes once the stream is gone. ReadStream
 * writes given bytes to a file and opens a read stream on it. The cases pin down the header layout
 * and where reading it leaves the stream, the 100-byte padding pattern and when reading padding
 * checks it, which failure text each kind of short or damaged input raises, and how the write
 * buffer spills to the file. Failures are compared by the text Failure returns, which is "none"
 * when nothing was raised.
 */
#include "EAssertionFailed.h"
#include "ERangeError.h"
#include "EReadError.h"
#include "StreamTestFiles.h"
#include "TOvaloBuffStream2.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// The 100-byte pattern that padding starts with; patternIsTheFormatsConstant ties it to
// TOvaloBuffStream2::Pattern.
const QByteArray PatternText = QByteArrayLiteral(
    "<Tessarolix - Buffer of 100 bytes. Pattern check -> Raises exception if the pattern not "
    "found!! ###>");

// A 17-byte header as WriteHeader("TRamLog", 3) writes it: a 4-byte tag, four more bytes, the
// seven signature bytes at offsets 8 to 14 and two version bytes at 15 and 16; the positions
// readHeader expects follow these offsets.
const QByteArray RamLogHeader = QByteArray::fromHex("6F526554") + QByteArray::fromHex("07000000") +
                                QByteArrayLiteral("TRamLog") + QByteArray::fromHex("0300");

} // namespace

class TestOvaloBuffStream2 : public QObject {
    Q_OBJECT

private slots:
    void init();
    void patternIsTheFormatsConstant();
    void writeHeaderBytes();
    void writeHeaderTakesAnyArguments();
    void readHeader_data();
    void readHeader();
    void readHeaderVersionLeavesVersionOnMismatch();
    void readHeaderAssertions();
    void shortHeader_data();
    void shortHeader();
    void writePadding_data();
    void writePadding();
    void writePaddingBelowOneWritesNothing_data();
    void writePaddingBelowOneWritesNothing();
    void readPaddingChecksPattern_data();
    void readPaddingChecksPattern();
    void readPaddingShortStream();
    void truncatedFileAlwaysRaisesOrRefuses();
    void createWriteBufferSize_data();
    void createWriteBufferSize();

private:
    QString Path(const QString& Name) const { return FDir->filePath(Name); }
    std::unique_ptr<TOvaloBuffStream2> ReadStream(const QByteArray& Content);
    QByteArray Written(const std::function<void(TOvaloBuffStream2&)>& Write);
    std::unique_ptr<QTemporaryDir> FDir;
};

// Runs before every test, so each test gets an empty folder; the previous folder is deleted when
// FDir is replaced.
void TestOvaloBuffStream2::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

std::unique_ptr<TOvaloBuffStream2> TestOvaloBuffStream2::ReadStream(const QByteArray& Content) {
    const QString name = Path(QStringLiteral("read.bin"));
    // Overwrites read.bin on each call and opens a read stream on the new content.
    WriteFileBytes(name, Content);
    return TOvaloBuffStream2::CreateRead(name);
}

QByteArray TestOvaloBuffStream2::Written(const std::function<void(TOvaloBuffStream2&)>& Write) {
    const QString name = Path(QStringLiteral("written.bin"));
    {
        // The stream lives only in this block, so it is destroyed before the file is read;
        // writeHeaderBytes expects all 17 of its bytes in the file although they fit in the
        // default buffer.
        auto stream = TOvaloBuffStream2::CreateWrite(name);
        Write(*stream);
    }
    return FileBytes(name);
}

void TestOvaloBuffStream2::patternIsTheFormatsConstant() {
    QCOMPARE(PatternText.size(), 100);
    QCOMPARE(TOvaloBuffStream2::Pattern, PatternText);
}

void TestOvaloBuffStream2::writeHeaderBytes() {
    QCOMPARE(RamLogHeader.size(), 17);
    QCOMPARE(Hex(Written([](TOvaloBuffStream2& s) { s.WriteHeader("TRamLog", 3); })),
             Hex(RamLogHeader));
}

void TestOvaloBuffStream2::writeHeaderTakesAnyArguments() {
    // An empty signature and version 0 are written without complaint, unlike ReadHeader's
    // assertions: the tag, four zero bytes, no signature and two zero bytes, 10 bytes in all.
    QCOMPARE(Hex(Written([](TOvaloBuffStream2& s) { s.WriteHeader({}, 0); })),
             Hex(QByteArray::fromHex("6F526554000000000000")));
}

void TestOvaloBuffStream2::readHeader_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("position");
    // A version mismatch still reads the version, so the position is 17; a signature mismatch,
    // including one of letter case only, stops after the signature at 15; a wrong tag stops after
    // the tag at 4.
    QTest::newRow("match") << RamLogHeader << QByteArray("TRamLog") << 3 << true << 17;
    QTest::newRow("version 4") << RamLogHeader << QByteArray("TRamLog") << 4 << false << 17;
    QTest::newRow("version 2") << RamLogHeader << QByteArray("TRamLog") << 2 << false << 17;
    QTest::newRow("other signature") << RamLogHeader << QByteArray("TRamLoX") << 3 << false << 15;
    QTest::newRow("signature case") << RamLogHeader << QByteArray("TRAMLOG") << 3 << false << 15;
    QTest::newRow("other tag") << QByteArray::fromHex("6F526555") + RamLogHeader.mid(4)
                               << QByteArray("TRamLog") << 3 << false << 4;
    // Bytes without the tag fail at the tag check, so the stream stays at 4.
    QTest::newRow("old header without tag")
        << QByteArray::fromHex("07000000") + QByteArray("TRamLog") + QByteArray::fromHex("0300")
        << QByteArray("TRamLog") << 3 << false << 4;
}

void TestOvaloBuffStream2::readHeader() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, signature);
    QFETCH(int, version);
    QFETCH(bool, result);
    QFETCH(int, position);
    auto stream = ReadStream(bytes);
    QCOMPARE(stream->ReadHeader(signature, static_cast<quint16>(version)), result);
    QCOMPARE(stream->Position(), position);
}

void TestOvaloBuffStream2::readHeaderVersionLeavesVersionOnMismatch() {
    quint16 version = 77;
    // A false result leaves the out parameter alone, whether the signature or the whole header
    // differs; only a match writes the stored version.
    QVERIFY(!ReadStream(RamLogHeader)->ReadHeaderVersion("Other", version));
    QCOMPARE(version, 77);
    QVERIFY(!ReadStream(QByteArray(17, 'x'))->ReadHeaderVersion("TRamLog", version));
    QCOMPARE(version, 77);
    QVERIFY(ReadStream(RamLogHeader)->ReadHeaderVersion("TRamLog", version));
    QCOMPARE(version, 3);
}

void TestOvaloBuffStream2::readHeaderAssertions() {
    // ReadHeader asserts on an empty signature and on a zero version, even though the bytes would
    // match.
    QCOMPARE(Failure([&] { ReadStream(RamLogHeader)->ReadHeader({}, 3); }),
             QStringLiteral("assert: Signature is empty!"));
    QCOMPARE(Failure([&] { ReadStream(RamLogHeader)->ReadHeader("TRamLog", 0); }),
             QStringLiteral("assert: Version must be > 0"));
}

void TestOvaloBuffStream2::shortHeader_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("failure");
    const QString readError = QStringLiteral("read: Stream read error");
    const QString countAssert =
        QStringLiteral("assert: TReadCachedStream: String lenght > string size!");
    // For every cut of the 17 header bytes: under 8 bytes the first eight are incomplete and the
    // read fails; from 8 to 14 the signature is cut and the stream raises the length assertion; at
    // 15 and 16 only the version is cut and the read fails again.
    for (int length = 0; length < RamLogHeader.size(); ++length) {
        const QString failure = length < 8 ? readError : length < 15 ? countAssert : readError;
        QTest::addRow("%d bytes", length) << length << failure;
    }
}

void TestOvaloBuffStream2::shortHeader() {
    QFETCH(int, length);
    QFETCH(QString, failure);
    auto stream = ReadStream(RamLogHeader.left(length));
    QCOMPARE(Failure([&] { stream->ReadHeader("TRamLog", 3); }), failure);
}

void TestOvaloBuffStream2::writePadding_data() {
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QByteArray>("expected");
    // Up to 100 bytes, padding is a prefix of the pattern; beyond that it is the whole pattern
    // followed by zeros, e.g. 120 gives 100 pattern bytes and then 20 zero bytes.
    QTest::newRow("1") << 1 << PatternText.left(1);
    QTest::newRow("10") << 10 << PatternText.left(10);
    QTest::newRow("99") << 99 << PatternText.left(99);
    QTest::newRow("100") << 100 << PatternText;
    QTest::newRow("120") << 120 << PatternText + QByteArray(20, '\0');
    QTest::newRow("5000") << 5000 << PatternText + QByteArray(4900, '\0');
}

void TestOvaloBuffStream2::writePadding() {
    QFETCH(int, bytes);
    QFETCH(QByteArray, expected);
    QCOMPARE(Hex(Written([&](TOvaloBuffStream2& s) { s.WritePadding(bytes); })), Hex(expected));
    // Reading back the same count must consume exactly that many bytes.
    auto stream = ReadStream(expected);
    stream->ReadPaddingE(bytes);
    QCOMPARE(stream->Position(), bytes);
    // WritePaddingDef and ReadPaddingDef use 100 bytes, so only this row compares them.
    if (bytes == 100) {
        QCOMPARE(Written([](TOvaloBuffStream2& s) { s.WritePaddingDef(); }), expected);
        ReadStream(expected)->ReadPaddingDef();
    }
}

void TestOvaloBuffStream2::writePaddingBelowOneWritesNothing_data() {
    QTest::addColumn<int>("bytes");
    QTest::newRow("0") << 0;
    QTest::newRow("-1") << -1;
}

// Counts below 1 raise a range error on writing and write nothing, while ReadPaddingE reads
// nothing without complaint and leaves the position at 0.
void TestOvaloBuffStream2::writePaddingBelowOneWritesNothing() {
    QFETCH(int, bytes);
    QString failure;
    const QByteArray written =
        Written([&](TOvaloBuffStream2& s) { failure = Failure([&] { s.WritePadding(bytes); }); });
    QVERIFY(failure.startsWith(QStringLiteral("range: ")));
    QCOMPARE(written, QByteArray());
    auto stream = ReadStream(QByteArray("abc"));
    stream->ReadPaddingE(bytes);
    QCOMPARE(stream->Position(), 0);
}

void TestOvaloBuffStream2::readPaddingChecksPattern_data() {
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("changedAt");
    QTest::addColumn<QString>("failure");
    const QString invalid = QStringLiteral("read: Invalid checkpoint!!");
    // The pattern is checked only when at least 100 bytes are read, and only its part: a change
    // anywhere in the first 100 bytes fails, while a change in the zero tail or in a shorter
    // prefix goes unnoticed.
    for (int at : {0, 1, 50, 98, 99})
        QTest::addRow("100, byte %d changed", at) << 100 << at << invalid;
    QTest::newRow("120, zero tail changed") << 120 << 110 << QStringLiteral("none");
    QTest::newRow("120, pattern changed") << 120 << 3 << invalid;
    QTest::newRow("10, any bytes") << 10 << 0 << QStringLiteral("none");
    QTest::newRow("99, any bytes") << 99 << 5 << QStringLiteral("none");
}

void TestOvaloBuffStream2::readPaddingChecksPattern() {
    QFETCH(int, bytes);
    QFETCH(int, changedAt);
    QFETCH(QString, failure);
    QByteArray block = Written([&](TOvaloBuffStream2& s) { s.WritePadding(bytes); });
    // XOR with 1 flips the lowest bit, so the byte surely differs from what was written.
    block[changedAt] = static_cast<char>(block.at(changedAt) ^ 0x01);
    // The trailing "next" shows that, when no failure is raised, reading padding consumed exactly
    // the padding.
    auto stream = ReadStream(block + "next");
    QCOMPARE(Failure([&] { stream->ReadPaddingE(bytes); }), failure);
    if (failure == QStringLiteral("none"))
        QCOMPARE(stream->ReadStringA(4), QByteArray("next"));
}

void TestOvaloBuffStream2::readPaddingShortStream() {
    // 99 pattern bytes are one short of the default 100, and the short read raises the read error
    // rather than the pattern check.
    auto stream = ReadStream(PatternText.left(99));
    QCOMPARE(Failure([&] { stream->ReadPaddingDef(); }), QStringLiteral("read: Stream read error"));
}

void TestOvaloBuffStream2::truncatedFileAlwaysRaisesOrRefuses() {
    const QByteArray full = Written([](TOvaloBuffStream2& s) {
        s.WriteHeader("TRamLog", 3);
        s.WriteStringU(QStringLiteral("line"));
        s.WritePaddingDef();
    });
    // Each prefix of a header, a string and padding, from empty to whole, must raise one of the
    // two read failures seen above; only the full length must read through with none.
    for (qsizetype length = 0; length <= full.size(); ++length) {
        auto stream = ReadStream(full.left(length));
        const QString failure = Failure([&] {
            QVERIFY(stream->ReadHeader("TRamLog", 3));
            QCOMPARE(stream->ReadStringU(), QStringLiteral("line"));
            stream->ReadPaddingDef();
        });
        const bool documented =
            failure == QStringLiteral("read: Stream read error") ||
            failure == QStringLiteral("assert: TReadCachedStream: String lenght > string size!");
        QVERIFY2(length == full.size() ? failure == QStringLiteral("none") : documented,
                 qPrintable(QStringLiteral("length %1: %2").arg(length).arg(failure)));
    }
}

void TestOvaloBuffStream2::createWriteBufferSize_data() {
    QTest::addColumn<qint64>("chosen"); // 0: the usual CreateWrite
    QTest::addColumn<qint64>("bufferSize");
    // The usual CreateWrite gives a 32768-byte buffer; a size passed in is used as given, whether
    // small or large.
    QTest::newRow("usual") << qint64(0) << qint64(32768);
    QTest::newRow("chosen") << qint64(4) << qint64(4);
    QTest::newRow("large") << qint64(262144) << qint64(262144);
}

// The buffer holds what it was given; once full, its bytes are in the file.
void TestOvaloBuffStream2::createWriteBufferSize() {
    QFETCH(qint64, chosen);
    QFETCH(qint64, bufferSize);
    const QString name = Path(QStringLiteral("sized.bin"));
    const auto stream = chosen == 0 ? TOvaloBuffStream2::CreateWrite(name)
                                    : TOvaloBuffStream2::CreateWrite(name, chosen);
    QCOMPARE(stream->BufferSize(), bufferSize);
    // 2 × size + 1 bytes, e.g. 9 for size 4: two full bufferfuls, 8 bytes, reach the file during
    // WriteBuffer, and the last byte waits for FlushBuffer.
    const QByteArray bytes(2 * bufferSize + 1, 'b');
    stream->WriteBuffer(bytes.constData(), bytes.size());
    QCOMPARE(FileBytes(name).size(), 2 * bufferSize);
    stream->FlushBuffer();
    QCOMPARE(FileBytes(name), bytes);
}

QTEST_GUILESS_MAIN(TestOvaloBuffStream2)
#include "TestOvaloBuffStream2.moc"
