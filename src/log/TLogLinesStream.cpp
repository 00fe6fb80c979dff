#include "TLogLines.h"

#include "EReadError.h"
#include "TOvaloBuffStream.h"

#include <QtEndian>

#include <cstring>

namespace {

// What follows a line's text: level, indent, bold, colour, time, 4 + 4 + 1 reserved.
constexpr qint64 FieldBytes = 4 + 4 + 1 + 4 + 8 + 4 + 4 + 1;
// A record with an empty text: its length, then the fields.
constexpr qint64 MinRecordBytes = 4 + FieldBytes;
// The largest text length the format stores.
constexpr quint32 LargestLength = 0x7FFFFFFF;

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

void WriteRecordByFields(TOvaloBuffStream& Stream, const RLogLine& Line) {
    Stream.WriteStringU(Line.Msg);
    Stream.WriteInteger(Line.Level);
    Stream.WriteInteger(Line.Indent);
    Stream.WriteBoolean(Line.Bold);
    Stream.WriteInteger(Line.Color);
    Stream.WriteDate(Line.Time);
    Stream.WriteInteger(0);
    Stream.WriteInteger(0);
    Stream.WriteByte(0);
}

bool ValidLevel(qint32 Level) {
    return Level >= lvDebug && Level <= lvErrors;
}

// A record decoded in place from the stream's buffer. False, with the position unchanged, when
// the record is not whole in the buffer or is not valid; the reader by fields then reads it and
// raises the error it has.
bool ReadRecordInPlace(TOvaloBuffStream& Stream, RLogLine& Line) {
    const char* head = Stream.Peek(4);
    if (!head)
        return false;
    const quint32 length = qFromLittleEndian<quint32>(head);
    if (length > LargestLength)
        return false;
    const char* in = Stream.Peek(MinRecordBytes + length);
    if (!in)
        return false;
    const char* fields = in + 4 + length;
    const qint32 level = qFromLittleEndian<qint32>(fields);
    if (!ValidLevel(level))
        return false;
    Line.Msg = QString::fromUtf8(in + 4, length);
    Line.Level = static_cast<TLogVerbLvl>(level);
    Line.Indent = qFromLittleEndian<qint32>(fields + 4);
    Line.Bold = fields[8] != 0;
    Line.Color = qFromLittleEndian<qint32>(fields + 9);
    Line.Time = qFromLittleEndian<double>(fields + 13);
    Stream.Skip(MinRecordBytes + length);
    return true;
}

RLogLine ReadRecordByFields(TOvaloBuffStream& Stream, qint32 Index) {
    RLogLine line;
    line.Msg = Stream.ReadStringU();
    const qint32 level = Stream.ReadInteger();
    // A level outside the seven would only fail later, when a view paints the line.
    if (!ValidLevel(level))
        throw EReadError(QStringLiteral("Invalid log verbosity %1 in line %2 of the log file")
                             .arg(level)
                             .arg(Index + 1));
    line.Level = static_cast<TLogVerbLvl>(level);
    line.Indent = Stream.ReadInteger();
    line.Bold = Stream.ReadBoolean();
    line.Color = Stream.ReadInteger();
    line.Time = Stream.ReadDate();
    Stream.ReadInteger();
    Stream.ReadInteger();
    Stream.ReadByte();
    return line;
}

} // namespace

void TLogLines::WriteToStream(TOvaloBuffStream& Stream) const {
    Stream.WriteInteger(static_cast<qint32>(Count()));
    for (const RLogLine& line : FLines)
        if (!WriteRecordInPlace(Stream, line))
            WriteRecordByFields(Stream, line);
}

void TLogLines::ReadFromStream(TOvaloBuffStream& Stream) {
    const qint32 count = Stream.ReadInteger();
    // Refused before anything is appended or allocated: a damaged count must not make the reader
    // loop through, or reserve room for, records the file cannot hold.
    if (count > 0 && count > (Stream.Size() - Stream.Position()) / MinRecordBytes)
        throw EReadError(QStringLiteral("Stream read error"));
    for (qint32 i = 0; i < count; ++i) {
        RLogLine line;
        if (!ReadRecordInPlace(Stream, line))
            line = ReadRecordByFields(Stream, i);
        Add(std::move(line));
    }
}
