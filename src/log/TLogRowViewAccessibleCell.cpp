/*
 * Exposes one row-and-column place of a TLogRowView as an accessible cell. Each query rebuilds the
 * model index through Index() from the view's model and rootIndex, so text, geometry and state
 * follow the current data. The cell turns invalid when that index no longer exists. FView is a
 * QPointer, and the methods that reach the view check Index or FView first.
 */
#include "TLogRowViewAccessibleCell.h"

#include "TLogRowView.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QWidget>
#include <QWindow>

TLogRowViewAccessibleCell::TLogRowViewAccessibleCell(TLogRowView* View, int Row, int Column)
    : FView(View), FRow(Row), FColumn(Column) {}

bool TLogRowViewAccessibleCell::isValid() const {
    return Index().isValid();
}

// The handle comes from the view's top-level window.
QWindow* TLogRowViewAccessibleCell::window() const {
    return FView != nullptr ? FView->window()->windowHandle() : nullptr;
}

// With the factory installed, this resolves to the view's TLogRowViewAccessible; table() returns
// the same interface.
QAccessibleInterface* TLogRowViewAccessibleCell::parent() const {
    return FView != nullptr ? QAccessible::queryAccessibleInterface(FView) : nullptr;
}

QString TLogRowViewAccessibleCell::text(QAccessible::Text Type) const {
    const QModelIndex index = Index();
    if (!index.isValid())
        return {};
    switch (Type) {
    // The Name falls back on the display text when the model gives no accessible text. A
    // Description is read only from the accessible-description role, and every other text type is
    // empty.
    case QAccessible::Name: {
        const QString name = index.data(Qt::AccessibleTextRole).toString();
        return name.isEmpty() ? index.data(Qt::DisplayRole).toString() : name;
    }
    case QAccessible::Description:
        return index.data(Qt::AccessibleDescriptionRole).toString();
    default:
        return {};
    }
}

QRect TLogRowViewAccessibleCell::rect() const {
    const QModelIndex index = Index();
    if (!index.isValid())
        return {};
    // visualRect is in viewport coordinates, so only the corner is mapped to the screen; the size
    // stays the same.
    const QRect cell = FView->visualRect(index);
    return QRect(FView->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

QAccessible::State TLogRowViewAccessibleCell::state() const {
    QAccessible::State state;
    const QModelIndex index = Index();
    if (!index.isValid()) {
        state.invalid = true;
        return state;
    }
    // A cell scrolled out of the viewport is both invisible and offscreen.
    state.invisible = !FView->visualRect(index).intersects(FView->viewport()->rect());
    state.offscreen = state.invisible;
    state.selectable = FView->selectionMode() != QAbstractItemView::NoSelection;
    state.selected = isSelected();
    state.focusable = true;
    state.focused = FView->hasFocus() && FView->currentIndex() == index;
    return state;
}

// Only the table-cell interface is offered; every other interface type gets null.
void* TLogRowViewAccessibleCell::interface_cast(QAccessible::InterfaceType Type) {
    if (Type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
}

bool TLogRowViewAccessibleCell::isSelected() const {
    const QModelIndex index = Index();
    return index.isValid() && FView->selectionModel() != nullptr &&
           FView->selectionModel()->isSelected(index);
}

QAccessibleInterface* TLogRowViewAccessibleCell::table() const {
    return parent();
}

// Rebuilt on each call; the model returns an invalid index for a row or column that is out of
// range.
QModelIndex TLogRowViewAccessibleCell::Index() const {
    if (FView == nullptr || FView->model() == nullptr)
        return {};
    return FView->model()->index(FRow, FColumn, FView->rootIndex());
}
