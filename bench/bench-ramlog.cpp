// Logs 10 thousand, 100 thousand and 1 million lines through TRamLog with an observer that does
// what the log grid does on every Populate: count the lines that pass its filter and map the
// last screenful of rows to lines. The messages are built beforehand and shared with the log.
// Prints the time and the heap bytes the log adds per line at each size (median of repeats), and
// last "ratio R": time per line at the largest size over that at the smallest. A flat log keeps
// R under 1.5.

#include "BenchLogLine.h"
#include "BenchTiming.h"
#include "ClockProvider.h"
#include "ILogObserver.h"
#include "TRamLog.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// What the grid does: recount, then paint the rows that show at the bottom.
class GridLikeObserver final : public ILogObserver {
public:
    static constexpr qsizetype VisibleRows = 30;
    static constexpr TLogVerbLvl Filter = lvVerbose;

    const TRamLog* Log = nullptr;
    qsizetype Touched = 0;
    qsizetype PopUps = 0;

    void Populate() override {
        const qsizetype rows = Log->Count(true, Filter);
        for (qsizetype row = std::max<qsizetype>(0, rows - VisibleRows); row < rows; ++row) {
            const qsizetype index = Log->Lines().Row2FilteredRow(row, Filter);
            Touched += Log->Lines().Item(index).Msg.size();
        }
    }
    void PopUpWindow() override { ++PopUps; }
};

struct Run {
    double nsPerLine = 0;
    double heapPerLine = 0;
    double messagePerLine = 0;
};

// The messages are built before the clock starts: their building is the caller's cost, and its
// allocations would blur how the log itself scales.
std::vector<QString> Messages(int Lines) {
    const QString prefix = QStringLiteral("Copied ImapMail/imap.example.com/INBOX.sbd/Folder");
    const QString suffix = QStringLiteral("/Inbox.msf");
    std::vector<QString> messages;
    messages.reserve(size_t(Lines));
    for (int i = 0; i < Lines; ++i) {
        messages.push_back(prefix + QString::number(i) + suffix);
        messages.back().squeeze();
    }
    return messages;
}

Run LogLines(const std::vector<QString>& Messages) {
    const int Lines = int(Messages.size());
    GridLikeObserver observer;
    auto log = std::make_unique<TRamLog>(true, &observer);
    observer.Log = log.get();

    qint64 messageBytes = 0;
    const size_t heapBefore = HeapInUse();
    const auto start = Clock::now();
    for (int i = 0; i < Lines; ++i)
        LogLine(*log, i, Messages[size_t(i)]);
    const auto elapsed = Clock::now() - start;
    const size_t heapAfter = HeapInUse();
    for (const QString& msg : Messages)
        messageBytes += msg.size() * qint64(sizeof(QChar));

    if (observer.Touched == 0 || observer.PopUps == 0 || log->Count() != Lines)
        std::printf("the observer was not called as expected\n");
    Run run;
    run.nsPerLine = std::chrono::duration<double, std::nano>(elapsed).count() / Lines;
    run.heapPerLine = double(qint64(heapAfter) - qint64(heapBefore)) / Lines;
    run.messagePerLine = double(messageBytes) / Lines;
    return run;
}

} // namespace

int main() {
    struct Size {
        int lines;
        int repeats;
    };
    const Size sizes[] = {{10'000, 51}, {100'000, 15}, {1'000'000, 7}};

    // The log shares the callers' texts, so the heap it adds per line is its own overhead.
    std::printf("%9s %11s %16s %18s\n", "lines", "ns/line", "message B/line", "log's own B/line");
    std::vector<double> medians;
    for (const Size& size : sizes) {
        const std::vector<QString> messages = Messages(size.lines);
        std::vector<Run> runs;
        LogLines(messages); // warms the allocator and the caches; not counted
        for (int i = 0; i < size.repeats; ++i)
            runs.push_back(LogLines(messages));
        std::sort(runs.begin(), runs.end(),
                  [](const Run& a, const Run& b) { return a.nsPerLine < b.nsPerLine; });
        const Run& median = runs[runs.size() / 2];
        std::printf("%9d %11.1f %16.1f %18.1f\n", size.lines, median.nsPerLine,
                    median.messagePerLine, median.heapPerLine);
        medians.push_back(median.nsPerLine);
    }
    // Every line is stamped from the system clock; its cost depends on the system, not the log.
    constexpr int clockCalls = 100'000;
    qint64 msecs = 0;
    const auto start = Clock::now();
    for (int i = 0; i < clockCalls; ++i)
        msecs += qint64(ClockProvider::current().nowAsTDateTime() * 1e9) % 1000;
    const double clockNs =
        std::chrono::duration<double, std::nano>(Clock::now() - start).count() / clockCalls;
    std::printf("of which the system clock: %.1f ns per line (checksum %lld)\n", clockNs,
                static_cast<long long>(msecs % 10));
    std::printf("ratio %.3f\n", medians.back() / medians.front());
    return 0;
}
