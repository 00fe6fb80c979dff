/*
 * Serves a RAM log's filtered lines to a view without copying them: each data() call maps a row
 * through LineAt and Row2FilteredRow to the log's line and reads its text, colour and time from
 * it. FRowCount is the count last announced to views. SetRamLog and ClearRows reset it, and
 * Refresh either announces the rows appended since as an insertion or falls back to a reset.
 * SetTimeColumns changes the flags between the begin and end of a column insertion or removal at
 * position 0, so that columnCount matches what views were told at each step.
 */
#include "TLogGridModel.h"

#include "ColorText.h"
#include "TDateTime.h"
#include "TRamLog.h"

#include <QLocale>

#include <algorithm>
#include <climits>

namespace {

// Qt counts rows in int, so a filter passing more than INT_MAX lines shows only the first INT_MAX
// of them.
int ClampToInt(qsizetype Value) {
    return int(std::min<qsizetype>(Value, INT_MAX));
}

} // namespace

TLogGridModel::TLogGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void TLogGridModel::SetRamLog(const TRamLog* Log, TLogVerbLvl Filter) {
    beginResetModel();
    FLog = Log;
    FFilter = Filter;
    FRowCount = ClampToInt(PassingLines());
    endResetModel();
}

void TLogGridModel::Refresh(TLogVerbLvl Filter) {
    // A changed filter maps every row to a different line, so only a reset keeps the views
    // consistent.
    if (Filter != FFilter) {
        SetRamLog(FLog, Filter);
        return;
    }
    const int wanted = ClampToInt(PassingLines());
    // For example, with FRowCount 10 and 13 lines now passing, rows 10 to 12 are announced as
    // inserted.
    if (wanted > FRowCount) {
        beginInsertRows(QModelIndex(), FRowCount, wanted - 1);
        FRowCount = wanted;
        endInsertRows();
    } else if (wanted < FRowCount) {
        // Fewer passing lines means lines went away (a cleared log), which an insertion cannot
        // describe, so the table resets.
        SetRamLog(FLog, Filter);
    }
}

void TLogGridModel::ClearRows() {
    beginResetModel();
    FRowCount = 0;
    endResetModel();
}

void TLogGridModel::SetTimeColumns(bool ShowTime, bool ShowDate) {
    const bool hadTime = FShowTime || FShowDate;
    const bool wantTime = ShowTime || ShowDate;
    // The column count stays the same: with two columns, a format change repaints only column 0;
    // with one column, nothing shown changes.
    if (hadTime == wantTime) {
        const bool changed = ShowTime != FShowTime || ShowDate != FShowDate;
        FShowTime = ShowTime;
        FShowDate = ShowDate;
        if (changed && wantTime && FRowCount > 0)
            emit dataChanged(index(0, 0), index(FRowCount - 1, 0), {Qt::DisplayRole});
        return;
    }
    if (wantTime) {
        // The flags change after beginInsertColumns, so columnCount still reports the old count
        // when the insertion is announced and the new one when it ends.
        beginInsertColumns(QModelIndex(), 0, 0);
        FShowTime = ShowTime;
        FShowDate = ShowDate;
        endInsertColumns();
    } else {
        beginRemoveColumns(QModelIndex(), 0, 0);
        FShowTime = ShowTime;
        FShowDate = ShowDate;
        endRemoveColumns();
    }
}

int TLogGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRowCount;
}

int TLogGridModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return FShowTime || FShowDate ? 2 : 1;
}

QVariant TLogGridModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RLogLine* line = LineAt(index.row());
    if (line == nullptr)
        return {};
    // Column 0 holds the time only when there are two columns; with one column it is the message.
    const bool timeCell = columnCount() == 2 && index.column() == 0;
    switch (role) {
    case Qt::DisplayRole:
        return timeCell ? TimeText(*line, FShowTime, FShowDate) : line->Msg;
    case Qt::ForegroundRole: {
        // A colour of the line's own takes precedence over its level's colour.
        if (line->Color != RLogLine::LevelColor)
            return ColorToQColor(line->Color);
        // A level that is not one of the seven (a damaged log file) keeps the default colour
        // rather than throwing out of a paint.
        if (line->Level > lvErrors)
            return {};
        return ColorToQColor(Verbosity2Color(line->Level));
    }
    case Qt::AccessibleDescriptionRole:
        // The colour that tells the levels apart on screen does not reach a screen reader.
        return line->Level > lvErrors ? QVariant() : QVariant(Verbosity2String(line->Level));
    default:
        return {};
    }
}

QVariant TLogGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (columnCount() == 2 && section == 0)
        return QStringLiteral("Time");
    if (section == MessageColumn())
        return QStringLiteral("Message");
    return {};
}

Qt::ItemFlags TLogGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QString TLogGridModel::TimeText(const RLogLine& Line, bool ShowTime, bool ShowDate) {
    const QDateTime when = TDateTimeToDateTime(Line.Time);
    QString text;
    if (ShowDate)
        text = QLocale().toString(when.date(), QLocale::ShortFormat);
    if (ShowTime)
        text += u' ' + when.time().toString(QStringLiteral("hh:mm"));
    return text;
}

qsizetype TLogGridModel::PassingLines() const {
    return FLog == nullptr ? 0 : FLog->Lines().CountAtLeast(FFilter);
}

const RLogLine* TLogGridModel::LineAt(int Row) const {
    // A row past FRowCount is refused even if the log already holds more lines, so a row that was
    // never announced is never read.
    if (FLog == nullptr || Row < 0 || Row >= FRowCount)
        return nullptr;
    const qsizetype lineIndex = FLog->Lines().Row2FilteredRow(Row, FFilter);
    // The announced rows can outnumber the passing lines, for example when the log shrank before
    // the next Refresh.
    if (lineIndex < 0)
        return nullptr;
    return &FLog->Lines().Item(lineIndex);
}
