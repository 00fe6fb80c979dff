/*
 * Encodes fixed-width values and byte runs onto the buffered file stream, and decodes them back in
 * the same order. Each typed writer lays its value out as little-endian bytes in a small array and
 * passes it to WriteBuffer. Each reader fills such an array with ReadBuffer (all bytes or
 * EReadError) or with the plain Read (a short read leaves a zeroed tail), then decodes it; three
 * readers decode big-endian instead. Counted strings store a 4-byte length first. On reading, that
 * length passes CheckCount and then RequireRemaining before any memory is allocated, so a damaged
 * count fails instead of reserving a huge buffer. Text travels as UTF-8, and a string list travels
 * as one counted text that is split back at its line breaks.
 */
#include "TOvaloBuffStream.h"

#include "Assert.h"
#include "ERangeError.h"
#include "EReadError.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

// This is the largest count or length that fits a signed 32-bit integer, 2147483647; both checks
// below compare against it.
constexpr quint32 LargestCount = 0x7FFFFFFF;

// A stored count must fit the signed 32-bit lengths the format was made with.
void CheckCount(quint32 Count) {
    // A stored count of 0x80000000 or more would be negative as a signed 32-bit length, so it is
    // raised as out of range instead of being used.
    if (Count > LargestCount)
        throw ERangeError(QStringLiteral("Stored count out of range: %1").arg(Count));
}

// This is the writer's side of the same limit. A byte array longer than 2147483647 bytes cannot
// get a count that readers accept, so WriteStringA and WriteByteChunk raise ERangeError before
// writing its count.
qint32 CheckedLength(qsizetype Length) {
    if (Length > static_cast<qsizetype>(LargestCount))
        throw ERangeError(QStringLiteral("String too long for the stream: %1").arg(Length));
    return static_cast<qint32>(Length);
}

// Splits at CR LF, CR or LF; a break at the very end starts no further line.
QStringList SplitLines(const QString& Text) {
    // Example: for "a\r\nb\n", the CR ends "a" and its LF is stepped over. The last LF ends "b",
    // and nothing follows because start then equals the size, giving ["a", "b"]. "a\n\nb" gives
    // ["a", "", "b"], and an empty text gives an empty list.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(Text.mid(start, i - start));
        // A CR directly followed by LF is one break; stepping over the LF keeps it from ending a
        // second, empty line.
        if (c == u'\r' && i + 1 < Text.size() && Text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break becomes the final line. A trailing break adds nothing, which lets
    // WriteStrings' CR LF after every line read back as the same lines.
    if (start < Text.size())
        lines.append(Text.mid(start));
    return lines;
}

} // namespace

TOvaloBuffStream::TOvaloBuffStream(const QString& FileName, TOpenMode Mode, qint64 BufferSize)
    : TBufferedFileStream(FileName, Mode, BufferSize) {}

// The constructor is protected, so the factory calls new itself; std::make_unique could not reach
// it.
std::unique_ptr<TOvaloBuffStream> TOvaloBuffStream::CreateRead(const QString& FileName) {
    return std::unique_ptr<TOvaloBuffStream>(
        new TOvaloBuffStream(FileName, TOpenMode::fmOpenRead, ReadBufferSize));
}

std::unique_ptr<TOvaloBuffStream> TOvaloBuffStream::CreateWrite(const QString& FileName) {
    return std::unique_ptr<TOvaloBuffStream>(
        new TOvaloBuffStream(FileName, TOpenMode::fmCreate, WriteBufferSize));
}

// The position may be set past the end, so the result is clamped at zero rather than going
// negative, keeping the size checks that compare against it meaningful.
qint64 TOvaloBuffStream::Remaining() const {
    return std::max<qint64>(0, Size() - Position());
}

void TOvaloBuffStream::RequireRemaining(qint64 Count) const {
    if (Count > Remaining())
        throw EReadError(QStringLiteral("Stream read error"));
}

// The value is laid out in little-endian order whatever the host's byte order, then written in one
// buffered transfer that raises EWriteError if it cannot complete.
template <typename T> void TOvaloBuffStream::WriteLE(T Value) {
    std::array<uchar, sizeof(T)> bytes{};
    qToLittleEndian(Value, bytes.data());
    WriteBuffer(bytes.data(), sizeof(T));
}

template <typename T> T TOvaloBuffStream::ReadLE() {
    std::array<uchar, sizeof(T)> bytes{};
    ReadBuffer(bytes.data(), sizeof(T));
    return qFromLittleEndian<T>(bytes.data());
}

// The short count from the plain Read is ignored. The array starts zeroed, so missing bytes stay
// zero; being little-endian, only the high bytes are lost. For example, ReadSmallInt with a single
// byte 0x05 left returns 5 and moves the position by one.
template <typename T> T TOvaloBuffStream::ReadLEPlain() {
    std::array<uchar, sizeof(T)> bytes{};
    Read(bytes.data(), sizeof(T));
    return qFromLittleEndian<T>(bytes.data());
}

// Same as ReadLE, but the bytes are decoded as big-endian; this class has no writer in that order.
template <typename T> T TOvaloBuffStream::ReadBE() {
    std::array<uchar, sizeof(T)> bytes{};
    ReadBuffer(bytes.data(), sizeof(T));
    return qFromBigEndian<T>(bytes.data());
}

void TOvaloBuffStream::WriteBoolean(bool b) {
    // Stored as one byte, 1 or 0; ReadBoolean takes any non-zero byte as true.
    WriteByte(b ? 1 : 0);
}

bool TOvaloBuffStream::ReadBoolean() {
    return ReadByte() != 0;
}

void TOvaloBuffStream::WriteByte(quint8 b) {
    WriteLE(b);
}

quint8 TOvaloBuffStream::ReadByte() {
    return ReadLE<quint8>();
}

void TOvaloBuffStream::WriteShortInt(qint8 s) {
    WriteLE(s);
}

qint8 TOvaloBuffStream::ReadShortInt() {
    return ReadLEPlain<qint8>();
}

void TOvaloBuffStream::WriteSmallInt(qint16 s) {
    WriteLE(s);
}

qint16 TOvaloBuffStream::ReadSmallInt() {
    return ReadLEPlain<qint16>();
}

void TOvaloBuffStream::WriteWord(quint16 w) {
    WriteLE(w);
}

quint16 TOvaloBuffStream::ReadWord() {
    return ReadLE<quint16>();
}

void TOvaloBuffStream::WriteCardinal(quint32 c) {
    WriteLE(c);
}

quint32 TOvaloBuffStream::ReadCardinal() {
    return ReadLE<quint32>();
}

void TOvaloBuffStream::WriteInteger(qint32 i) {
    WriteLE(i);
}

qint32 TOvaloBuffStream::ReadInteger() {
    return ReadLE<qint32>();
}

void TOvaloBuffStream::WriteInt64(qint64 i) {
    WriteLE(i);
}

qint64 TOvaloBuffStream::ReadInt64() {
    return ReadLE<qint64>();
}

void TOvaloBuffStream::WriteUInt64(quint64 i) {
    WriteLE(i);
}

quint64 TOvaloBuffStream::ReadUInt64() {
    return ReadLE<quint64>();
}

void TOvaloBuffStream::WriteSingle(float s) {
    WriteLE(s);
}

float TOvaloBuffStream::ReadSingle() {
    return ReadLEPlain<float>();
}

void TOvaloBuffStream::WriteDouble(double d) {
    WriteLE(d);
}

double TOvaloBuffStream::ReadDouble() {
    return ReadLEPlain<double>();
}

void TOvaloBuffStream::WriteDate(TDateTime d) {
    WriteLE(d);
}

TDateTime TOvaloBuffStream::ReadDate() {
    // Read back as an 8-byte little-endian double and converted to TDateTime.
    return ReadLE<double>();
}

quint16 TOvaloBuffStream::RevReadWord() {
    return ReadBE<quint16>();
}

quint32 TOvaloBuffStream::RevReadCardinal() {
    return ReadBE<quint32>();
}

qint32 TOvaloBuffStream::RevReadInteger() {
    return ReadBE<qint32>();
}

void TOvaloBuffStream::WriteEnter() {
    // Two bytes, CR then LF, with no count.
    WriteBuffer("\r\n", 2);
}

bool TOvaloBuffStream::ReadEnter() {
    std::array<char, 2> bytes{};
    ReadBuffer(bytes.data(), 2);
    // Both bytes are consumed even when they are not CR LF, so a false result still leaves the
    // position two bytes further on. Fewer than two remaining bytes raise EReadError.
    return bytes[0] == '\r' && bytes[1] == '\n';
}

quint32 TOvaloBuffStream::ReadCount() {
    // Every stored count on the reading side passes through here, so a value above 2147483647
    // raises ERangeError instead of being used as a length.
    const quint32 count = ReadCardinal();
    CheckCount(count);
    return count;
}

QByteArray TOvaloBuffStream::ReadExactly(qint64 Count) {
    // A zero or negative count asks for nothing: the result is an empty array and the position
    // does not move.
    if (Count <= 0)
        return {};
    // Checked before the allocation below, so a damaged count larger than the rest of the file
    // raises EReadError without reserving that memory.
    RequireRemaining(Count);
    QByteArray result(static_cast<qsizetype>(Count), Qt::Uninitialized);
    ReadBuffer(result.data(), Count);
    return result;
}

void TOvaloBuffStream::WriteStringA(const QByteArray& s) {
    // Layout: a 4-byte little-endian byte count, then the bytes; an empty array stores only the
    // count 0.
    WriteCardinal(static_cast<quint32>(CheckedLength(s.size())));
    WriteBuffer(s.constData(), s.size());
}

QByteArray TOvaloBuffStream::ReadStringA() {
    const quint32 count = ReadCount();
    // ReadExactly checks the same thing again with RequireRemaining, so a count that is too long
    // is caught there as EReadError as well.
    Assert(count <= Remaining(), QStringLiteral("TReadCachedStream: String lenght > string size!"));
    return ReadExactly(count);
}

void TOvaloBuffStream::WriteStringU(const QString& s) {
    // The count is in UTF-8 bytes, not characters: a 3-character text holding one two-byte
    // character stores the count 4.
    WriteStringA(s.toUtf8());
}

QString TOvaloBuffStream::ReadStringU() {
    // Bytes that are not valid UTF-8 are decoded by QString::fromUtf8, which substitutes
    // replacement characters rather than raising.
    return QString::fromUtf8(ReadExactly(ReadCount()));
}

QByteArray TOvaloBuffStream::ReadStringA(int Len) {
    // Unlike the counted reader, this one never raises at the end of the stream: it returns
    // whatever is there, which may be shorter than Len or empty.
    if (Len <= 0)
        return {};
    // Never more than the file still holds, whatever the caller asks for.
    QByteArray result(static_cast<qsizetype>(std::min<qint64>(Len, Remaining())),
                      Qt::Uninitialized);
    // Read may move fewer bytes than asked, so the array is cut to what actually arrived.
    result.truncate(static_cast<qsizetype>(Read(result.data(), result.size())));
    return result;
}

QByteArray TOvaloBuffStream::ReadStringAR(int Len) {
    // This is the strict form: a length past the end of the stream raises EReadError naming that
    // length, where ReadStringA(int) would return a short result.
    Assert(Len >= 0, QStringLiteral("TOvaloBuffStream-String size is: %1").arg(Len));
    if (Len > Remaining())
        throw EReadError(QStringLiteral("TOvaloBuffStream-Invalid string size: %1").arg(Len));
    return ReadExactly(Len);
}

void TOvaloBuffStream::WriteStringANoLen(const QByteArray& s) {
    // No count is written, so the reader must learn the byte length some other way, for example
    // from ReadStringAR or ReadCharsA with the same length.
    Assert(!s.isEmpty(), QStringLiteral("WriteStringA - The string is empty"));
    WriteBuffer(s.constData(), s.size());
}

void TOvaloBuffStream::WriteStringUNoLen(const QString& s) {
    // Unlike WriteStringANoLen, empty text is not checked for here. The reader needs the UTF-8
    // byte length, not the character count.
    const QByteArray utf8 = s.toUtf8();
    WriteBuffer(utf8.constData(), utf8.size());
}

QString TOvaloBuffStream::ReadStringUNoLen(int Len) {
    // Len counts UTF-8 bytes; a Len of zero or less returns an empty text without reading.
    return QString::fromUtf8(ReadExactly(Len));
}

void TOvaloBuffStream::WriteChars(const QByteArray& s) {
    Assert(!s.isEmpty(), QStringLiteral("TOvaloBuffStream.WriteCharacters - The string is empty"));
    WriteBuffer(s.constData(), s.size());
}

void TOvaloBuffStream::WriteChars(const QString& s) {
    WriteStringUNoLen(s);
}

QString TOvaloBuffStream::ReadCharsU(int Count) {
    return ReadStringUNoLen(Count);
}

QByteArray TOvaloBuffStream::ReadCharsA(int Count) {
    // Zero and negative counts are refused here with different exceptions, whereas ReadCharsU
    // accepts both and returns empty text.
    if (Count == 0)
        throw EReadError(QStringLiteral("Count is zero!"));
    if (Count < 0)
        throw ERangeError(QStringLiteral("Negative count: %1").arg(Count));
    return ReadExactly(Count);
}

void TOvaloBuffStream::WriteStrings(const QStringList& TSL) {
    QString text;
    // Every line, the last one included, ends with CR LF: ["a", "b"] is stored as the counted
    // 6-byte text a CR LF b CR LF. A line that itself holds CR or LF reads back as more than one
    // line.
    for (const QString& line : TSL)
        text += line + QStringLiteral("\r\n");
    WriteStringU(text);
}

void TOvaloBuffStream::ReadStrings(QStringList& TSL) {
    // Replaces the list's previous contents rather than appending to them.
    TSL = SplitLines(ReadStringU());
}

QStringList TOvaloBuffStream::ReadStrings() {
    return SplitLines(ReadStringU());
}

void TOvaloBuffStream::PushData(const QByteArray& Bytes) {
    // An empty array is refused; otherwise the bytes go out without a count.
    if (Bytes.isEmpty())
        throw ERangeError(QStringLiteral("PushData: no data"));
    WriteBuffer(Bytes.constData(), Bytes.size());
}

void TOvaloBuffStream::WriteByteChunk(const QByteArray& Buffer) {
    // Same layout as WriteStringA. An empty chunk is a range error here, and a stored count of 0
    // is a range error in ReadByteChunk.
    WriteCardinal(static_cast<quint32>(CheckedLength(Buffer.size())));
    if (Buffer.isEmpty())
        throw ERangeError(QStringLiteral("WriteByteChunk: the chunk is empty"));
    WriteBuffer(Buffer.constData(), Buffer.size());
}

QByteArray TOvaloBuffStream::ReadByteChunk() {
    const quint32 count = ReadCount();
    if (count == 0)
        throw ERangeError(QStringLiteral("ReadByteChunk: the chunk is empty"));
    return ReadExactly(count);
}
