#include "TLogLines.h"

#include "EReadError.h"
#include "TOvaloBuffStream.h"

namespace {

// A record with an empty message: length, level, indent, bold, colour, time, 4 + 4 + 1 reserved.
constexpr qint64 MinRecordBytes = 4 + 4 + 4 + 1 + 4 + 8 + 4 + 4 + 1;

} // namespace

void TLogLines::WriteToStream(TOvaloBuffStream& Stream) const {
    Stream.WriteInteger(static_cast<qint32>(Count()));
    for (const RLogLine& line : FLines) {
        Stream.WriteStringU(line.Msg);
        Stream.WriteInteger(line.Level);
        Stream.WriteInteger(line.Indent);
        Stream.WriteBoolean(line.Bold);
        Stream.WriteInteger(line.Color);
        Stream.WriteDate(line.Time);
        Stream.WriteInteger(0);
        Stream.WriteInteger(0);
        Stream.WriteByte(0);
    }
}

void TLogLines::ReadFromStream(TOvaloBuffStream& Stream) {
    const qint32 count = Stream.ReadInteger();
    // Refused before anything is appended or allocated: a damaged count must not make the reader
    // loop through, or reserve room for, records the file cannot hold.
    if (count > 0 && count > (Stream.Size() - Stream.Position()) / MinRecordBytes)
        throw EReadError(QStringLiteral("Stream read error"));
    for (qint32 i = 0; i < count; ++i) {
        RLogLine line;
        line.Msg = Stream.ReadStringU();
        const qint32 level = Stream.ReadInteger();
        // A level outside the seven would only fail later, when a view paints the line.
        if (level < lvDebug || level > lvErrors)
            throw EReadError(QStringLiteral("Invalid log verbosity %1 in line %2 of the log file")
                                 .arg(level)
                                 .arg(i + 1));
        line.Level = static_cast<TLogVerbLvl>(level);
        line.Indent = Stream.ReadInteger();
        line.Bold = Stream.ReadBoolean();
        line.Color = Stream.ReadInteger();
        line.Time = Stream.ReadDate();
        Stream.ReadInteger();
        Stream.ReadInteger();
        Stream.ReadByte();
        Add(std::move(line));
    }
}
