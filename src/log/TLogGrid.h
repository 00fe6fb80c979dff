#pragma once

#include "ILogObserver.h"
#include "TLogRowView.h"
#include "TLogVerbLvl.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class QContextMenuEvent;
class QEvent;
class QHelpEvent;
class QKeyEvent;
class QResizeEvent;
class TLogGridModel;
class TRamLog;

// The view of a RAM log: one row per line whose level passes the verbosity filter, each in its
// own colour or its level's, optionally after a time column. A bold line is drawn like any other:
// only the RTF export shows the mark. The horizontal header carries the column titles ("Message",
// or "Time" and "Message"); an empty grid shows that header alone. The grid is the log's observer:
// the log calls Populate after every change and PopUpWindow when a warning or an error must be
// seen. A long message wraps, and its row grows to show all of it. Only the rows on screen are
// measured, so a line added to a log of millions costs no more to show than one added to a log of
// ten.
//
// A new grid owns a log of its own (ShowOnError set, the grid as observer). AssignExternalRamLog
// attaches it to another log instead, for good; that log must outlive the grid, and the grid
// empties the log's observer slot when it is destroyed.
class TLogGrid : public TLogRowView, public ILogObserver {
    Q_OBJECT

public:
    // Column width of the time column, in pixels.
    static constexpr int TimeColumnWidth = 110;
    // Height of a row of one line, in pixels; a wrapped message makes its row higher.
    static constexpr int DefaultRowHeight = 22;

    explicit TLogGrid(QWidget* parent = nullptr);
    ~TLogGrid() override;

    // Shows ExternalLog (not owned) from now on and registers the grid as its observer, which
    // replaces any observer it had; an owned log is freed. EAssertionFailed("RamLog not
    // assigned!!") when ExternalLog is nullptr.
    void AssignExternalRamLog(TRamLog* ExternalLog);
    TRamLog* RamLog() const { return FRamLog; }
    bool OwnsRamLog() const { return FOwnRamLog != nullptr; }

    // Brings the rows in line with the log (appended lines become inserted rows; a changed filter
    // rebuilds them), then scrolls to the newest row when AutoScroll is set.
    void Populate() override;
    // Emits PopUpRequested; then, when the grid sits in a window, shows that window if hidden,
    // restores it if minimised, and brings it to the front without making it the active window.
    void PopUpWindow() override;

    // Empties the rows, then clears the log, which notifies. EAssertionFailed("RamLog not
    // assigned!") without a log.
    void Clear();
    // The number of lines passing the filter now (even before the next Populate shows them).
    qsizetype Count() const;

    TLogVerbLvl Verbosity() const { return FVerbFilter; }
    // Stores the filter; the rows follow at the next Populate.
    void SetVerbosity(TLogVerbLvl Value) { FVerbFilter = Value; }

    bool ShowTime() const { return FShowTime; }
    // A changed value switches the time column on or off at once; an equal one does nothing.
    void SetShowTime(bool Value);
    bool ShowDate() const { return FShowDate; }
    void SetShowDate(bool Value);

    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool Value) { FAutoScroll = Value; }

    // Makes the newest row visible.
    void ScrollToBottom();

    // Writes every line of the log, unfiltered and in logging order, as an RTF document: one
    // paragraph per line, in its level's colour (from the document's colour table), bold where
    // the line is bold. Replaces FullPath and creates its folders; failures raise
    // Exception("Error writing to file <name>: <reason>").
    void SaveAsRtf(const QString& FullPath) const;
    // The RTF document SaveAsRtf writes.
    QString AsRtf() const;

    // The messages of the selected rows, top to bottom, one per line.
    QString SelectedText() const;
    // Puts SelectedText on the clipboard (Ctrl+C and the context menu's "Copy").
    void CopySelection() const;

signals:
    // PopUpWindow was called: the window that shows the log should come up.
    void PopUpRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A message that does not fit on one line of its cell (it shows wrapped, or cut off at the
    // viewport's edge) offers itself whole as a tool tip.
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setUpRows();
    void setUpColumns();
    void ShowLineTip(const QHelpEvent& Event);
    // Whether Text, the message in MessageCell, fits on one line in the cell's visible part.
    bool ShowsWhole(const QModelIndex& MessageCell, const QString& Text) const;

    TLogGridModel* FModel; // a child of the grid
    std::unique_ptr<TRamLog> FOwnRamLog;
    TRamLog* FRamLog = nullptr; // FOwnRamLog's log or the external one
    TLogVerbLvl FVerbFilter = lvVerbose;
    bool FAutoScroll = true;
    bool FShowTime = false;
    bool FShowDate = false;
};
