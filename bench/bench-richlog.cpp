// Appends 100 000 coloured rows to a shown QTextEdit and to a shown QPlainTextEdit (700 x 500,
// word wrap off), each row the way the rich-text log adds one: a character format with the row's
// colour (every 64th row bold), a new block and its text at the end, then the caret to the end.
// Each widget runs twice: with the document's undo history on (the widgets' default) and off (as
// the log keeps it). Prints per run the thread's CPU time for the appends (the machine may be busy
// with other work, which wall time would count) and their wall time, the CPU time per row of the
// first and of the last thousand appends (a widget whose append grows with the document shows the
// second well above the first), the event loop after the appends (layout and paint), scrolling to
// the bottom, the heap the rows hold, and saving the content as HTML and loading it back, with
// whether the last row's colour survived. Each run is a process of its own, so that its heap
// figure is not blurred by what an earlier run freed. An optional argument sets the number of rows.

#include "BenchTiming.h"

#include <QApplication>
#include <QColor>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>
#include <cstdlib>

namespace {

// The six row colours of the log, cycled as a mixed log would show them.
QColor RowColor(int i) {
    static const QColor colors[] = {QColor(128, 128, 128), QColor(0, 0, 0),   QColor(94, 0, 94),
                                    QColor(223, 88, 0),    QColor(255, 0, 0), QColor(0, 0, 0)};
    return colors[i % 6];
}

QString Row(int i) {
    return QStringLiteral("12:34:56  Copied ImapMail/imap.example.com/INBOX.sbd/Folder") +
           QString::number(i) + QStringLiteral("/Inbox.msf");
}

template <class Edit> void AppendRow(Edit& Widget, int i) {
    QTextCursor cursor(Widget.document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(RowColor(i));
    if (i % 64 == 0)
        format.setFontWeight(QFont::Bold);
    if (!Widget.document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), format);
    cursor.insertText(Row(i), format);
    Widget.setTextCursor(cursor);
}

struct Figures {
    double appendMs = 0;
    double appendWallMs = 0;
    double firstKUs = 0;
    double lastKUs = 0;
    double eventsMs = 0;
    double scrollMs = 0;
    long long heapBytes = 0;
    double saveHtmlMs = 0;
    double loadHtmlMs = 0;
    int blocks = 0;
    bool colourKept = false;
};

template <class Edit> void ScrollToBottom(Edit& Widget) {
    // Lays the document out up to its last block, so that the maximum is the real bottom.
    QTextDocument* document = Widget.document();
    document->documentLayout()->blockBoundingRect(document->lastBlock());
    QScrollBar* bar = Widget.verticalScrollBar();
    bar->setValue(bar->maximum());
}

bool LastRowColourKept(const QTextDocument& Document, int Rows) {
    const QTextBlock last = Document.lastBlock();
    const QTextCharFormat format = last.begin().fragment().charFormat();
    return format.foreground().color() == RowColor(Rows - 1);
}

template <class Edit> Figures Measure(int Rows, bool Undo) {
    Figures figures;
    const std::size_t heapBefore = HeapInUse();
    {
        Edit widget;
        widget.setLineWrapMode(Edit::NoWrap);
        widget.document()->setUndoRedoEnabled(Undo);
        widget.resize(700, 500);
        widget.show();
        QCoreApplication::processEvents();

        const auto wallStart = Clock::now();
        const double start = ThreadNs();
        double chunk = start;
        for (int i = 0; i < Rows; ++i) {
            if (i == 1000)
                figures.firstKUs = ThreadMsSince(chunk);
            if (i == Rows - 1000)
                chunk = ThreadNs();
            AppendRow(widget, i);
        }
        figures.lastKUs = ThreadMsSince(chunk);
        figures.appendMs = ThreadMsSince(start);
        figures.appendWallMs = MsSince(wallStart);

        double step = ThreadNs();
        QCoreApplication::processEvents();
        figures.eventsMs = ThreadMsSince(step);

        step = ThreadNs();
        ScrollToBottom(widget);
        QCoreApplication::processEvents();
        figures.scrollMs = ThreadMsSince(step);
        figures.heapBytes =
            static_cast<long long>(HeapInUse()) - static_cast<long long>(heapBefore);
        figures.blocks = widget.document()->blockCount();

        step = ThreadNs();
        const QString html = widget.document()->toHtml();
        figures.saveHtmlMs = ThreadMsSince(step);

        Edit loaded;
        loaded.setLineWrapMode(Edit::NoWrap);
        step = ThreadNs();
        loaded.document()->setHtml(html);
        figures.loadHtmlMs = ThreadMsSince(step);
        figures.colourKept = LastRowColourKept(*loaded.document(), Rows);
    }
    return figures;
}

void Print(const char* Name, bool Undo, const Figures& F) {
    std::printf("%-15s %4s %10.0f %10.0f %9.1f %9.1f %10.0f %7.0f %7.1f %7.0f %7.0f %7d %s\n", Name,
                Undo ? "on" : "off", F.appendMs, F.appendWallMs, F.firstKUs, F.lastKUs, F.eventsMs,
                F.scrollMs, double(F.heapBytes) / (1024.0 * 1024.0), F.saveHtmlMs, F.loadHtmlMs,
                F.blocks, F.colourKept ? "kept" : "LOST");
    std::fflush(stdout);
}

// One widget in one run per process, so that the heap figure holds that widget's rows only.
int RunOne(const QString& Widget, bool Undo, int Rows) {
    if (Widget == QStringLiteral("QTextEdit"))
        Print("QTextEdit", Undo, Measure<QTextEdit>(Rows, Undo));
    else
        Print("QPlainTextEdit", Undo, Measure<QPlainTextEdit>(Rows, Undo));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args.at(1) == QStringLiteral("--one"))
        return RunOne(args.at(2), args.at(3) == QStringLiteral("on"), args.at(4).toInt());

    const int rows = args.size() > 1 ? args.at(1).toInt() : 100'000;
    if (rows < 2000) {
        std::fprintf(stderr, "at least 2000 rows\n");
        return 1;
    }
    std::printf("%d rows; CPU ms unless marked wall (first/last 1000 appends: CPU ms per 1000), "
                "heap in MiB\n",
                rows);
    std::printf("%-15s %4s %10s %10s %9s %9s %10s %7s %7s %7s %7s %7s %s\n", "widget", "undo",
                "append", "wall", "first1k", "last1k", "event loop", "scroll", "heap", "toHtml",
                "setHtml", "blocks", "colour");
    std::fflush(stdout);
    for (const char* undo : {"on", "off"}) {
        for (const char* widget : {"QTextEdit", "QPlainTextEdit"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--one"), QString::fromLatin1(widget),
                         QString::fromLatin1(undo), QString::number(rows)});
            if (!child.waitForFinished(-1) || child.exitCode() != 0) {
                std::fprintf(stderr, "%s with undo %s failed\n", widget, undo);
                return 1;
            }
        }
    }
    return 0;
}
