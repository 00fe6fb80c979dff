#pragma once

#include "RLogLine.h"
#include "TLogVerbLvl.h"

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>

class TRamLog;

// The table behind the log grid: one row per line of a RAM log whose level passes the filter, in
// logging order, with the columns "Message", or "Time" and "Message". It keeps no copy of the
// text: every data() call reads the log's line, found through the log's level index. The row
// count is the one last announced to the views; Refresh brings it in line with the log, announcing
// appended lines as inserted rows, so a growing log never resets the table.
class TLogGridModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TLogGridModel(QObject* parent = nullptr);

    // Shows Log (not owned; nullptr shows nothing) with Filter: a full reset.
    void SetRamLog(const TRamLog* Log, TLogVerbLvl Filter);
    // Brings the rows in line with the log's lines under Filter. A changed filter or a log that
    // shrank resets the table; lines appended since the last call become inserted rows at the
    // end; an unchanged count announces nothing.
    void Refresh(TLogVerbLvl Filter);
    // Empties the table at once (a reset), before the log itself is cleared.
    void ClearRows();
    // Two columns ("Time", "Message") when either is set, else one ("Message"). The time column
    // is inserted or removed at position 0; a changed format with two columns marks the time
    // cells changed.
    void SetTimeColumns(bool ShowTime, bool ShowDate);

    TLogVerbLvl Filter() const { return FFilter; }
    // The last column, which holds the message text.
    int MessageColumn() const { return columnCount() - 1; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The time cell of Line: the short date when ShowDate, then, when ShowTime, one blank and
    // "hh:mm" (so the time alone starts with the blank).
    static QString TimeText(const RLogLine& Line, bool ShowTime, bool ShowDate);

private:
    qsizetype PassingLines() const;
    // The line shown at Row, or nullptr.
    const RLogLine* LineAt(int Row) const;

    const TRamLog* FLog = nullptr;
    TLogVerbLvl FFilter = lvVerbose;
    int FRowCount = 0;
    bool FShowTime = false;
    bool FShowDate = false;
};
