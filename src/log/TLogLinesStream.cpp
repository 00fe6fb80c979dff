#include "TLogLines.h"

#include "EReadError.h"
#include "TLogLinesHugePages.h"
#include "TOvaloBuffStream.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// What follows a line's text: level, indent, bold, colour, time, 4 + 4 + 1 reserved.
constexpr qint64 FieldBytes = 4 + 4 + 1 + 4 + 8 + 4 + 4 + 1;
// A record with an empty text: its length, then the fields.
constexpr qint64 MinRecordBytes = 4 + FieldBytes;
// A stored text length above 0x7FFFFFFF asks Peek for more than any stream's buffer holds, so the
// record falls to the reader by fields, which raises the range error for it.
static_assert(TOvaloBuffStream::ReadBufferSize < 0x7FFFFFFF &&
              TOvaloBuffStream::WriteBufferSize < 0x7FFFFFFF);

void WriteFields(char* Out, const RLogLine& Line) {
    qToLittleEndian<qint32>(Line.Level, Out);
    qToLittleEndian<qint32>(Line.Indent, Out + 4);
    Out[8] = Line.Bold ? 1 : 0;
    qToLittleEndian<qint32>(Line.Color, Out + 9);
    qToLittleEndian<double>(Line.Time, Out + 13);
    std::memset(Out + 21, 0, 9);
}

// Copies a text of only ASCII characters byte by byte, which is its UTF-8; false, with nothing
// copied, for any other text. Two plain loops without an early exit, which the compiler turns
// into vector code; the second reads what the first brought into the cache.
bool NarrowAscii(const QString& Text, char* Out) {
    const QChar* in = Text.constData();
    const qsizetype size = Text.size();
    char16_t seen = 0;
    for (qsizetype i = 0; i < size; ++i)
        seen |= in[i].unicode();
    if (seen >= 0x80)
        return false;
    for (qsizetype i = 0; i < size; ++i)
        Out[i] = static_cast<char>(in[i].unicode());
    return true;
}

// The record written in place into the stream's buffer: one reservation instead of a transfer
// per field. False when the record might not fit the buffer; nothing is written then.
bool WriteRecordInPlace(TOvaloBuffStream& Stream, const RLogLine& Line) {
    // UTF-8 needs at most three bytes for each UTF-16 unit.
    char* out = Stream.Reserve(MinRecordBytes + 3 * Line.Msg.size());
    if (!out)
        return false;
    qint64 length = Line.Msg.size();
    if (!NarrowAscii(Line.Msg, out + 4)) {
        const QByteArray utf8 = Line.Msg.toUtf8();
        length = utf8.size();
        std::memcpy(out + 4, utf8.constData(), static_cast<size_t>(length));
    }
    qToLittleEndian<quint32>(static_cast<quint32>(length), out);
    WriteFields(out + 4 + length, Line);
    Stream.Commit(MinRecordBytes + length);
    return true;
}

// A record that might not fit the buffer: the text through the stream's counted string, which
// refuses one too long for the format, then the fields in one transfer.
void WriteRecordByFields(TOvaloBuffStream& Stream, const RLogLine& Line) {
    Stream.WriteStringU(Line.Msg);
    char fields[FieldBytes];
    WriteFields(fields, Line);
    Stream.WriteBuffer(fields, FieldBytes);
}

bool ValidLevel(qint32 Level) {
    return Level >= lvDebug && Level <= lvErrors;
}

// The fields that follow a line's text, as WriteFields stores them. False, with Line untouched,
// for a level outside the seven.
bool DecodeFields(const char* In, RLogLine& Line) {
    const qint32 level = qFromLittleEndian<qint32>(In);
    if (!ValidLevel(level))
        return false;
    Line.Level = static_cast<TLogVerbLvl>(level);
    Line.Indent = qFromLittleEndian<qint32>(In + 4);
    Line.Bold = In[8] != 0;
    Line.Color = qFromLittleEndian<qint32>(In + 9);
    Line.Time = qFromLittleEndian<double>(In + 13);
    return true;
}

// Copies a text of only ASCII bytes unit by unit, which is its UTF-16; false for any other text,
// whose units copied are then to be overwritten. One loop without an early exit, which the
// compiler turns into vector code.
bool WidenAscii(const char* In, qsizetype Length, char16_t* Out) {
    unsigned char seen = 0;
    for (qsizetype i = 0; i < Length; ++i) {
        const auto byte = static_cast<unsigned char>(In[i]);
        seen |= byte;
        Out[i] = byte;
    }
    return seen < 0x80;
}

// The texts of the lines being loaded, laid one after another into large blocks that the lines'
// strings share, each text followed by the terminating null every string has. A long load then
// costs a few allocations instead of one a line, and its texts take no allocator overhead and sit
// side by side in memory. A block is freed with the last string that points into it.
class TTextBlocks {
public:
    // The text of the Length UTF-8 bytes at In, holding no spare room of its own. UnitsLeft bounds
    // the UTF-16 units (nulls included) that this and every later text of the load can need, so
    // that a short load allocates no more than it fills.
    QString Take(const char* In, qsizetype Length, qint64 UnitsLeft) {
        if (Length == 0 || Length >= BlockUnits)
            return Exact(QString::fromUtf8(In, Length));
        if (FLeft <= Length)
            StartBlock(std::clamp<qint64>(UnitsLeft, Length + 1, BlockUnits));
        qsizetype units = Length;
        if (!WidenAscii(In, Length, FNext)) {
            // Decoded apart, so that every byte sequence gives exactly what the string's own
            // decoder gives; UTF-16 never needs more units than UTF-8 has bytes.
            const QString decoded = QString::fromUtf8(In, Length);
            units = decoded.size();
            std::memcpy(FNext, decoded.constData(), size_t(units) * sizeof(QChar));
        }
        FNext[units] = u'\0';
        QString::DataPointer text = FBlock.data_ptr(); // one more owner of the block
        text.setBegin(FNext);
        text.size = units;
        FNext += units + 1;
        FLeft -= units + 1;
        return QString(std::move(text));
    }

private:
    // 16 MiB: a block serves some hundred thousand lines and spans seven huge pages or more,
    // and a string kept after its log was cleared holds no more than this with it.
    static constexpr qsizetype BlockUnits = qsizetype(1) << 23;

    static QString Exact(QString Text) {
        if (Text.capacity() > Text.size())
            Text.squeeze();
        return Text;
    }

    void StartBlock(qsizetype Units) {
        FBlock = QString(Units, Qt::Uninitialized);
        FNext = FBlock.data_ptr().data();
        FLeft = Units;
        AdviseHugePages(FNext, Units * qsizetype(sizeof(char16_t)));
    }

    QString FBlock;
    char16_t* FNext = nullptr;
    qsizetype FLeft = 0;
};

// A record decoded in place from the stream's buffer. False, with the position unchanged, when
// the record is not whole in the buffer or is not valid; the reader by fields then reads it and
// raises the error it has. RecordsLeft counts this record and those after it.
bool ReadRecordInPlace(TOvaloBuffStream& Stream, TTextBlocks& Texts, qint64 RecordsLeft,
                       RLogLine& Line) {
    const char* head = Stream.Peek(4);
    if (!head)
        return false;
    const quint32 length = qFromLittleEndian<quint32>(head);
    const char* in = Stream.Peek(MinRecordBytes + length);
    if (!in || !DecodeFields(in + 4 + length, Line))
        return false;
    // The bytes left hold every remaining record; their texts have the rest, and each text needs
    // at most one unit a byte, plus its null.
    const qint64 unitsLeft = Stream.Size() - Stream.Position() - RecordsLeft * (MinRecordBytes - 1);
    Line.Msg = Texts.Take(in + 4, length, unitsLeft);
    Stream.Skip(MinRecordBytes + length);
    return true;
}

RLogLine ReadRecordByFields(TOvaloBuffStream& Stream, qint32 Index) {
    RLogLine line;
    line.Msg = Stream.ReadStringU();
    char fields[FieldBytes] = {};
    const qint64 got = Stream.Read(fields, FieldBytes);
    // The level is judged as soon as its 4 bytes are there, before a short rest: a file cut
    // after a bad level reports the level.
    if (got < 4)
        throw EReadError(QStringLiteral("Stream read error"));
    // A level outside the seven would only fail later, when a view paints the line.
    if (!DecodeFields(fields, line))
        throw EReadError(QStringLiteral("Invalid log verbosity %1 in line %2 of the log file")
                             .arg(qFromLittleEndian<qint32>(fields))
                             .arg(Index + 1));
    if (got < FieldBytes)
        throw EReadError(QStringLiteral("Stream read error"));
    return line;
}

} // namespace

void TLogLines::WriteToStream(TOvaloBuffStream& Stream) const {
    Stream.WriteInteger(static_cast<qint32>(Count()));
    for (qsizetype i = 0; i < Count(); ++i) {
        const RLogLine& line = *Slot(i);
        if (!WriteRecordInPlace(Stream, line))
            WriteRecordByFields(Stream, line);
    }
}

void TLogLines::ReadFromStream(TOvaloBuffStream& Stream) {
    const qint32 count = Stream.ReadInteger();
    // Refused before anything is appended or allocated: a damaged count must not make the reader
    // loop through, or reserve room for, records the file cannot hold.
    if (count > 0 && count > (Stream.Size() - Stream.Position()) / MinRecordBytes)
        throw EReadError(QStringLiteral("Stream read error"));
    if (count > 0)
        ReserveFor(count);
    TTextBlocks texts;
    for (qint32 i = 0; i < count; ++i) {
        RLogLine line;
        if (ReadRecordInPlace(Stream, texts, count - i, line))
            Store(std::move(line));
        else
            Add(ReadRecordByFields(Stream, i));
    }
}
