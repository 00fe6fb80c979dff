#pragma once

#include <QAccessible>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QString>

class TLogRowView;

// One cell of a TLogRowView for assistive tools (see TLogRowViewAccessible). It stands for a
// place, row and column, and reads the model whenever asked, so it never shows stale text; it is
// invalid once its place has left the table.
class TLogRowViewAccessibleCell : public QAccessibleInterface,
                                  public QAccessibleTableCellInterface {
public:
    TLogRowViewAccessibleCell(TLogRowView* View, int Row, int Column);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text Type) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType Type) override;

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return FColumn; }
    int rowIndex() const override { return FRow; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

private:
    QModelIndex Index() const;

    QPointer<TLogRowView> FView;
    const int FRow;
    const int FColumn;
};
