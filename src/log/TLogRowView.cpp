#include "TLogRowView.h"

#include "TLogRowViewAccessible.h"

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

void TLogRowView::setShowGrid(bool show) {
    FShowGrid = show;
    viewport()->update();
}

QRect TLogRowView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        isIndexHidden(index))
        return {};
    // As in QTableView, the grid line is not part of the cell.
    const int gap = FShowGrid ? 1 : 0;
    return QRect(FHeader->sectionViewportPosition(index.column()), rowTop(index.row()),
                 FHeader->sectionSize(index.column()) - gap, FRowHeight - gap);
}

void TLogRowView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex())
        return;
    const qint64 top = qint64(index.row()) * FRowHeight;
    const qint64 height = viewport()->height();
    switch (hint) {
    case PositionAtTop:
        setContentTop(top, false);
        break;
    case PositionAtBottom:
        setContentTop(top + FRowHeight - height, true);
        break;
    case PositionAtCenter:
        setContentTop(top - (height - FRowHeight) / 2, false);
        break;
    case EnsureVisible:
        if (top < FContentTop)
            setContentTop(top, false);
        else if (top + FRowHeight > FContentTop + height)
            setContentTop(top + FRowHeight - height, true);
        break;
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
        row -= rowsFitting(viewport()->height());
        break;
    case MovePageDown:
        row += rowsFitting(viewport()->height());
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
}

void TLogRowView::paintEvent(QPaintEvent* event) {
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
    // The vertical bar's steps may stand for several pixels: the new position is read from it.
    followScrollBars(dx);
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
    updateScrollBars();
    // The new rows push the later ones down: what shows from the first new row on has changed.
    viewport()->update(rowsRect(start, lastVisibleRow()));
}

void TLogRowView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                              const QList<int>& roles) {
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

int TLogRowView::topRow() const {
    return ClampToInt(FContentTop / FRowHeight);
}

int TLogRowView::lastVisibleRow() const {
    return ClampToInt((FContentTop + std::max(viewport()->height() - 1, 0)) / FRowHeight);
}

int TLogRowView::rowsFitting(int Height) const {
    return std::max(1, Height / FRowHeight);
}

int TLogRowView::rowAt(int Y) const {
    if (Y < 0)
        return -1;
    const qint64 row = (FContentTop + Y) / FRowHeight;
    return row < rowCount() ? int(row) : -1;
}

int TLogRowView::rowTop(int Row) const {
    const qint64 top = qint64(Row) * FRowHeight - FContentTop;
    return int(std::clamp(top, -FarAway, FarAway));
}

QRect TLogRowView::rowsRect(int First, int Last) const {
    const int first = std::max(First, topRow());
    const int last = std::min(Last, lastVisibleRow());
    if (first > last)
        return {};
    return QRect(0, rowTop(first), viewport()->width(), (last - first + 1) * FRowHeight);
}

void TLogRowView::updateScrollBars() {
    // When everything fits without scroll bars, they go and the viewport takes their room.
    QSize size = viewport()->size();
    const QSize most = maximumViewportSize();
    const qint64 rowsHeight = qint64(rowCount()) * FRowHeight;
    if (most.width() >= FHeader->length() && most.height() >= rowsHeight)
        size = most;

    const qint64 shown = FContentTop;
    FMaxContentTop = std::max<qint64>(0, rowsHeight - size.height());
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
    // viewport).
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
    const qint64 top =
        std::min(qint64(verticalScrollBar()->value()) * FPixelsPerStep, FMaxContentTop);
    // A jump of a screenful or more repaints the whole viewport.
    const qint64 height = viewport()->height();
    const int dy = int(std::clamp(FContentTop - top, -height, height));
    FContentTop = top;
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
    updateGeometries();
    viewport()->update();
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
        const int y = rowTop(row) + FRowHeight - 1;
        Painter.drawLine(QLineF(Area.left(), y, Area.right(), y).translated(0.5, 0.5));
    }
    for (int column = 0; column < FHeader->count(); ++column) {
        const int x = FHeader->sectionViewportPosition(column) + FHeader->sectionSize(column) - 1;
        if (!FHeader->isSectionHidden(column) && x >= Area.left() && x <= Area.right())
            Painter.drawLine(QLineF(x, Area.top(), x, Area.bottom()).translated(0.5, 0.5));
    }
    Painter.setPen(previous);
}
