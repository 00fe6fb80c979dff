// Adds lines one by one to a RAM log that a shown log grid (700 x 500) watches, as the log window
// lives while a job runs; AutoScroll keeps the newest row in view. The log already holds 10,
// 10 thousand or 1 million lines of mixed levels, an eighth of them below the grid's filter.
// Measures the thread's CPU time per added line, split into the add itself (the log notifies the
// grid, which inserts the row and scrolls) and the event loop after it (layout and paint), in two
// runs: once with a forced repaint of the whole viewport after each add, once with the event loop
// alone painting what the grid marked. Prints a table for each, and last "ratio R": time per line
// at the largest size over that at the smallest in the second run. A grid whose cost does not grow
// with the log keeps both ratios near 1.

#include "BenchLogLine.h"
#include "BenchTiming.h"
#include "TLogGrid.h"
#include "TRamLog.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Counts the paints of the watched widget, so the figures cannot come from a grid that never drew.
class PaintCounter final : public QObject {
public:
    using QObject::QObject;
    int Paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(watched, event);
    }
};

QString Message(int i) {
    return QStringLiteral("Copied ImapMail/imap.example.com/INBOX.sbd/Folder") +
           QString::number(i) + QStringLiteral("/Inbox.msf");
}

struct Run {
    double addNs = 0;    // the log's add, with the grid's Populate
    double eventsNs = 0; // the event loop after it: the grid's layout and paint
    double wallNs = 0;
    double paintsPerAdd = 0;
    bool newestShown = false;
};

// Adds lines as a running job does, each followed by the event loop, which lays the grid out and
// paints what it marked; with FullRepaint the whole viewport is painted again after each add too.
Run AddLines(int Prefilled, int Adds, bool FullRepaint) {
    // Filled before the grid watches it: the one reset of attaching is not what is measured.
    TRamLog log(false);
    for (int i = 0; i < Prefilled; ++i)
        LogLine(log, i, Message(i));

    TLogGrid grid;
    grid.resize(700, 500);
    grid.AssignExternalRamLog(&log);
    grid.show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    grid.viewport()->installEventFilter(&counter);

    Run run;
    const auto wallStart = Clock::now();
    for (int i = Prefilled; i < Prefilled + Adds; ++i) {
        const QString msg = Message(i);
        const double start = ThreadNs();
        LogLine(log, i, msg);
        const double added = ThreadNs();
        QCoreApplication::processEvents();
        if (FullRepaint)
            grid.viewport()->repaint();
        run.addNs += added - start;
        run.eventsNs += ThreadNs() - added;
    }
    run.wallNs = std::chrono::duration<double, std::nano>(Clock::now() - wallStart).count() / Adds;
    run.addNs /= Adds;
    run.eventsNs /= Adds;
    run.paintsPerAdd = double(counter.Paints) / Adds;
    const QAbstractItemModel* model = grid.model();
    const QRect last = grid.visualRect(model->index(model->rowCount() - 1, 0));
    run.newestShown = model->rowCount() == grid.Count() && grid.viewport()->rect().contains(last);
    return run;
}

// Prints one table and returns the total time per add at each size.
std::vector<double> PrintRuns(const std::vector<int>& Sizes, int Adds, bool FullRepaint) {
    std::printf("%s\n", FullRepaint ? "each add, the event loop and a full repaint of the grid"
                                    : "each add and the event loop");
    std::printf("%9s %6s %10s %13s %12s %11s %11s %7s\n", "lines", "adds", "add us",
                "event loop us", "total us", "wall us", "paints/add", "newest");
    std::vector<double> totals;
    for (const int size : Sizes) {
        const Run run = AddLines(size, Adds, FullRepaint);
        const double total = run.addNs + run.eventsNs;
        std::printf("%9d %6d %10.1f %13.1f %12.1f %11.1f %11.2f %7s\n", size, Adds, run.addNs / 1e3,
                    run.eventsNs / 1e3, total / 1e3, run.wallNs / 1e3, run.paintsPerAdd,
                    run.newestShown ? "shown" : "HIDDEN");
        totals.push_back(total);
    }
    return totals;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    constexpr int adds = 2000;
    // One size given on the command line runs alone, for a profiler.
    std::vector<int> sizes{10, 10'000, 1'000'000};
    if (argc > 1)
        sizes = {std::atoi(argv[1])};
    const std::vector<double> repainted = PrintRuns(sizes, adds, true);
    std::printf("ratio with full repaints %.3f\n\n", repainted.back() / repainted.front());
    const std::vector<double> totals = PrintRuns(sizes, adds, false);
    std::printf("ratio %.3f\n", totals.back() / totals.front());
    return 0;
}
