#pragma once

#include "RLogLine.h"
#include "TLogVerbLvl.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <vector>

class TOvaloBuffStream;

// The lines of a log in logging order, owned by the list. A line does not change once it is in
// the list, which lets the list keep an index of the levels: counting the lines that pass a
// filter takes constant time and mapping a filtered row to its line logarithmic time, however
// long the log grows. Indices and counts are 0-based.
class TLogLines {
public:
    TLogLines() = default;
    TLogLines(const TLogLines&) = delete;
    TLogLines& operator=(const TLogLines&) = delete;
    ~TLogLines();

    // Appends a line stamped with the current time (ClockProvider) and Indent 0. The reference
    // stays valid until Clear or the list's end.
    const RLogLine& AddNewLine(const QString& Msg, TLogVerbLvl Level, bool Bold, TColor Color);
    // Appends a line made elsewhere (the log file reader) as it is; returns its index.
    qsizetype Add(RLogLine Value);

    qsizetype Count() const { return FCount; }
    // The number of lines whose level is at least Verbosity.
    qsizetype CountAtLeast(TLogVerbLvl Verbosity) const;
    // The line at Index; ERangeError("List index out of bounds (<Index>)") outside 0..Count-1.
    const RLogLine& Item(qsizetype Index) const;

    // Removes every line and gives their memory back.
    void Clear();

    // The index of the line shown at 0-based position Row among the lines whose level is at least
    // Verbosity, or -1 when fewer lines pass (or Row is negative).
    qsizetype Row2FilteredRow(qsizetype Row, TLogVerbLvl Verbosity) const;

    // The count, then every line in list order (TLogLinesStream.cpp).
    void WriteToStream(TOvaloBuffStream& Stream) const;
    // Appends the lines stored by WriteToStream. A count the remaining bytes cannot hold, or a
    // level outside the seven, raises EReadError; the lines read before the fault stay appended.
    void ReadFromStream(TOvaloBuffStream& Stream);

private:
    // Filters lvVerbose..lvErrors are indexed; lvDebug passes everything, and a value above
    // lvErrors (not a level) falls back to a scan of the levels.
    static constexpr int IndexedFilters = lvErrors;
    // Lines per block of the index: a lookup scans at most this many level bytes.
    static constexpr qsizetype BlockSize = 64;
    // The first segment of the lines holds 2 to this power lines, each later one twice as many as
    // the one before it.
    static constexpr int FirstSegmentShift = 6;

    void Append(RLogLine&& Line);
    // Append for a line whose text is already as compact as it gets (a loaded line's text shares
    // a block with its neighbours, whose room is not the line's to give back).
    void Store(RLogLine&& Line);
    // Room in the index for More lines, so that a long load grows it once.
    void ReserveFor(qsizetype More);
    qsizetype ScanFor(qsizetype Row, quint8 Verbosity) const;
    // The index of the first line of the segment numbered Segment.
    static qsizetype SegmentStart(qsizetype Segment);
    // Where the line at Index is, or goes when Index is Count.
    RLogLine* Slot(qsizetype Index) const;
    // Moves Line into the next slot, adding a segment when the last one is full.
    void Place(RLogLine&& Line);
    void FreeLines();

    // The lines, constructed in place in segments that are never moved, so references handed out
    // stay valid as the list grows. Doubling segments keep a short log small and give a long one
    // a few large allocations, which are filled from start to end as lines come.
    std::vector<RLogLine*> FSegments;
    qsizetype FCount = 0;
    // The level of every line again, packed, so a block is scanned without touching the lines.
    std::vector<quint8> FLevels;
    // FPassing[f] is the number of lines whose level is at least f.
    std::array<qsizetype, IndexedFilters + 1> FPassing{};
    // FBlockStarts[f - 1][b] is the number of lines among the first b * BlockSize whose level is
    // at least f: for each filter a sorted vector, searched for the block holding a given row.
    std::array<std::vector<qsizetype>, IndexedFilters> FBlockStarts;
};
