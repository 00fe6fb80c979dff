/*
 * Exposes a TLogRowView to assistive tools as an accessible table. Install registers a factory
 * once, and Qt then creates a TLogRowViewAccessible for each view it is asked about. Row and
 * column counts, headers and selection are read live from the view's model and selection model,
 * always under the view's rootIndex. Cells are made lazily in cellAt and registered with
 * QAccessible, and their ids are cached in FCells by packed row and column. modelChange discards
 * the cached cells whose place shifted, and the destructor discards the rest.
 */
#include "TLogRowViewAccessible.h"

#include "TLogRowView.h"
#include "TLogRowViewAccessibleCell.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>

#include <algorithm>
#include <climits>

namespace {

// Packs the row into the high 32 bits and the column into the low 32. Each is cast to quint32
// first so a column cannot sign-extend over the row bits. For example, row 2 and column 5 give
// 0x0000000200000005. DropCells unpacks keys the same way.
quint64 CellKey(int Row, int Column) {
    return (quint64(quint32(Row)) << 32) | quint32(Column);
}

QAccessibleInterface* LogRowViewFactory(const QString& ClassName, QObject* Object) {
    // Asked once per class along the object's ancestry: answering for the base class alone
    // serves every view derived from it.
    if (ClassName != QLatin1String(TLogRowView::staticMetaObject.className()))
        return nullptr;
    // qobject_cast yields null when Object is not really a TLogRowView, and then no interface is
    // made.
    auto* view = qobject_cast<TLogRowView*>(Object);
    return view != nullptr ? new TLogRowViewAccessible(view) : nullptr;
}

} // namespace

// The widget passed here is what View() later casts back with static_cast.
TLogRowViewAccessible::TLogRowViewAccessible(TLogRowView* View)
    : QAccessibleWidget(View, QAccessible::Table) {}

// Deletes every cell registered by cellAt, so no cached cell outlives the table that created it.
TLogRowViewAccessible::~TLogRowViewAccessible() {
    for (const QAccessible::Id id : std::as_const(FCells))
        QAccessible::deleteAccessibleInterface(id);
}

void TLogRowViewAccessible::Install() {
    // A function-local static is initialised exactly once, so the factory is installed on the
    // first call only.
    static const bool installed = [] {
        QAccessible::installFactory(LogRowViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// The product is taken in 64 bits so it cannot overflow before the INT_MAX test. Row 3, Column 1
// with 4 columns gives 13. Row 1,000,000 with 3,000 columns gives 3e9, which yields -1. A negative
// row or column, or a column at or past Columns, also yields -1.
int TLogRowViewAccessible::ChildIndex(int Row, int Column, int Columns) {
    const qint64 index = qint64(Row) * Columns + Column;
    return Row < 0 || Column < 0 || Column >= Columns || index > INT_MAX ? -1 : int(index);
}

// Answering TableInterface with this object is how Qt reaches the table methods below; every other
// interface type is left to the base.
void* TLogRowViewAccessible::interface_cast(QAccessible::InterfaceType Type) {
    if (Type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(Type);
}

int TLogRowViewAccessible::childCount() const {
    // The product of two ints can exceed INT_MAX, so it is clamped; cells beyond that count cannot
    // be reached by child index.
    return int(std::min<qint64>(qint64(rowCount()) * columnCount(), INT_MAX));
}

// Inverse of ChildIndex: Index 13 with 4 columns gives row 3, column 1. The zero test guards the
// division, and cellAt returns null for a row past the end.
QAccessibleInterface* TLogRowViewAccessible::child(int Index) const {
    const int columns = columnCount();
    if (Index < 0 || columns == 0)
        return nullptr;
    return cellAt(Index / columns, Index % columns);
}

// Only cells whose table() is this one get an index. tableCellInterface is non-const, hence the
// const_cast. The index comes from the row and column stored in the cell.
int TLogRowViewAccessible::indexOfChild(const QAccessibleInterface* Child) const {
    const QAccessibleTableCellInterface* cell =
        Child != nullptr ? const_cast<QAccessibleInterface*>(Child)->tableCellInterface() : nullptr;
    if (cell == nullptr || cell->table() != this)
        return -1;
    return ChildIndex(cell->rowIndex(), cell->columnIndex(), columnCount());
}

// X and Y are global screen coordinates. A point outside the viewport, or over empty space where
// indexAt is invalid, has no child.
QAccessibleInterface* TLogRowViewAccessible::childAt(int X, int Y) const {
    const QWidget* viewport = View()->viewport();
    const QPoint point = viewport->mapFromGlobal(QPoint(X, Y));
    if (!viewport->rect().contains(point))
        return nullptr;
    return CellOf(View()->indexAt(point));
}

QAccessibleInterface* TLogRowViewAccessible::focusChild() const {
    // A focused cell is reported only while the view itself has focus, the same test the cell uses
    // for its own focused state.
    if (!View()->hasFocus())
        return nullptr;
    return CellOf(View()->currentIndex());
}

QAccessible::State TLogRowViewAccessible::state() const {
    // MultiSelection sets multiSelectable; Extended and Contiguous set extSelectable; Single and
    // NoSelection set neither.
    QAccessible::State state = QAccessibleWidget::state();
    const QAbstractItemView::SelectionMode mode = View()->selectionMode();
    state.multiSelectable = mode == QAbstractItemView::MultiSelection;
    state.extSelectable = mode == QAbstractItemView::ExtendedSelection ||
                          mode == QAbstractItemView::ContiguousSelection;
    return state;
}

// Bounds are checked against the current model, so no cell is made for a place outside it. A
// cached id returns the same interface on every request. Otherwise a new cell is registered and
// its id stored; FCells is mutable because this method is const.
QAccessibleInterface* TLogRowViewAccessible::cellAt(int Row, int Column) const {
    if (Row < 0 || Row >= rowCount() || Column < 0 || Column >= columnCount())
        return nullptr;
    const quint64 key = CellKey(Row, Column);
    if (const auto found = FCells.constFind(key); found != FCells.cend())
        return QAccessible::accessibleInterface(*found);
    auto* cell = new TLogRowViewAccessibleCell(View(), Row, Column);
    FCells.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

int TLogRowViewAccessible::selectedCellCount() const {
    // Counts every selected index, or 0 when the view has no selection model.
    const QItemSelectionModel* selection = View()->selectionModel();
    return selection != nullptr ? int(selection->selectedIndexes().size()) : 0;
}

QList<QAccessibleInterface*> TLogRowViewAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    // CellOf skips indexes that lie outside the root, so those add no cell.
    if (const QItemSelectionModel* selection = View()->selectionModel())
        for (const QModelIndex& index : selection->selectedIndexes())
            if (QAccessibleInterface* cell = CellOf(index))
                cells.append(cell);
    return cells;
}

QString TLogRowViewAccessible::columnDescription(int Column) const {
    const QAbstractItemModel* model = View()->model();
    // Header text comes from the model's header data; with no model it is empty.
    return model != nullptr ? model->headerData(Column, Qt::Horizontal).toString() : QString();
}

QString TLogRowViewAccessible::rowDescription(int Row) const {
    const QAbstractItemModel* model = View()->model();
    return model != nullptr ? model->headerData(Row, Qt::Vertical).toString() : QString();
}

int TLogRowViewAccessible::selectedColumnCount() const {
    // Both counts are the sizes of the lists below, which hold only lines whose every cell is
    // selected.
    return int(selectedColumns().size());
}

int TLogRowViewAccessible::selectedRowCount() const {
    return int(selectedRows().size());
}

int TLogRowViewAccessible::columnCount() const {
    const QAbstractItemModel* model = View()->model();
    // Counted under rootIndex, so a view of a subtree counts that subtree's children. Without a
    // model both counts are 0, and then child and cellAt return null.
    return model != nullptr ? model->columnCount(View()->rootIndex()) : 0;
}

int TLogRowViewAccessible::rowCount() const {
    const QAbstractItemModel* model = View()->model();
    return model != nullptr ? model->rowCount(View()->rootIndex()) : 0;
}

QList<int> TLogRowViewAccessible::selectedColumns() const {
    QList<int> columns;
    // Each entry is the column number of a fully selected column reported by the selection model.
    if (const QItemSelectionModel* selection = View()->selectionModel())
        for (const QModelIndex& index : selection->selectedColumns())
            columns.append(index.column());
    return columns;
}

QList<int> TLogRowViewAccessible::selectedRows() const {
    QList<int> rows;
    if (const QItemSelectionModel* selection = View()->selectionModel())
        for (const QModelIndex& index : selection->selectedRows())
            rows.append(index.row());
    return rows;
}

bool TLogRowViewAccessible::isColumnSelected(int Column) const {
    const QItemSelectionModel* selection = View()->selectionModel();
    // Checked under rootIndex, the same parent the counts use; without a selection model the
    // answer is false.
    return selection != nullptr && selection->isColumnSelected(Column, View()->rootIndex());
}

bool TLogRowViewAccessible::isRowSelected(int Row) const {
    const QItemSelectionModel* selection = View()->selectionModel();
    return selection != nullptr && selection->isRowSelected(Row, View()->rootIndex());
}

// All four selection methods differ only in which flags they pass to SelectLine.
bool TLogRowViewAccessible::selectRow(int Row) {
    return SelectLine(Row, true, true);
}

bool TLogRowViewAccessible::selectColumn(int Column) {
    return SelectLine(Column, false, true);
}

bool TLogRowViewAccessible::unselectRow(int Row) {
    return SelectLine(Row, true, false);
}

bool TLogRowViewAccessible::unselectColumn(int Column) {
    return SelectLine(Column, false, false);
}

void TLogRowViewAccessible::modelChange(QAccessibleTableModelChangeEvent* Event) {
    // A reset drops every cell. Row changes drop each cell from firstRow down in every column,
    // because those rows shifted. Column changes drop each cell from firstColumn rightwards. For
    // example, rows inserted at 5 keep the cells of rows 0 to 4. Other changes keep all cells,
    // since cells read the model whenever asked.
    switch (Event->modelChangeType()) {
    case QAccessibleTableModelChangeEvent::ModelReset:
        DropCells(0, 0);
        break;
    case QAccessibleTableModelChangeEvent::RowsInserted:
    case QAccessibleTableModelChangeEvent::RowsRemoved:
        DropCells(Event->firstRow(), 0);
        break;
    case QAccessibleTableModelChangeEvent::ColumnsInserted:
    case QAccessibleTableModelChangeEvent::ColumnsRemoved:
        DropCells(0, Event->firstColumn());
        break;
    default:
        break;
    }
}

TLogRowView* TLogRowViewAccessible::View() const {
    return static_cast<TLogRowView*>(widget());
}

// Only indexes directly under the root map to cells; any other index yields null.
QAccessibleInterface* TLogRowViewAccessible::CellOf(const QModelIndex& Index) const {
    if (!Index.isValid() || Index.parent() != View()->rootIndex())
        return nullptr;
    return cellAt(Index.row(), Index.column());
}

// The index is the first cell of the line, and the Rows or Columns flag widens it to the whole
// line. A negative Line gives an invalid index, so false is returned. Single and Contiguous modes
// replace the selection, because they cannot hold a second separate line; Multi and Extended add
// to it. For example, selectRow(4) in SingleSelection selects index (4, 0) with Rows and
// ClearAndSelect.
bool TLogRowViewAccessible::SelectLine(int Line, bool Rows, bool Select) {
    if (Line >= (Rows ? rowCount() : columnCount()))
        return false;
    const QModelIndex index =
        View()->model()->index(Rows ? Line : 0, Rows ? 0 : Line, View()->rootIndex());
    QItemSelectionModel* selection = View()->selectionModel();
    const QAbstractItemView::SelectionMode mode = View()->selectionMode();
    const QAbstractItemView::SelectionBehavior across =
        Rows ? QAbstractItemView::SelectColumns : QAbstractItemView::SelectRows;
    // A view that selects whole rows cannot select or leave a column, and the other way round.
    if (selection == nullptr || !index.isValid() || mode == QAbstractItemView::NoSelection ||
        View()->selectionBehavior() == across)
        return false;
    QItemSelectionModel::SelectionFlags flags =
        Rows ? QItemSelectionModel::Rows : QItemSelectionModel::Columns;
    if (!Select)
        flags |= QItemSelectionModel::Deselect;
    else if (mode == QAbstractItemView::SingleSelection ||
             mode == QAbstractItemView::ContiguousSelection)
        flags |= QItemSelectionModel::ClearAndSelect;
    else
        flags |= QItemSelectionModel::Select;
    selection->select(index, flags);
    return true;
}

// Unpacks each key as CellKey packed it. A cell is dropped when both its row and column are at or
// past the bounds. erase returns the next iterator, so the loop continues without skipping. For
// example, DropCells(3, 0) drops (3, 0) and (7, 2) but keeps (2, 5).
void TLogRowViewAccessible::DropCells(int FirstRow, int FirstColumn) {
    for (auto it = FCells.begin(); it != FCells.end();) {
        const int row = int(it.key() >> 32);
        const int column = int(it.key() & 0xFFFFFFFFu);
        if (row >= FirstRow && column >= FirstColumn) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = FCells.erase(it);
        } else {
            ++it;
        }
    }
}
