#include "TLogRowView.h"

#include "TLogRowViewAccessible.h"

#include <QEvent>
#include <QHeaderView>
#include <QLineF>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <climits>

namespace {

// Far enough outside any screen, and far enough from the int limits that a rectangle built on it
// cannot overflow.
constexpr qint64 FarAway = INT_MAX / 4;

// Measured heights kept at most: past that the cache starts anew and rows are measured again as
// they show, so a long scroll through a big log does not keep a height per row.
constexpr qsizetype MaxKeptHeights = 8192;

int ClampToInt(qint64 Value) {
    return int(std::clamp<qint64>(Value, INT_MIN, INT_MAX));
}

} // namespace

TLogRowView::TLogRowView(int RowHeight, QWidget* parent)
    : QAbstractItemView(parent), FHeader(new QHeaderView(Qt::Horizontal, this)),
      FRowHeight(RowHeight) {
    connect(FHeader, &QHeaderView::sectionResized, this, &TLogRowView::columnsChanged);
    connect(FHeader, &QHeaderView::sectionCountChanged, this, &TLogRowView::columnsChanged);
    connect(FHeader, &QHeaderView::geometriesChanged, this, &TLogRowView::updateGeometries);
    TLogRowViewAccessible::Install();
}

TLogRowView::~TLogRowView() {
    // QWidget's destructor still hides and resizes the header, whose signals must not reach a
    // view that is gone by then.
    disconnect(FHeader, nullptr, this, nullptr);
}

void TLogRowView::setModel(QAbstractItemModel* model) {
    FHeader->setModel(model);
    QAbstractItemView::setModel(model);
}

int TLogRowView::rowHeight(int Row) const {
    checkColumnWidths();
    const auto known = FHeights.constFind(Row);
    if (known != FHeights.constEnd())
        return *known;
    const int height = measureRow(Row);
    if (FHeights.size() >= MaxKeptHeights)
        FHeights.clear();
    FHeights.insert(Row, height);
    return height;
}

void TLogRowView::setShowGrid(bool show) {
    FShowGrid = show;
    forgetRowHeights();
    updateScrollBars();
}

QRect TLogRowView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        isIndexHidden(index))
        return {};
    // As in QTableView, the grid line is not part of the cell.
    return QRect(FHeader->sectionViewportPosition(index.column()), rowTop(index.row()),
                 FHeader->sectionSize(index.column()) - gridGap(),
                 rowHeight(index.row()) - gridGap());
}

void TLogRowView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex())
        return;
    const int row = index.row();
    const int height = viewport()->height();
    const qint64 top = qint64(row) * FRowHeight;
    switch (hint) {
    case PositionAtTop:
        setContentTop(top, false);
        break;
    case PositionAtBottom:
        setContentTop(contentTopEndingAt(row, height), true);
        break;
    case PositionAtCenter:
        setContentTop(contentTopEndingAt(row, (height + rowHeight(row)) / 2), false);
        break;
    case EnsureVisible: {
        // A row higher than the viewport shows its beginning.
        const int shownTop = rowTop(row);
        if (shownTop < 0 || rowHeight(row) > height)
            setContentTop(top, false);
        else if (shownTop + rowHeight(row) > height)
            setContentTop(contentTopEndingAt(row, height), true);
        break;
    }
    }
    scrollToColumn(index.column());
}

QModelIndex TLogRowView::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    const int column = FHeader->logicalIndexAt(point.x());
    if (row < 0 || column < 0)
        return {};
    return model()->index(row, column, rootIndex());
}

void TLogRowView::reset() {
    QAbstractItemView::reset();
    forgetRowHeights();
    // The end of the rows moved; the position must not point past it until the next layout.
    updateScrollBars();
}

QModelIndex TLogRowView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int rows = rowCount();
    const int columns = FHeader->count();
    if (rows == 0 || columns == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(std::min(topRow(), rows - 1), 0, rootIndex());
    qint64 row = current.row();
    int column = current.column();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= rowsOnScreen();
        break;
    case MovePageDown:
        row += rowsOnScreen();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
        column = std::max(column - 1, 0);
        break;
    case MoveRight:
        column = std::min(column + 1, columns - 1);
        break;
    }
    return model()->index(int(std::clamp<qint64>(row, 0, rows - 1)), column, rootIndex());
}

int TLogRowView::horizontalOffset() const {
    return FHeader->offset();
}

int TLogRowView::verticalOffset() const {
    return ClampToInt(FContentTop);
}

bool TLogRowView::isIndexHidden(const QModelIndex& index) const {
    return FHeader->isSectionHidden(index.column());
}

void TLogRowView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    // Like QTableView, a rectangle that ends off the rows selects nothing.
    const QRect area = rect.normalized();
    const QModelIndex topLeft = indexAt(area.topLeft());
    const QModelIndex bottomRight = indexAt(area.bottomRight());
    if (selectionModel() == nullptr || !topLeft.isValid() || !bottomRight.isValid())
        return;
    selectionModel()->select(QItemSelection(topLeft, bottomRight), command);
}

QRegion TLogRowView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (range.isValid() && range.parent() == rootIndex())
            region += rowsRect(range.top(), range.bottom());
    }
    return region;
}

void TLogRowView::initViewItemOption(QStyleOptionViewItem* option) const {
    QAbstractItemView::initViewItemOption(option);
    // A selected row is highlighted whole, as in QTableView.
    option->showDecorationSelected = true;
    // Rows grow to hold their text: a long line shows whole rather than cut at the column's edge.
    option->features |= QStyleOptionViewItem::WrapText;
}

void TLogRowView::paintEvent(QPaintEvent* event) {
    // The header stretches its last section on its own resize without a signal; this paint
    // measures at the new widths, and the end of the rows and the scroll bars follow next.
    checkColumnWidths();
    if (FEndOutdated) {
        FEndOutdated = false;
        QMetaObject::invokeMethod(this, &TLogRowView::columnsChanged, Qt::QueuedConnection);
    }
    QPainter painter(viewport());
    const int rows = rowCount();
    if (rows == 0 || FHeader->count() == 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Nothing is drawn, not even grid lines, past the last row or the last column.
    const int bottom = rowTop(rows) - 1;
    const int right = FHeader->length() - FHeader->offset() - 1;
    for (QRect area : event->region()) {
        area.setBottom(std::min(area.bottom(), bottom));
        area.setRight(std::min(area.right(), right));
        const int first = rowAt(area.top());
        const int last = rowAt(area.bottom());
        if (!area.isValid() || first < 0 || last < 0)
            continue;
        paintCells(painter, option, area, first, last);
        if (FShowGrid)
            paintGrid(painter, option, area, first, last);
    }
}

void TLogRowView::scrollContentsBy(int dx, int) {
    // The vertical bar's steps may stand for several units: the new position is read from it.
    followScrollBars(dx);
}

void TLogRowView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        forgetRowHeights();
    QAbstractItemView::changeEvent(event);
}

void TLogRowView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (hasFocus())
        NotifyAccessible(QAccessible::Focus, current);
    QAbstractItemView::currentChanged(current, previous);
}

void TLogRowView::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
    // Listing the indexes of a large selection is costly: only an active screen reader wants them.
    if (QAccessible::isActive()) {
        NotifyAccessible(QAccessible::SelectionAdd, selected.indexes().value(0));
        NotifyAccessible(QAccessible::SelectionRemove, deselected.indexes().value(0));
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

void TLogRowView::updateGeometries() {
    if (FInGeometries)
        return;
    const QScopedValueRollback<bool> guard(FInGeometries, true);
    const int headerHeight = std::min(
        std::max(FHeader->minimumHeight(), FHeader->sizeHint().height()), FHeader->maximumHeight());
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    FHeader->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    updateScrollBars();
    QAbstractItemView::updateGeometries();
}

void TLogRowView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent != rootIndex())
        return;
    // Rows after the new ones have new numbers: their measured heights would go to other rows.
    if (end + 1 < rowCount())
        forgetRowHeights();
    updateScrollBars();
    // The new rows push the later ones down: what shows from the first new row on has changed.
    viewport()->update(rowsRect(start, lastVisibleRow()));
}

void TLogRowView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    if (parent == rootIndex())
        forgetRowHeights();
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void TLogRowView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                              const QList<int>& roles) {
    // A changed text may need another height.
    if (topLeft.parent() == rootIndex()) {
        forgetRowHeights();
        updateScrollBars();
    }
    // The base class measures every changed cell, which for a column of a million rows takes
    // long; only the rows on screen need a repaint.
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.parent() != rootIndex() ||
        bottomRight.parent() != rootIndex() || topLeft.row() >= bottomRight.row()) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const int first = std::max(topLeft.row(), topRow());
    const int last = std::min(bottomRight.row(), lastVisibleRow());
    if (first <= last)
        QAbstractItemView::dataChanged(topLeft.siblingAtRow(first), bottomRight.siblingAtRow(last),
                                       roles);
}

void TLogRowView::NotifyAccessible(QAccessible::Event Type, const QModelIndex& Index) {
    if (!QAccessible::isActive() || !Index.isValid())
        return;
    QAccessibleEvent event(this, Type);
    event.setChild(TLogRowViewAccessible::ChildIndex(Index.row(), Index.column(),
                                                     model()->columnCount(rootIndex())));
    QAccessible::updateAccessibility(&event);
}

int TLogRowView::rowCount() const {
    return model() == nullptr ? 0 : model()->rowCount(rootIndex());
}

int TLogRowView::measureRow(int Row) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int gap = gridGap();
    int height = FRowHeight;
    for (int column = 0; column < FHeader->count(); ++column) {
        if (FHeader->isSectionHidden(column))
            continue;
        const QModelIndex index = model()->index(Row, column, rootIndex());
        option.rect = QRect(0, 0, FHeader->sectionSize(column) - gap, FRowHeight - gap);
        height =
            std::max(height, itemDelegateForIndex(index)->sizeHint(option, index).height() + gap);
    }
    return height;
}

bool TLogRowView::columnWidthsChanged() const {
    if (FMeasuredWidths.size() != FHeader->count())
        return true;
    for (int column = 0; column < FHeader->count(); ++column) {
        const int width = FHeader->isSectionHidden(column) ? -1 : FHeader->sectionSize(column);
        if (width != FMeasuredWidths[column])
            return true;
    }
    return false;
}

void TLogRowView::checkColumnWidths() const {
    if (!columnWidthsChanged())
        return;
    FHeights.clear();
    FScreen.Valid = false;
    FEndOutdated = true;
    FMeasuredWidths.resize(FHeader->count());
    for (int column = 0; column < FHeader->count(); ++column)
        FMeasuredWidths[column] =
            FHeader->isSectionHidden(column) ? -1 : FHeader->sectionSize(column);
}

void TLogRowView::forgetRowHeights() {
    FHeights.clear();
    FScreen.Valid = false;
    // The rows may have moved on screen without a scroll: the next scroll moves no pixels.
    FShownRow = -1;
    viewport()->update();
}

const TLogRowView::TScreenRows& TLogRowView::screenRows() const {
    checkColumnWidths();
    const int height = viewport()->height();
    const int rows = rowCount();
    if (FScreen.Valid && FScreen.ContentTop == FContentTop && FScreen.Height == height &&
        FScreen.RowCount == rows)
        return FScreen;
    const TRowStart start = startAt(FContentTop);
    FScreen.Valid = true;
    FScreen.ContentTop = FContentTop;
    FScreen.Height = height;
    FScreen.RowCount = rows;
    FScreen.First = start.Row;
    FScreen.Tops = {-start.Offset};
    for (int row = start.Row; row < rows && FScreen.Tops.last() < height; ++row)
        FScreen.Tops.append(FScreen.Tops.last() + rowHeight(row));
    return FScreen;
}

TLogRowView::TRowStart TLogRowView::startAt(qint64 ContentTop) const {
    const int rows = rowCount();
    if (FEndFills && ContentTop >= FMaxContentTop && FEnd.Row < rows)
        return FEnd;
    const int row = ClampToInt(ContentTop / FRowHeight);
    if (row >= rows)
        return {row, 0};
    const qint64 part = ContentTop % FRowHeight;
    return {row, int(part * rowHeight(row) / FRowHeight)};
}

qint64 TLogRowView::contentTopOf(const TRowStart& Start) const {
    const qint64 height = rowHeight(Start.Row);
    // Rounded up: the rows end up no lower than asked.
    return qint64(Start.Row) * FRowHeight +
           (qint64(Start.Offset) * FRowHeight + height - 1) / height;
}

bool TLogRowView::startEndingAt(int Row, int Bottom, TRowStart& Start) const {
    qint64 above = Bottom;
    for (int row = Row; row >= 0; --row) {
        const int height = rowHeight(row);
        if (height > above) {
            Start = {row, int(height - above)};
            return true;
        }
        above -= height;
    }
    return false;
}

qint64 TLogRowView::contentTopEndingAt(int Row, int Bottom) const {
    TRowStart start;
    return startEndingAt(Row, Bottom, start) ? contentTopOf(start) : 0;
}

int TLogRowView::topRow() const {
    return screenRows().First;
}

int TLogRowView::lastVisibleRow() const {
    const TScreenRows& screen = screenRows();
    return screen.First + int(screen.Tops.size()) - 2;
}

int TLogRowView::rowsOnScreen() const {
    const TScreenRows& screen = screenRows();
    int whole = 0;
    for (qsizetype i = 0; i + 1 < screen.Tops.size(); ++i) {
        if (screen.Tops[i] >= 0 && screen.Tops[i + 1] <= screen.Height)
            ++whole;
    }
    return std::max(whole, 1);
}

int TLogRowView::rowAt(int Y) const {
    if (Y < 0)
        return -1;
    const TScreenRows& screen = screenRows();
    if (Y < screen.Tops.last()) {
        const auto below = std::upper_bound(screen.Tops.cbegin(), screen.Tops.cend(), Y);
        return screen.First + int(below - screen.Tops.cbegin()) - 1;
    }
    // Below the rows on screen (a drag out of the viewport): counted at the least row height.
    const qint64 row = qint64(screen.First) + screen.Tops.size() - 1 +
                       (qint64(Y) - screen.Tops.last()) / FRowHeight;
    return row < rowCount() ? int(row) : -1;
}

int TLogRowView::rowTop(int Row) const {
    const TScreenRows& screen = screenRows();
    // The row after the last one on screen may be the one after the last row of all.
    const qint64 afterLast = qint64(screen.First) + screen.Tops.size() - 1;
    if (Row >= screen.First && Row <= afterLast)
        return screen.Tops[Row - screen.First];
    // Near rows are measured, so that a scroll by a few rows moves the pixels by what the rows
    // really take; further off, a row only has to lie outside the screen.
    const qint64 reach = 2 * qint64(std::max(screen.Height, FRowHeight));
    const int rows = rowCount();
    qint64 top = 0;
    if (Row < screen.First) {
        top = screen.Tops.first();
        int row = screen.First;
        while (row > Row && top > -reach)
            top -= rowHeight(--row);
        top -= qint64(row - Row) * FRowHeight;
    } else {
        top = screen.Tops.last();
        qint64 row = afterLast;
        while (row < Row && row < rows && top < reach)
            top += rowHeight(int(row++));
        top += (Row - row) * FRowHeight;
    }
    return int(std::clamp(top, -FarAway, FarAway));
}

QRect TLogRowView::rowsRect(int First, int Last) const {
    const TScreenRows& screen = screenRows();
    const int first = std::max(First, screen.First);
    const int last = std::min(Last, lastVisibleRow());
    if (first > last)
        return {};
    const int top = screen.Tops[first - screen.First];
    return QRect(0, top, viewport()->width(), screen.Tops[last - screen.First + 1] - top);
}

void TLogRowView::updateScrollBars() {
    checkColumnWidths();
    FScreen.Valid = false;
    // When everything fits without scroll bars, they go and the viewport takes their room.
    QSize size = viewport()->size();
    const QSize most = maximumViewportSize();
    const int lastRow = rowCount() - 1;
    TRowStart end;
    if (most.width() >= FHeader->length() && !startEndingAt(lastRow, most.height(), end))
        size = most;

    const qint64 shown = FContentTop;
    FEndFills = startEndingAt(lastRow, size.height(), FEnd);
    FMaxContentTop = FEndFills ? contentTopOf(FEnd) : 0;
    FEndOutdated = false;
    const qint64 perStep = std::max<qint64>(1, (FMaxContentTop + INT_MAX - 1) / INT_MAX);
    const bool rescaled = perStep != FPixelsPerStep;
    FPixelsPerStep = perStep;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, ClampToInt((FMaxContentTop + perStep - 1) / perStep));
    bar->setPageStep(ClampToInt(std::max<qint64>(1, size.height() / perStep)));
    bar->setSingleStep(ClampToInt(std::max<qint64>(1, FRowHeight / perStep)));
    if (rescaled)
        setContentTop(shown, false);
    // The range may have moved the rows without moving the bar (a shorter maximum, a taller
    // viewport, rows added below the end).
    followScrollBars(0);

    horizontalScrollBar()->setRange(0, std::max(0, FHeader->length() - size.width()));
    horizontalScrollBar()->setPageStep(size.width());
    horizontalScrollBar()->setSingleStep(std::max(size.width() / 20, 2));
    FHeader->setOffset(horizontalScrollBar()->value());
}

void TLogRowView::setContentTop(qint64 Top, bool RoundUp) {
    const qint64 steps =
        RoundUp ? (Top + FPixelsPerStep - 1) / FPixelsPerStep : Top / FPixelsPerStep;
    verticalScrollBar()->setValue(ClampToInt(steps));
}

void TLogRowView::followScrollBars(int Dx) {
    if (Dx != 0)
        FHeader->setOffset(horizontalScrollBar()->value());
    FContentTop = std::min(qint64(verticalScrollBar()->value()) * FPixelsPerStep, FMaxContentTop);
    // The row shown first before tells how far the rows moved; a jump of a screenful or more
    // repaints the whole viewport.
    const qint64 height = viewport()->height();
    const int dy =
        FShownRow < 0 ? 0 : int(std::clamp<qint64>(rowTop(FShownRow) - FShownTop, -height, height));
    FShownRow = topRow();
    FShownTop = rowTop(FShownRow);
    if (Dx == 0 && dy == 0)
        return;
    scrollDirtyRegion(Dx, dy);
    viewport()->scroll(Dx, dy);
}

void TLogRowView::scrollToColumn(int Column) {
    const int left = FHeader->sectionPosition(Column);
    const int width = FHeader->sectionSize(Column);
    const int visible = viewport()->width();
    int offset = horizontalScrollBar()->value();
    if (left < offset || width > visible)
        offset = left;
    else if (left + width > offset + visible)
        offset = left + width - visible;
    horizontalScrollBar()->setValue(offset);
}

void TLogRowView::columnsChanged() {
    // Wrapped text takes another height in a column of another width.
    forgetRowHeights();
    updateGeometries();
}

void TLogRowView::paintCells(QPainter& Painter, const QStyleOptionViewItem& Option,
                             const QRect& Area, int First, int Last) const {
    for (int column = 0; column < FHeader->count(); ++column) {
        const int left = FHeader->sectionViewportPosition(column);
        if (FHeader->isSectionHidden(column) || left > Area.right() ||
            left + FHeader->sectionSize(column) <= Area.left())
            continue;
        for (int row = First; row <= Last; ++row)
            paintCell(Painter, Option, model()->index(row, column, rootIndex()));
    }
}
void TLogRowView::paintCell(QPainter& Painter, const QStyleOptionViewItem& Option,
                            const QModelIndex& Index) const {
    QStyleOptionViewItem cell = Option;
    cell.rect = visualRect(Index);
    if (selectionModel() != nullptr && selectionModel()->isSelected(Index))
        cell.state |= QStyle::State_Selected;
    // As QTableView does: an enabled item keeps its normal colours in an inactive window too.
    if (cell.state & QStyle::State_Enabled) {
        if (Index.flags() & Qt::ItemIsEnabled) {
            cell.palette.setCurrentColorGroup(QPalette::Normal);
        } else {
            cell.state &= ~QStyle::State_Enabled;
            cell.palette.setCurrentColorGroup(QPalette::Disabled);
        }
    }
    if (Index == currentIndex() && (hasFocus() || viewport()->hasFocus()))
        cell.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &Painter, this);
    itemDelegateForIndex(Index)->paint(&Painter, cell, Index);
}

void TLogRowView::paintGrid(QPainter& Painter, const QStyleOptionViewItem& Option,
                            const QRect& Area, int First, int Last) const {
    const QColor color =
        QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &Option, this)));
    const QPen previous = Painter.pen();
    Painter.setPen(QPen(color, 1, Qt::SolidLine));
    // Half a pixel in, as QTableView draws them, so the lines sit on the pixels of the gaps.
    for (int row = First; row <= Last; ++row) {
        const int y = rowTop(row + 1) - 1;
        Painter.drawLine(QLineF(Area.left(), y, Area.right(), y).translated(0.5, 0.5));
    }
    for (int column = 0; column < FHeader->count(); ++column) {
        const int x = FHeader->sectionViewportPosition(column) + FHeader->sectionSize(column) - 1;
        if (!FHeader->isSectionHidden(column) && x >= Area.left() && x <= Area.right())
            Painter.drawLine(QLineF(x, Area.top(), x, Area.bottom()).translated(0.5, 0.5));
    }
    Painter.setPen(previous);
}
