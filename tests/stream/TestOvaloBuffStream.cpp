/*
 * Qt Test suite for TOvaloBuffStream, a buffered file stream with little-endian binary readers and
 * writers. Table-driven slots build rows of std::function writers and readers. WriteStream and
 * ReadStream route each row through a file in a fresh temporary directory. Results are checked by
 * file bytes, the returned value, the stream position, or the text that Failure returns for a
 * call. Further slots probe truncation at every length, values crossing the read or write buffer
 * boundary, huge stored counts, whole-stream accessors and file creation errors, with malloc hooks
 * under AddressSanitizer recording the largest allocation.
 */
#include "EAssertionFailed.h"
#include "EFCreateError.h"
#include "EFOpenError.h"
#include "ERangeError.h"
#include "EReadError.h"
#include "StreamTestFiles.h"
#include "TOvaloBuffStream.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <functional>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; its header is not always installed.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*MallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*FreeHook)(const volatile void*));
#endif

using Writer = std::function<void(TOvaloBuffStream&)>;
using Reader = std::function<QVariant(TOvaloBuffStream&)>;
// Registering both std::function aliases lets them serve as QTest data columns; readFailures and
// hugeCountFailsWithoutAllocating reuse Writer as a plain action with no result, even when the
// action is a read.
Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(Reader)

namespace {

// Keeps only the low 8 bits of each int, so Bytes({0xFE, 0xFF}) gives the two bytes FE FF and
// negative or large values never widen the array.
QByteArray Bytes(std::initializer_list<int> Values) {
    QByteArray bytes;
    for (int v : Values)
        bytes.append(static_cast<char>(v));
    return bytes;
}

// Encodes a 32-bit value low byte first, the layout the stream uses for counts: Le32(3) is 03 00
// 00 00 and Le32(0x80000000) is 00 00 00 80.
QByteArray Le32(quint32 Value) {
    return Bytes(
        {int(Value & 0xFF), int((Value >> 8) & 0xFF), int((Value >> 16) & 0xFF), int(Value >> 24)});
}

// Exact expected failure text for reads that run past the end of the data; rows compare against it
// as a whole string.
const QString ReadError = QStringLiteral("read: Stream read error");
// Exact expected failure text when a stored length prefix asks for more bytes than remain, as seen
// with ReadStringA, checkpoints and header signatures.
const QString CountAssert =
    QStringLiteral("assert: TReadCachedStream: String lenght > string size!");

#if defined(__SANITIZE_ADDRESS__)
// Peak single allocation size seen since the last reset; only OnMalloc raises it, and
// hugeCountFailsWithoutAllocating zeroes it just before the read under test.
std::size_t LargestAllocation = 0;
void OnMalloc(const volatile void*, std::size_t Size) {
    LargestAllocation = std::max(LargestAllocation, Size);
}
// Frees need no tracking because only the peak request size is checked.
void OnFree(const volatile void*) {}
#endif

} // namespace

// Each _data slot fills a table that the slot of the same name then runs once per row.
class TestOvaloBuffStream : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void layouts_data();
    void layouts();
    void readers_data();
    void readers();
    void readFailures_data();
    void readFailures();
    void writeFailures_data();
    void writeFailures();
    void headerMismatchNamesFile_data();
    void headerMismatchNamesFile();
    void readStringsReplacesList();
    void hugeCountFailsWithoutAllocating_data();
    void hugeCountFailsWithoutAllocating();
    void truncatedStreamAlwaysRaises();
    void valueStraddlesReadBuffer();
    void valueStraddlesWriteBuffer();
    void wholeStream();
    void countAppearanceOverChunks();
    void createReadMissingFile();
    void createWriteReplacesFile();

private:
    // Every file lives inside the current row's temporary directory, so the same file names are
    // reused safely across rows.
    QString Path(const QString& Name) const { return FDir->filePath(Name); }
    QString WriteStream(const Writer& Write);
    std::unique_ptr<TOvaloBuffStream> ReadStream(const QByteArray& Content);
    // Replaced by init before every row, so no file from one row is visible to the next.
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestOvaloBuffStream::initTestCase() {
#if defined(__SANITIZE_ADDRESS__)
    // Installed once for the whole run; the hooks only feed LargestAllocation.
    __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
#endif
}

void TestOvaloBuffStream::init() {
    FDir = std::make_unique<QTemporaryDir>();
    // If the directory cannot be created, every Path below would be unusable, so the row stops
    // here.
    QVERIFY(FDir->isValid());
}

// Runs the writer on a fresh write stream and returns the file name; callers read the file only
// after the stream has been destroyed at the end of this call.
QString TestOvaloBuffStream::WriteStream(const Writer& Write) {
    const QString name = Path(QStringLiteral("written.bin"));
    auto stream = TOvaloBuffStream::CreateWrite(name);
    Write(*stream);
    return name;
}

// Stores the given content as a file and opens it for reading; an empty QByteArray gives an empty
// file.
std::unique_ptr<TOvaloBuffStream> TestOvaloBuffStream::ReadStream(const QByteArray& Content) {
    const QString name = Path(QStringLiteral("read.bin"));
    WriteFileBytes(name, Content);
    return TOvaloBuffStream::CreateRead(name);
}

// Round-trip table: a writer, the exact bytes it must produce, a reader for those bytes and the
// value that reader must return.
void TestOvaloBuffStream::layouts_data() {
    QTest::addColumn<Writer>("write");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Reader>("read");
    QTest::addColumn<QVariant>("value");
    using S = TOvaloBuffStream;
    auto row = [](const char* name, Writer w, QByteArray b, Reader r, QVariant v) {
        QTest::newRow(name) << w << b << r << v;
    };
    row(
        "Boolean true", [](S& s) { s.WriteBoolean(true); }, Bytes({1}),
        [](S& s) { return QVariant(s.ReadBoolean()); }, QVariant(true));
    row(
        "Boolean false", [](S& s) { s.WriteBoolean(false); }, Bytes({0}),
        [](S& s) { return QVariant(s.ReadBoolean()); }, QVariant(false));
    row(
        "Byte", [](S& s) { s.WriteByte(0xFE); }, Bytes({0xFE}),
        [](S& s) { return QVariant(s.ReadByte()); }, QVariant(quint8(0xFE)));
    row(
        "ShortInt", [](S& s) { s.WriteShortInt(-2); }, Bytes({0xFE}),
        [](S& s) { return QVariant(s.ReadShortInt()); }, QVariant(qint8(-2)));
    row(
        "SmallInt", [](S& s) { s.WriteSmallInt(-2); }, Bytes({0xFE, 0xFF}),
        [](S& s) { return QVariant(s.ReadSmallInt()); }, QVariant(qint16(-2)));
    row(
        "Word", [](S& s) { s.WriteWord(0x1234); }, Bytes({0x34, 0x12}),
        [](S& s) { return QVariant(s.ReadWord()); }, QVariant(quint16(0x1234)));
    // 0xF1020304 is stored low byte first as 04 03 02 F1; the set high bit checks that the value
    // comes back unsigned.
    row(
        "Cardinal", [](S& s) { s.WriteCardinal(0xF1020304); }, Bytes({4, 3, 2, 0xF1}),
        [](S& s) { return QVariant(s.ReadCardinal()); }, QVariant(quint32(0xF1020304)));
    row(
        "Integer", [](S& s) { s.WriteInteger(-2); }, Bytes({0xFE, 0xFF, 0xFF, 0xFF}),
        [](S& s) { return QVariant(s.ReadInteger()); }, QVariant(qint32(-2)));
    // Two's complement of 0x0102030405060708 is 0xFEFDFCFBFAF9F8F8, written low byte first as F8
    // F8 F9 ... FE.
    row(
        "Int64", [](S& s) { s.WriteInt64(-0x0102030405060708LL); },
        Bytes({0xF8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE}),
        [](S& s) { return QVariant(s.ReadInt64()); }, QVariant(qint64(-0x0102030405060708LL)));
    row(
        "UInt64", [](S& s) { s.WriteUInt64(0xF102030405060708ULL); },
        Bytes({8, 7, 6, 5, 4, 3, 2, 0xF1}), [](S& s) { return QVariant(s.ReadUInt64()); },
        QVariant(quint64(0xF102030405060708ULL)));
    // -1.5f is the IEEE bit pattern 0xBFC00000, so the low bytes 00 00 come first.
    row(
        "Single", [](S& s) { s.WriteSingle(-1.5f); }, Bytes({0, 0, 0xC0, 0xBF}),
        [](S& s) { return QVariant(s.ReadSingle()); }, QVariant(-1.5f));
    row(
        "Double", [](S& s) { s.WriteDouble(1.0); }, Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}),
        [](S& s) { return QVariant(s.ReadDouble()); }, QVariant(1.0));
    row(
        "Date", [](S& s) { s.WriteDate(2.5); }, Bytes({0, 0, 0, 0, 0, 0, 0x04, 0x40}),
        [](S& s) { return QVariant(s.ReadDate()); }, QVariant(2.5));
    // Line break is CR LF, and ReadEnter reports true only for that pair.
    row(
        "Enter", [](S& s) { s.WriteEnter(); }, Bytes({13, 10}),
        [](S& s) { return QVariant(s.ReadEnter()); }, QVariant(true));
    // The 32-bit count prefix holds the byte length, here 3, followed by the raw bytes.
    row(
        "StringA", [](S& s) { s.WriteStringA("abc"); }, Le32(3) + "abc",
        [](S& s) { return QVariant(s.ReadStringA()); }, QVariant(QByteArray("abc")));
    row(
        "StringA empty", [](S& s) { s.WriteStringA({}); }, Le32(0),
        [](S& s) { return QVariant(s.ReadStringA()); }, QVariant(QByteArray()));
    // The prefix counts UTF-8 bytes, not characters: one é becomes count 2 and bytes C3 A9.
    row(
        "StringU e acute", [](S& s) { s.WriteStringU(QStringLiteral("é")); },
        Le32(2) + Bytes({0xC3, 0xA9}), [](S& s) { return QVariant(s.ReadStringU()); },
        QVariant(QStringLiteral("é")));
    row(
        "StringU empty", [](S& s) { s.WriteStringU({}); }, Le32(0),
        [](S& s) { return QVariant(s.ReadStringU()); }, QVariant(QString()));
    // The NoLen variants write no prefix, so the reader must be told the byte length.
    row(
        "StringANoLen", [](S& s) { s.WriteStringANoLen("ab"); }, QByteArray("ab"),
        [](S& s) { return QVariant(s.ReadStringA(2)); }, QVariant(QByteArray("ab")));
    row(
        "StringUNoLen", [](S& s) { s.WriteStringUNoLen(QStringLiteral("é")); }, Bytes({0xC3, 0xA9}),
        [](S& s) { return QVariant(s.ReadStringUNoLen(2)); }, QVariant(QStringLiteral("é")));
    row(
        "StringUNoLen empty", [](S& s) { s.WriteStringUNoLen({}); }, QByteArray(),
        [](S& s) { return QVariant(s.ReadStringUNoLen(0)); }, QVariant(QString()));
    row(
        "Chars 8-bit", [](S& s) { s.WriteChars(QByteArray("x\xFF")); }, Bytes({'x', 0xFF}),
        [](S& s) { return QVariant(s.ReadCharsA(2)); }, QVariant(QByteArray("x\xFF")));
    // ReadCharsU takes a byte count: a plus the three UTF-8 bytes of € makes 4.
    row(
        "Chars text", [](S& s) { s.WriteChars(QStringLiteral("a€")); },
        Bytes({'a', 0xE2, 0x82, 0xAC}), [](S& s) { return QVariant(s.ReadCharsU(4)); },
        QVariant(QStringLiteral("a€")));
    // A negative count on an empty file returns an empty string without raising and leaves
    // position 0.
    row(
        "Chars text empty", [](S& s) { s.WriteChars(QString()); }, QByteArray(),
        [](S& s) { return QVariant(s.ReadCharsU(-1)); }, QVariant(QString()));
    // Each line, the last included, ends with CR LF; count 7 is 1 + 2 + 2 + 2 bytes of text and
    // breaks.
    row(
        "Strings",
        [](S& s) {
            s.WriteStrings({QStringLiteral("a"), QStringLiteral("é")});
        },
        Le32(7) + "a\r\n" + Bytes({0xC3, 0xA9}) + "\r\n",
        [](S& s) { return QVariant(s.ReadStrings()); },
        QVariant(QStringList{QStringLiteral("a"), QStringLiteral("é")}));
    row(
        "Strings empty list", [](S& s) { s.WriteStrings({}); }, Le32(0),
        [](S& s) { return QVariant(s.ReadStrings()); }, QVariant(QStringList()));
    // PushData writes raw bytes with no prefix; ReadStringAR(2) reads back exactly two.
    row(
        "PushData",
        [](S& s) {
            s.PushData(Bytes({0, 1}));
        },
        Bytes({0, 1}), [](S& s) { return QVariant(s.ReadStringAR(2)); }, QVariant(Bytes({0, 1})));
    row(
        "ByteChunk",
        [](S& s) {
            s.WriteByteChunk(Bytes({1, 2, 3}));
        },
        Le32(3) + Bytes({1, 2, 3}), [](S& s) { return QVariant(s.ReadByteChunk()); },
        QVariant(Bytes({1, 2, 3})));
    // A header is the signature as a count-prefixed string followed by a 16-bit little-endian
    // version; ReadHeader with only a signature returns that version.
    row(
        "Header", [](S& s) { s.WriteHeader("LOG", 7); }, Bytes({3, 0, 0, 0, 'L', 'O', 'G', 7, 0}),
        [](S& s) { return QVariant(s.ReadHeader(QByteArray("LOG"))); }, QVariant(quint16(7)));
    row(
        "Header version", [](S& s) { s.WriteHeader("LOG", 7); }, Le32(3) + "LOG" + Bytes({7, 0}),
        [](S& s) { return QVariant(s.ReadHeaderVersion("LOG")); }, QVariant(quint16(7)));
    row(
        "Header try", [](S& s) { s.WriteHeader("LOG", 7); }, Le32(3) + "LOG" + Bytes({7, 0}),
        [](S& s) { return QVariant(s.ReadHeaderTry("LOG", 7)); }, QVariant(true));
    row(
        "Header raising", [](S& s) { s.WriteHeader("LOG", 7); }, Le32(3) + "LOG" + Bytes({7, 0}),
        [](S& s) {
            s.ReadHeader("LOG", 7);
            return QVariant(true);
        },
        QVariant(true));
    // The magic number is written raw, with no count prefix.
    row(
        "MagicNo", [](S& s) { s.WriteMagicNo("MZ"); }, QByteArray("MZ"),
        [](S& s) { return QVariant(s.ReadMagicNo("MZ")); }, QVariant(true));
    // MagicVer writes the MagicNo field and then a 16-bit version, so both sides set MagicNo
    // before the call.
    row(
        "MagicVer",
        [](S& s) {
            s.MagicNo = "PK";
            s.WriteMagicVer(5);
        },
        QByteArray("PK") + Bytes({5, 0}),
        [](S& s) {
            s.MagicNo = "PK";
            return QVariant(s.ReadMagicVer());
        },
        QVariant(quint16(5)));
    // A checkpoint is a count-prefixed string: the 16-byte marker <*>Checkpoint<*> plus the
    // one-byte name gives count 17.
    row(
        "CheckPoint", [](S& s) { s.WriteCheckPoint("A"); }, Le32(17) + "<*>Checkpoint<*>A",
        [](S& s) {
            s.ReadCheckPointE("A");
            return QVariant(true);
        },
        QVariant(true));
    row(
        "Padding0", [](S& s) { s.WritePadding0(3); }, QByteArray(3, '\0'),
        [](S& s) {
            s.ReadPadding0(3);
            return QVariant(true);
        },
        QVariant(true));
    // A negative padding count writes nothing and reads nothing.
    row(
        "Padding0 none", [](S& s) { s.WritePadding0(-5); }, QByteArray(),
        [](S& s) {
            s.ReadPadding0(-5);
            return QVariant(true);
        },
        QVariant(true));
}

// Checks that the file bytes match the table, that the reader restores the value, and that the
// position equals the byte count, so the reader consumes exactly what the writer produced.
void TestOvaloBuffStream::layouts() {
    QFETCH(Writer, write);
    QFETCH(QByteArray, bytes);
    QFETCH(Reader, read);
    QFETCH(QVariant, value);
    const QString name = WriteStream(write);
    QCOMPARE(Hex(FileBytes(name)), Hex(bytes));
    auto stream = TOvaloBuffStream::CreateRead(name);
    QCOMPARE(read(*stream), value);
    QCOMPARE(stream->Position(), bytes.size());
}

// Read-only cases: input bytes, the value returned and the position afterwards; several rows show
// reads that return short or default values instead of raising.
void TestOvaloBuffStream::readers_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Reader>("read");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("position");
    using S = TOvaloBuffStream;
    auto row = [](const char* name, QByteArray b, Reader r, QVariant v, int p) {
        QTest::newRow(name) << b << r << v << p;
    };
    // RevRead variants are big-endian: 00 00 01 02 gives 0x102 = 258, while ReadCardinal below
    // reads the same bytes as 0x02010000 = 33619968.
    row(
        "RevReadCardinal", Bytes({0, 0, 1, 2}), [](S& s) { return QVariant(s.RevReadCardinal()); },
        QVariant(quint32(258)), 4);
    row(
        "ReadCardinal same bytes", Bytes({0, 0, 1, 2}),
        [](S& s) { return QVariant(s.ReadCardinal()); }, QVariant(quint32(33619968)), 4);
    row(
        "RevReadWord", Bytes({1, 2}), [](S& s) { return QVariant(s.RevReadWord()); },
        QVariant(quint16(258)), 2);
    row(
        "RevReadInteger", Bytes({0xFF, 0xFF, 0xFF, 0xFE}),
        [](S& s) { return QVariant(s.RevReadInteger()); }, QVariant(qint32(-2)), 4);
    row(
        "Boolean non-zero", Bytes({7}), [](S& s) { return QVariant(s.ReadBoolean()); },
        QVariant(true), 1);
    // ReadEnter consumes both bytes even when they are not CR LF and returns false rather than
    // raising.
    row(
        "Enter LF CR", Bytes({10, 13}), [](S& s) { return QVariant(s.ReadEnter()); },
        QVariant(false), 2);
    row(
        "Enter CR CR", Bytes({13, 13}), [](S& s) { return QVariant(s.ReadEnter()); },
        QVariant(false), 2);
    // ShortInt at the end returns 0 at position 0 without raising, while ReadByte on empty input
    // raises in readFailures.
    row(
        "ShortInt at end", QByteArray(), [](S& s) { return QVariant(s.ReadShortInt()); },
        QVariant(qint8(0)), 0);
    row(
        "SmallInt short", Bytes({5}), [](S& s) { return QVariant(s.ReadSmallInt()); },
        QVariant(qint16(5)), 1);
    // The three bytes 00 00 80 fill the low bytes and the top byte stays zero, giving 0x00800000,
    // the smallest normal float.
    row(
        "Single short", Bytes({0, 0, 0x80}), [](S& s) { return QVariant(s.ReadSingle()); },
        QVariant(float(1.17549435e-38f)), 3);
    row(
        "Double at end", QByteArray(), [](S& s) { return QVariant(s.ReadDouble()); }, QVariant(0.0),
        0);
    // ReadStringA with an explicit length clamps to what remains: 10 requested, 5 returned.
    row(
        "StringA Len shortened", QByteArray("12345"),
        [](S& s) { return QVariant(s.ReadStringA(10)); }, QVariant(QByteArray("12345")), 5);
    row(
        "StringA Len zero", QByteArray("12"), [](S& s) { return QVariant(s.ReadStringA(0)); },
        QVariant(QByteArray()), 0);
    // A zero or negative length returns empty and reads nothing.
    row(
        "StringA Len negative", QByteArray("12"), [](S& s) { return QVariant(s.ReadStringA(-3)); },
        QVariant(QByteArray()), 0);
    row(
        "StringAR zero", QByteArray(), [](S& s) { return QVariant(s.ReadStringAR(0)); },
        QVariant(QByteArray()), 0);
    row(
        "StringAR exact", QByteArray("12345"), [](S& s) { return QVariant(s.ReadStringAR(5)); },
        QVariant(QByteArray("12345")), 5);
    // The lone byte FF is not valid UTF-8 and decodes to U+FFFD; position 5 is the 4-byte count
    // plus 1.
    row(
        "StringU invalid UTF-8", Le32(1) + Bytes({0xFF}),
        [](S& s) { return QVariant(s.ReadStringU()); }, QVariant(QString(QChar(0xFFFD))), 5);
    // A lone CR and a lone LF each end a line as CR LF does; position 11 is 4 + 7.
    row(
        "Strings line breaks", Le32(7) + "a\rb\nc\r\n",
        [](S& s) { return QVariant(s.ReadStrings()); },
        QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}), 11);
    row(
        "Strings last line without break", Le32(4) + "a\r\nb",
        [](S& s) { return QVariant(s.ReadStrings()); },
        QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}), 8);
    // Two CR LF pairs give two empty strings, with no third entry after the final break.
    row(
        "Strings empty lines kept", Le32(4) + "\r\n\r\n",
        [](S& s) { return QVariant(s.ReadStrings()); }, QVariant(QStringList{QString(), QString()}),
        8);
    // A wrong signature returns version 0 and stops at 7, after the signature, without reading the
    // version.
    row(
        "Header other signature", Le32(3) + "LOG" + Bytes({7, 0}),
        [](S& s) { return QVariant(s.ReadHeader(QByteArray("LOX"))); }, QVariant(quint16(0)), 7);
    // A wrong version returns false after all 9 header bytes; a wrong signature, below, stops at
    // 7.
    row(
        "Header try other version", Le32(3) + "LOG" + Bytes({7, 0}),
        [](S& s) { return QVariant(s.ReadHeaderTry("LOG", 8)); }, QVariant(false), 9);
    row(
        "Header try other signature", Le32(3) + "LOG" + Bytes({7, 0}),
        [](S& s) { return QVariant(s.ReadHeaderTry("LOX", 7)); }, QVariant(false), 7);
    // The stream is shorter than the magic number: the result is false and the one byte present is
    // consumed.
    row(
        "MagicNo short stream", QByteArray("M"), [](S& s) { return QVariant(s.ReadMagicNo("MZ")); },
        QVariant(false), 1);
    // An empty magic number matches without reading anything.
    row(
        "MagicNo empty reads nothing", QByteArray("M"),
        [](S& s) { return QVariant(s.ReadMagicNo({})); }, QVariant(true), 0);
    row(
        "MagicNo differs", QByteArray("MX"), [](S& s) { return QVariant(s.ReadMagicNo("MZ")); },
        QVariant(false), 2);
    // A mismatched magic number returns 0 and leaves the version unread at position 2.
    row(
        "MagicVer differs", QByteArray("PX") + Bytes({5, 0}),
        [](S& s) {
            s.MagicNo = "PK";
            return QVariant(s.ReadMagicVer());
        },
        QVariant(quint16(0)), 2);
    // ReadCheckPoint reports a mismatch as false rather than raising, after consuming all 21
    // bytes.
    row(
        "CheckPoint differs", Le32(17) + "<*>Checkpoint<*>A",
        [](S& s) { return QVariant(s.ReadCheckPoint("B")); }, QVariant(false), 21);
    // Padding content is skipped without checking its bytes are zero.
    row(
        "Padding0 values ignored", QByteArray("xyz!"),
        [](S& s) {
            s.ReadPadding0(3);
            return QVariant(s.ReadStringA(1));
        },
        QVariant(QByteArray("!")), 4);
}

void TestOvaloBuffStream::readers() {
    QFETCH(QByteArray, bytes);
    QFETCH(Reader, read);
    QFETCH(QVariant, value);
    QFETCH(int, position);
    auto stream = ReadStream(bytes);
    QCOMPARE(read(*stream), value);
    QCOMPARE(stream->Position(), position);
}

// Failure cases with exact messages; the "read" column is a Writer because its value is discarded.
void TestOvaloBuffStream::readFailures_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Writer>("read");
    QTest::addColumn<QString>("failure");
    using S = TOvaloBuffStream;
    auto row = [](const char* name, QByteArray b, Writer r, QString f) {
        QTest::newRow(name) << b << r << f;
    };
    row(
        "Boolean", {}, [](S& s) { s.ReadBoolean(); }, ReadError);
    row(
        "Byte", {}, [](S& s) { s.ReadByte(); }, ReadError);
    row(
        "Word", Bytes({1}), [](S& s) { s.ReadWord(); }, ReadError);
    row(
        "Cardinal", Bytes({1, 2, 3}), [](S& s) { s.ReadCardinal(); }, ReadError);
    row(
        "Integer", Bytes({1, 2, 3}), [](S& s) { s.ReadInteger(); }, ReadError);
    row(
        "Int64", QByteArray(7, 'x'), [](S& s) { s.ReadInt64(); }, ReadError);
    row(
        "UInt64", QByteArray(7, 'x'), [](S& s) { s.ReadUInt64(); }, ReadError);
    row(
        "Date", QByteArray(7, 'x'), [](S& s) { s.ReadDate(); }, ReadError);
    row(
        "RevReadWord", Bytes({1}), [](S& s) { s.RevReadWord(); }, ReadError);
    row(
        "RevReadCardinal", Bytes({1, 2, 3}), [](S& s) { s.RevReadCardinal(); }, ReadError);
    row(
        "RevReadInteger", Bytes({1, 2, 3}), [](S& s) { s.RevReadInteger(); }, ReadError);
    row(
        "Enter", Bytes({13}), [](S& s) { s.ReadEnter(); }, ReadError);
    // Only 2 of the 4 count bytes are present.
    row(
        "StringA no count", Bytes({1, 0}), [](S& s) { s.ReadStringA(); }, ReadError);
    // A count of 5 with 4 bytes left gives CountAssert here, while ReadStringU on the same input
    // gives ReadError.
    row(
        "StringA count beyond end", Le32(5) + "abcd", [](S& s) { s.ReadStringA(); }, CountAssert);
    // A count with the high bit set is rejected with a range error that prints it as unsigned.
    row(
        "StringA count 2^31", Le32(0x80000000) + "abcd", [](S& s) { s.ReadStringA(); },
        QStringLiteral("range: Stored count out of range: 2147483648"));
    row(
        "StringU count beyond end", Le32(5) + "abcd", [](S& s) { s.ReadStringU(); }, ReadError);
    row(
        "StringU count 2^31", Le32(0xFFFFFFFF), [](S& s) { s.ReadStringU(); },
        QStringLiteral("range: Stored count out of range: 4294967295"));
    // ReadStringAR raises past the end instead of clamping as ReadStringA with a length does.
    row(
        "StringAR beyond end", QByteArray("12345"), [](S& s) { s.ReadStringAR(10); },
        QStringLiteral("read: TOvaloBuffStream-Invalid string size: 10"));
    row(
        "StringAR negative", QByteArray("12345"), [](S& s) { s.ReadStringAR(-1); },
        QStringLiteral("assert: TOvaloBuffStream-String size is: -1"));
    row(
        "StringUNoLen short", QByteArray("12"), [](S& s) { s.ReadStringUNoLen(3); }, ReadError);
    row(
        "CharsU short", QByteArray("12"), [](S& s) { s.ReadCharsU(3); }, ReadError);
    row(
        "CharsA short", QByteArray("12"), [](S& s) { s.ReadCharsA(3); }, ReadError);
    // ReadCharsA rejects zero and negative counts, unlike ReadCharsU(-1) in layouts.
    row(
        "CharsA zero", QByteArray("12"), [](S& s) { s.ReadCharsA(0); },
        QStringLiteral("read: Count is zero!"));
    row(
        "CharsA negative", QByteArray("12"), [](S& s) { s.ReadCharsA(-1); },
        QStringLiteral("range: Negative count: -1"));
    row(
        "Strings short", Le32(3) + "a\r", [](S& s) { s.ReadStrings(); }, ReadError);
    // A zero-length chunk is rejected on read.
    row(
        "ByteChunk zero", Le32(0) + "abc", [](S& s) { s.ReadByteChunk(); },
        QStringLiteral("range: ReadByteChunk: the chunk is empty"));
    row(
        "ByteChunk short", Le32(4) + "abc", [](S& s) { s.ReadByteChunk(); }, ReadError);
    row(
        "Padding0 short", QByteArray("abc"), [](S& s) { s.ReadPadding0(4); }, ReadError);
    row(
        "Header empty signature", Le32(3) + "LOG" + Bytes({7, 0}),
        [](S& s) { s.ReadHeader(QByteArray()); }, QStringLiteral("assert: Signature is empty!"));
    // An empty file raises an assertion before any signature is read.
    row(
        "Header raising empty file", {}, [](S& s) { s.ReadHeader("LOG", 7); },
        QStringLiteral("assert: File is empty!"));
    row(
        "Header raising empty signature", Le32(0), [](S& s) { s.ReadHeader({}, 7); },
        QStringLiteral("assert: Signature is empty!"));
    // Count 9 with only 3 bytes left.
    row(
        "Header signature beyond end", Le32(9) + "LOG", [](S& s) { s.ReadHeader("LOG", 7); },
        CountAssert);
    row(
        "Header version short", Le32(3) + "LOG" + Bytes({7}),
        [](S& s) { s.ReadHeader(QByteArray("LOG")); }, ReadError);
    row(
        "HeaderTry empty signature", Le32(0), [](S& s) { s.ReadHeaderTry({}, 1); },
        QStringLiteral("assert: Signature is empty!"));
    row(
        "HeaderTry zero version", Le32(0), [](S& s) { s.ReadHeaderTry("LOG", 0); },
        QStringLiteral("assert: Version must be > 0"));
    row(
        "HeaderVersion empty signature", Le32(0), [](S& s) { s.ReadHeaderVersion({}); },
        QStringLiteral("assert: Signature is empty!"));
    // The message ends with the found and expected signatures joined by a slash.
    row(
        "HeaderVersion mismatch", Le32(3) + "LOG" + Bytes({7, 0}),
        [](S& s) { s.ReadHeaderVersion("LOX"); },
        QStringLiteral("read: The file signature does not match!\r\nLOG/LOX"));
    row(
        "MagicVer without MagicNo", QByteArray("PK"), [](S& s) { s.ReadMagicVer(); },
        QStringLiteral("assert: MagicNo is empty!"));
    row(
        "MagicVer version short", QByteArray("PK") + Bytes({5}),
        [](S& s) {
            s.MagicNo = "PK";
            s.ReadMagicVer();
        },
        ReadError);
    row(
        "CheckPointE mismatch", Le32(17) + "<*>Checkpoint<*>A",
        [](S& s) { s.ReadCheckPointE("B"); }, QStringLiteral("read: Checkpoint failure! \r\nB"));
    // AsBytes raises on an empty file, while AsString returns empty in wholeStream.
    row(
        "AsBytes empty", {}, [](S& s) { s.AsBytes(); },
        QStringLiteral("range: Stream size out of range: 0"));
}

void TestOvaloBuffStream::readFailures() {
    QFETCH(QByteArray, bytes);
    QFETCH(Writer, read);
    QFETCH(QString, failure);
    auto stream = ReadStream(bytes);
    QCOMPARE(Failure([&] { read(*stream); }), failure);
}

// The bytes column is the file content left after the refused call; for most rows the file is
// empty.
void TestOvaloBuffStream::writeFailures_data() {
    QTest::addColumn<Writer>("write");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QByteArray>("bytes");
    using S = TOvaloBuffStream;
    auto row = [](const char* name, Writer w, QString f, QByteArray b) {
        QTest::newRow(name) << w << f << b;
    };
    row("StringANoLen empty", [](S& s) { s.WriteStringANoLen({}); },
        QStringLiteral("assert: WriteStringA - The string is empty"), {});
    row("Chars 8-bit empty", [](S& s) { s.WriteChars(QByteArray()); },
        QStringLiteral("assert: TOvaloBuffStream.WriteCharacters - The string is empty"), {});
    row("PushData empty", [](S& s) { s.PushData({}); }, QStringLiteral("range: PushData: no data"),
        {});
    // The zero count is already in the file when the empty chunk is refused, so the file holds 00
    // 00 00 00.
    row(
        "ByteChunk empty", [](S& s) { s.WriteByteChunk({}); },
        QStringLiteral("range: WriteByteChunk: the chunk is empty"), Le32(0));
    row("Header empty signature", [](S& s) { s.WriteHeader({}, 1); },
        QStringLiteral("assert: Signature is empty!"), {});
    row("Header zero version", [](S& s) { s.WriteHeader("LOG", 0); },
        QStringLiteral("assert: Version must be higher than 0!"), {});
    row("MagicNo empty", [](S& s) { s.WriteMagicNo({}); },
        QStringLiteral("assert: Magic number is empty!"), {});
    // MagicVer needs MagicNo set first, as in the row below.
    row("MagicVer without MagicNo", [](S& s) { s.WriteMagicVer(1); },
        QStringLiteral("assert: Magic number is empty!"), {});
    row("MagicVer zero",
        [](S& s) {
            s.MagicNo = "PK";
            s.WriteMagicVer(0);
        },
        QStringLiteral("range: MagicVersion must be higher than 0!"), {});
}

// The inner scope destroys the stream before the file is read back, so anything the refused call
// left behind is included in the comparison.
void TestOvaloBuffStream::writeFailures() {
    QFETCH(Writer, write);
    QFETCH(QString, failure);
    QFETCH(QByteArray, bytes);
    const QString name = Path(QStringLiteral("refused.bin"));
    {
        auto stream = TOvaloBuffStream::CreateWrite(name);
        QCOMPARE(Failure([&] { write(*stream); }), failure);
    }
    QCOMPARE(Hex(FileBytes(name)), Hex(bytes));
}

// %1 is replaced by the file path, so the message must name the file that failed.
void TestOvaloBuffStream::headerMismatchNamesFile_data() {
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("message");
    QTest::newRow("version") << QByteArray("LOG") << 8
                             << QStringLiteral(
                                    "Invalid file version in %1\r\n8 expected. 7 found.");
    QTest::newRow("signature") << QByteArray("LOX") << 7
                               << QStringLiteral(
                                      "Invalid file signature in %1\r\nLOX expected. LOG found.");
}

// ReadHeader with both signature and version raises a read error on either mismatch.
void TestOvaloBuffStream::headerMismatchNamesFile() {
    QFETCH(QByteArray, signature);
    QFETCH(int, version);
    QFETCH(QString, message);
    const QString name = WriteStream([](TOvaloBuffStream& s) { s.WriteHeader("LOG", 7); });
    auto stream = TOvaloBuffStream::CreateRead(name);
    QCOMPARE(Failure([&] { stream->ReadHeader(signature, static_cast<quint16>(version)); }),
             QStringLiteral("read: ") + message.arg(name));
}

// The overload that fills a list replaces its earlier items instead of appending.
void TestOvaloBuffStream::readStringsReplacesList() {
    auto stream = ReadStream(Le32(3) + "x\r\n");
    QStringList list{QStringLiteral("old1"), QStringLiteral("old2")};
    stream->ReadStrings(list);
    QCOMPARE(list, QStringList{QStringLiteral("x")});
}

// Each read faces a stored count of 2000000000 with only 96 bytes after it.
void TestOvaloBuffStream::hugeCountFailsWithoutAllocating_data() {
    QTest::addColumn<Writer>("read");
    QTest::addColumn<QString>("failure");
    using S = TOvaloBuffStream;
    QTest::newRow("StringU") << Writer([](S& s) { s.ReadStringU(); }) << ReadError;
    QTest::newRow("StringA") << Writer([](S& s) { s.ReadStringA(); }) << CountAssert;
    QTest::newRow("ByteChunk") << Writer([](S& s) { s.ReadByteChunk(); }) << ReadError;
    QTest::newRow("Strings") << Writer([](S& s) { s.ReadStrings(); }) << ReadError;
    QTest::newRow("CheckPoint") << Writer([](S& s) { s.ReadCheckPoint("A"); }) << CountAssert;
    // These rows consume the count first, so the huge length comes from the argument instead.
    QTest::newRow("StringUNoLen") << Writer([](S& s) {
        s.ReadCardinal();
        s.ReadStringUNoLen(2000000000);
    }) << ReadError;
    QTest::newRow("CharsA") << Writer([](S& s) {
        s.ReadCardinal();
        s.ReadCharsA(2000000000);
    }) << ReadError;
    // ReadStringA with a length clamps to the 96 bytes left, so this read completes and the
    // expected text is "none".
    QTest::newRow("StringA Len") << Writer([](S& s) {
        s.ReadCardinal();
        s.ReadStringA(2000000000);
    }) << QStringLiteral("none");
}

// Under AddressSanitizer, this also bounds the peak allocation at twice the read buffer, so no
// reader allocates the stored size up front; otherwise only the failure text is checked.
void TestOvaloBuffStream::hugeCountFailsWithoutAllocating() {
    QFETCH(Writer, read);
    QFETCH(QString, failure);
    auto stream = ReadStream(Le32(2000000000) + QByteArray(96, 'x'));
#if defined(__SANITIZE_ADDRESS__)
    // Reset after ReadStream so that allocations made while writing and opening the file are not
    // counted.
    LargestAllocation = 0;
#endif
    QCOMPARE(Failure([&] { read(*stream); }), failure);
#if defined(__SANITIZE_ADDRESS__)
    QVERIFY2(LargestAllocation <= 2 * TOvaloBuffStream::ReadBufferSize,
             qPrintable(QString::number(LargestAllocation)));
#endif
}

// Writes a mix of record types, then reopens every prefix of the file; each shorter prefix must
// raise ReadError or CountAssert, and the full file must read without raising.
void TestOvaloBuffStream::truncatedStreamAlwaysRaises() {
    const QString name = WriteStream([](TOvaloBuffStream& s) {
        s.WriteHeader("LOG", 3);
        s.WriteStringU(QStringLiteral("é1"));
        s.WriteInt64(-5);
        s.WriteCheckPoint("A");
        s.WriteByteChunk(Bytes({9, 8}));
        s.WriteStrings({QStringLiteral("a")});
        s.WriteDate(1.5);
        s.WritePadding0(2);
        s.WriteEnter();
    });
    const QByteArray full = FileBytes(name);
    const QString cut = Path(QStringLiteral("cut.bin"));
    // Lengths run from 0 through the full size inclusive.
    for (qsizetype length = 0; length <= full.size(); ++length) {
        WriteFileBytes(cut, full.left(length));
        auto stream = TOvaloBuffStream::CreateRead(cut);
        // A failing QCOMPARE inside the lambda returns only from the lambda, so a wrong value is
        // caught afterwards through currentTestFailed.
        const QString failure = Failure([&] {
            QCOMPARE(stream->ReadHeaderVersion("LOG"), 3);
            QCOMPARE(stream->ReadStringU(), QStringLiteral("é1"));
            QCOMPARE(stream->ReadInt64(), -5);
            stream->ReadCheckPointE("A");
            QCOMPARE(stream->ReadByteChunk(), Bytes({9, 8}));
            QCOMPARE(stream->ReadStrings(), QStringList{QStringLiteral("a")});
            QCOMPARE(stream->ReadDate(), 1.5);
            stream->ReadPadding0(2);
            QVERIFY(stream->ReadEnter());
        });
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("wrong value at length %1").arg(length)));
        // Any other message at a short length, or no failure before the end, fails the row.
        const bool documented = failure == ReadError || failure == CountAssert;
        QVERIFY2(length == full.size() ? failure == QStringLiteral("none") : documented,
                 qPrintable(QStringLiteral("length %1: %2").arg(length).arg(failure)));
    }
}

void TestOvaloBuffStream::valueStraddlesReadBuffer() {
    // Two bytes short of ReadBufferSize, so the first Cardinal has 2 bytes before that boundary
    // and 2 after it.
    const qsizetype before = TOvaloBuffStream::ReadBufferSize - 2;
    auto stream = ReadStream(QByteArray(before, 'x') + Le32(0xA1B2C3D4) + Le32(7));
    QCOMPARE(stream->ReadStringA(static_cast<int>(before)).size(), before);
    QCOMPARE(stream->ReadCardinal(), 0xA1B2C3D4u);
    QCOMPARE(stream->ReadCardinal(), 7u);
}

void TestOvaloBuffStream::valueStraddlesWriteBuffer() {
    // Three bytes short of WriteBufferSize, so the UInt64 has 3 bytes before that boundary and 5
    // after it.
    const int before = TOvaloBuffStream::WriteBufferSize - 3;
    const QString name = WriteStream([&](TOvaloBuffStream& s) {
        s.PushData(QByteArray(before, 'x'));
        s.WriteUInt64(0x0102030405060708ULL);
        s.WriteStringA("tail");
    });
    // Only the bytes from offset before onward are compared: the 8 bytes low first, then the
    // count-prefixed tail.
    QCOMPARE(Hex(FileBytes(name).mid(before)),
             Hex(Bytes({8, 7, 6, 5, 4, 3, 2, 1}) + Le32(4) + "tail"));
}

void TestOvaloBuffStream::wholeStream() {
    auto stream = ReadStream(Bytes({'a', 0xE9, 0, 'a'}));
    // Moving to 2 shows that AsString ignores the current position.
    stream->SetPosition(2);
    QCOMPARE(Hex(stream->AsString()), Hex(Bytes({'a', 0xE9, 0, 'a'})));
    // AsString leaves the position at the end, 4.
    QCOMPARE(stream->Position(), 4);
    // AsStringU turns byte E9 into é and keeps the NUL, one character per byte.
    QCOMPARE(stream->AsStringU(), QString(QStringLiteral("aé") + QChar(0) + QStringLiteral("a")));
    QCOMPARE(stream->AsBytes(), Bytes({'a', 0xE9, 0, 'a'}));
    QCOMPARE(stream->Position(), 4);
    // CountAppearance counts the whole stream even when called at the end.
    QCOMPARE(stream->CountAppearance('a'), 2);
    // An empty file gives an empty string here, unlike AsBytes.
    QCOMPARE(ReadStream({})->AsString(), QByteArray());
}

void TestOvaloBuffStream::countAppearanceOverChunks() {
    // 1048576 bytes, 1 MiB; marks sit on both sides of each boundary at 0, chunk-1, chunk,
    // 2*chunk+5 and 3*chunk, and the size 3*chunk+1 leaves the last byte alone past the third
    // boundary.
    const qsizetype chunk = 1048576;
    QByteArray content(3 * chunk + 1, 'y');
    for (qsizetype at : {qsizetype(0), chunk - 1, chunk, 2 * chunk + 5, 3 * chunk})
        content[at] = 'z';
    auto stream = ReadStream(content);
    QCOMPARE(stream->CountAppearance('z'), 5);
    // Counting leaves the position at the end.
    QCOMPARE(stream->Position(), content.size());
    // A second count, started from the end, still covers the whole stream: 'y' is the size minus
    // the 5 marks.
    QCOMPARE(stream->CountAppearance('y'), content.size() - 5);
}

void TestOvaloBuffStream::createReadMissingFile() {
    // A missing file raises EFOpenError; a path inside a missing directory raises EFCreateError.
    QVERIFY_THROWS_EXCEPTION(EFOpenError,
                             TOvaloBuffStream::CreateRead(Path(QStringLiteral("none.bin"))));
    QVERIFY_THROWS_EXCEPTION(EFCreateError,
                             TOvaloBuffStream::CreateWrite(Path(QStringLiteral("no/none.bin"))));
}

void TestOvaloBuffStream::createWriteReplacesFile() {
    const QString name = Path(QStringLiteral("old.bin"));
    WriteFileBytes(name, QByteArray(100, 'o'));
    // The temporary stream is destroyed at the end of this statement, before the file is read
    // back; the 100 old bytes must be replaced by the single new byte.
    TOvaloBuffStream::CreateWrite(name)->WriteByte(1);
    QCOMPARE(FileBytes(name), Bytes({1}));
}

// Runs the suite without a GUI application object.
QTEST_GUILESS_MAIN(TestOvaloBuffStream)
#include "TestOvaloBuffStream.moc"
