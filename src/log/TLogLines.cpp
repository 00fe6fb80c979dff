/*
 * Stores a log's lines in segments of doubling size that never move, and keeps beside them one
 * level byte per line, the running number of lines passing each indexed filter, and, for every
 * 64-line block, the number passing before it. Append, Store and Place add a line and update this
 * index together, undoing the placement when the index cannot grow. Row2FilteredRow
 * binary-searches the block counts, then scans one block's level bytes. Clear and the destructor
 * both go through FreeLines, which frees each segment with the size Place computed for it.
 */
#include "TLogLines.h"

#include "ClockProvider.h"
#include "ERangeError.h"
#include "TLogLinesHugePages.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <utility>

TLogLines::~TLogLines() {
    FreeLines();
}

const RLogLine& TLogLines::AddNewLine(const QString& Msg, TLogVerbLvl Level, bool Bold,
                                      TColor Color) {
    RLogLine line;
    line.Msg = Msg;
    line.Level = Level;
    line.Bold = Bold;
    line.Time = ClockProvider::current().nowAsTDateTime();
    line.Color = Color;
    line.Indent = 0;
    Append(std::move(line));
    // The line just placed; its segment never moves, so the reference outlives later appends.
    return *Slot(Count() - 1);
}

qsizetype TLogLines::Add(RLogLine Value) {
    Append(std::move(Value));
    return Count() - 1;
}

void TLogLines::Append(RLogLine&& Line) {
    // A line is kept for the log's life: spare room left by the text's building would stay
    // allocated with it (a concatenated text often has twice the room it needs). An exact text
    // stays shared with the caller.
    if (Line.Msg.capacity() > Line.Msg.size())
        Line.Msg.squeeze();
    Store(std::move(Line));
}

void TLogLines::Store(RLogLine&& Line) {
    const qsizetype before = Count();
    // The level is read before the move, since Line is left moved-from by Place.
    const quint8 level = Line.Level;
    Place(std::move(Line));
    // The index must describe exactly the lines in the list, also when memory runs out half-way.
    try {
        FLevels.push_back(level);
        // A block begins at every 64th line (0, 64, 128, ...): when before is 64, each filter's
        // current passing count is pushed as block 1's start.
        if (before % BlockSize == 0)
            for (int f = 1; f <= IndexedFilters; ++f)
                FBlockStarts[size_t(f - 1)].push_back(FPassing[size_t(f)]);
    } catch (...) {
        // The line is already placed: it is destroyed and the count lowered, so that levels and
        // block starts again describe the same lines. The segment stays allocated for the next
        // line.
        --FCount;
        std::destroy_at(Slot(FCount));
        FLevels.resize(size_t(before));
        const size_t blocks = size_t((before + BlockSize - 1) / BlockSize);
        for (auto& starts : FBlockStarts)
            starts.resize(std::min(starts.size(), blocks));
        throw;
    }
    // A line counts for every indexed filter up to its level: a line of level 3 raises FPassing[0]
    // to FPassing[3].
    const int top = std::min<int>(level, IndexedFilters);
    for (int f = 0; f <= top; ++f)
        ++FPassing[size_t(f)];
}

void TLogLines::ReserveFor(qsizetype More) {
    const qsizetype lines = Count() + More;
    FLevels.reserve(size_t(lines));
    const size_t blocks = size_t((lines + BlockSize - 1) / BlockSize);
    for (auto& starts : FBlockStarts)
        starts.reserve(blocks);
}

qsizetype TLogLines::CountAtLeast(TLogVerbLvl Verbosity) const {
    // A filter above the index counts by scanning every level byte, in time linear in the log's
    // length.
    if (Verbosity <= IndexedFilters)
        return FPassing[Verbosity];
    return qsizetype(std::count_if(FLevels.begin(), FLevels.end(),
                                   [Verbosity](quint8 level) { return level >= Verbosity; }));
}

const RLogLine& TLogLines::Item(qsizetype Index) const {
    if (Index < 0 || Index >= Count())
        throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return *Slot(Index);
}

void TLogLines::Clear() {
    FreeLines();
    // Swapping with empty containers returns the memory, which clear() alone would keep.
    std::vector<quint8>().swap(FLevels);
    for (auto& starts : FBlockStarts)
        std::vector<qsizetype>().swap(starts);
    FPassing = {};
}

qsizetype TLogLines::Row2FilteredRow(qsizetype Row, TLogVerbLvl Verbosity) const {
    if (Row < 0)
        return -1;
    if (Verbosity > IndexedFilters)
        return ScanFor(Row, Verbosity);
    if (Row >= FPassing[Verbosity])
        return -1;
    // lvDebug passes every line, so a row is its own line index.
    if (Verbosity == lvDebug)
        return Row;

    // The wanted line lies in the last block that starts with at most Row passing lines before it.
    const std::vector<qsizetype>& starts = FBlockStarts[size_t(Verbosity - 1)];
    const auto block = std::upper_bound(starts.begin(), starts.end(), Row) - starts.begin() - 1;
    qsizetype passed = starts[size_t(block)];
    const qsizetype end = std::min(Count(), (block + 1) * BlockSize);
    for (qsizetype i = block * BlockSize; i < end; ++i) {
        if (FLevels[size_t(i)] >= Verbosity) {
            if (passed == Row)
                return i;
            ++passed;
        }
    }
    return -1;
}

qsizetype TLogLines::ScanFor(qsizetype Row, quint8 Verbosity) const {
    qsizetype passed = 0;
    for (size_t i = 0; i < FLevels.size(); ++i) {
        if (FLevels[i] >= Verbosity) {
            if (passed == Row)
                return qsizetype(i);
            ++passed;
        }
    }
    return -1;
}

qsizetype TLogLines::SegmentStart(qsizetype Segment) {
    // Segment s holds 64 * 2^s lines and starts at (2^s - 1) * 64: 0, 64, 192, 448 and so on.
    return ((qsizetype(1) << Segment) - 1) << FirstSegmentShift;
}

RLogLine* TLogLines::Slot(qsizetype Index) const {
    // For example, Index 200: 200 >> 6 is 3, plus 1 is 4, whose bit width 3 less 1 gives segment
    // 2; SegmentStart(2) is 192, so the line is 8th in that segment.
    const auto segment = std::bit_width(quint64(Index >> FirstSegmentShift) + 1) - 1;
    return FSegments[size_t(segment)] + (Index - SegmentStart(segment));
}

void TLogLines::Place(RLogLine&& Line) {
    const auto segments = qsizetype(FSegments.size());
    // The count reaching the start of the first segment not yet allocated means every segment is
    // full. The new one is raw memory; lines are constructed in it one at a time.
    if (FCount == SegmentStart(segments)) {
        const qsizetype lines = SegmentStart(segments + 1) - SegmentStart(segments);
        RLogLine* segment = std::allocator<RLogLine>().allocate(size_t(lines));
        try {
            // A vector that cannot grow gives the fresh segment back, so none leaks.
            FSegments.push_back(segment);
        } catch (...) {
            std::allocator<RLogLine>().deallocate(segment, size_t(lines));
            throw;
        }
        AdviseHugePages(segment, lines * qsizetype(sizeof(RLogLine)));
    }
    std::construct_at(Slot(FCount), std::move(Line));
    ++FCount;
}

void TLogLines::FreeLines() {
    for (qsizetype i = 0; i < FCount; ++i)
        std::destroy_at(Slot(i));
    // Each segment is returned with the same size that Place allocated it with.
    for (qsizetype s = 0; s < qsizetype(FSegments.size()); ++s)
        std::allocator<RLogLine>().deallocate(FSegments[size_t(s)],
                                              size_t(SegmentStart(s + 1) - SegmentStart(s)));
    std::vector<RLogLine*>().swap(FSegments);
    FCount = 0;
}
