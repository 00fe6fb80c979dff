#pragma once

#include <QAbstractItemView>
#include <QAccessible>
#include <QList>
#include <QtGlobal>

class QHeaderView;
class QPainter;

// A table view whose rows all have one fixed height, for models that grow to millions of rows.
// QTableView keeps a section per row in its vertical header and recomputes every section's
// position after each insertion, so appending a row costs time in proportion to the rows already
// there. Here a row's position is arithmetic: inserting, scrolling and painting touch only the
// rows on screen. Both directions scroll by pixels, so at the end the last row sits on the bottom
// edge; the columns come from a horizontal header, as in QTableView. Assistive tools see it as a
// table (TLogRowViewAccessible).
class TLogRowView : public QAbstractItemView {
    Q_OBJECT

public:
    explicit TLogRowView(int RowHeight, QWidget* parent = nullptr);
    ~TLogRowView() override;

    void setModel(QAbstractItemModel* model) override;

    QHeaderView* horizontalHeader() const { return FHeader; }
    int rowHeight() const { return FRowHeight; }
    bool showGrid() const { return FShowGrid; }
    void setShowGrid(bool show);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

protected slots:
    // Both tell assistive tools, as QTableView does, which cell has the focus or was selected.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    // Sends an accessibility event of Type about the cell at Index (when it is valid).
    void NotifyAccessible(QAccessible::Event Type, const QModelIndex& Index);
    int rowCount() const;
    // The first and the last row with a pixel on screen (they may not exist).
    int topRow() const;
    int lastVisibleRow() const;
    // Rows that fit whole into a viewport of Height pixels, at least one.
    int rowsFitting(int Height) const;
    // The row under viewport ordinate Y, or -1 where there is none.
    int rowAt(int Y) const;
    // The viewport ordinate of Row's top, kept far outside the screen for rows far from it.
    int rowTop(int Row) const;
    // The on-screen part of rows First..Last across the viewport (empty when none shows).
    QRect rowsRect(int First, int Last) const;

    void updateScrollBars();
    // Moves the vertical scroll bar so that pixel Top of the rows shows at the top edge.
    void setContentTop(qint64 Top, bool RoundUp);
    // Brings FContentTop to the vertical scroll bar, moving what is painted along.
    void followScrollBars(int Dx);
    void scrollToColumn(int Column);
    void columnsChanged();
    void paintCells(QPainter& Painter, const QStyleOptionViewItem& Option, const QRect& Area,
                    int First, int Last) const;
    void paintCell(QPainter& Painter, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) const;
    void paintGrid(QPainter& Painter, const QStyleOptionViewItem& Option, const QRect& Area,
                   int First, int Last) const;

    QHeaderView* FHeader; // a child of the view
    const int FRowHeight;
    // The pixel of the rows at the viewport's top edge, and the most it can be.
    qint64 FContentTop = 0;
    qint64 FMaxContentTop = 0;
    // A scroll bar counts in int: beyond that many pixels of rows a step stands for several.
    qint64 FPixelsPerStep = 1;
    bool FShowGrid = true;
    // Placing the header resizes its last section, which reports back here.
    bool FInGeometries = false;
};
