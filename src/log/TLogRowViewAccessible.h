#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

class QAccessibleTableModelChangeEvent;
class QModelIndex;
class TLogRowView;

// What assistive tools see of a TLogRowView: a table of rows and columns whose children are the
// cells, row by row (child i is row i / columns, column i % columns). Qt gives QTableView such an
// interface, but a view of its own gets only that of a scroll area, and a screen reader could not
// read the log. Cells are made when asked for and kept until the rows or columns before them
// change.
class TLogRowViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TLogRowViewAccessible(TLogRowView* View);
    ~TLogRowViewAccessible() override;

    // Makes every TLogRowView answer with this interface; repeated calls do nothing.
    static void Install();
    // The child index of a cell; -1 where it does not fit an int.
    static int ChildIndex(int Row, int Column, int Columns);

    void* interface_cast(QAccessible::InterfaceType Type) override;
    int childCount() const override;
    QAccessibleInterface* child(int Index) const override;
    int indexOfChild(const QAccessibleInterface* Child) const override;
    QAccessibleInterface* childAt(int X, int Y) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessible::State state() const override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int Row, int Column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int Column) const override;
    QString rowDescription(int Row) const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int Column) const override;
    bool isRowSelected(int Row) const override;
    bool selectRow(int Row) override;
    bool selectColumn(int Column) override;
    bool unselectRow(int Row) override;
    bool unselectColumn(int Column) override;
    void modelChange(QAccessibleTableModelChangeEvent* Event) override;

private:
    TLogRowView* View() const;
    QAccessibleInterface* CellOf(const QModelIndex& Index) const;
    // Selects or deselects row Line (when Rows) or column Line, as far as the view's selection
    // mode allows; false for a line past the last one.
    bool SelectLine(int Line, bool Rows, bool Select);
    // Drops the cells from FirstRow and FirstColumn on, whose place has changed.
    void DropCells(int FirstRow, int FirstColumn);

    // Keyed by row and column; the interfaces belong to QAccessible's registry.
    mutable QHash<quint64, QAccessible::Id> FCells;
};
