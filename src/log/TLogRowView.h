#pragma once

#include <QAbstractItemView>
#include <QAccessible>
#include <QHash>
#include <QList>
#include <QtGlobal>

class QEvent;
class QHeaderView;
class QPainter;

// A table view for models that grow to millions of rows, whose cells wrap their text: a row is as
// high as its tallest cell needs, and never less than the least row height. QTableView keeps a
// section per row in its vertical header and recomputes every section's position after each
// insertion, so appending a row costs time in proportion to the rows already there. Here nothing
// is kept per row: only the rows on screen (and those a scroll passes over) are measured, and a
// bounded cache keeps their heights. The vertical position counts every row as the least row
// height, and a fraction of that stands for the same fraction of the row's real height: the scroll
// bar's position and range come from row numbers alone, while at the end the last row sits on the
// bottom edge. The columns come from a horizontal header, as in QTableView. Assistive tools see it
// as a table (TLogRowViewAccessible).
class TLogRowView : public QAbstractItemView {
    Q_OBJECT

public:
    explicit TLogRowView(int RowHeight, QWidget* parent = nullptr);
    ~TLogRowView() override;

    void setModel(QAbstractItemModel* model) override;

    QHeaderView* horizontalHeader() const { return FHeader; }
    // The least height of a row: that of a row whose cells hold one line each.
    int minimumRowHeight() const { return FRowHeight; }
    // The height of Row with its cells' text wrapped to the widths of their columns, grid line
    // included.
    int rowHeight(int Row) const;
    bool showGrid() const { return FShowGrid; }
    void setShowGrid(bool show);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

public slots:
    void reset() override;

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
    void changeEvent(QEvent* event) override;

protected slots:
    // Both tell assistive tools, as QTableView does, which cell has the focus or was selected.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    // Where the rows start at the viewport's top edge: Row, with Offset of its pixels above it.
    struct TRowStart {
        int Row = 0;
        int Offset = 0;
    };
    // The rows with a pixel on screen, laid out for one vertical position, viewport height and row
    // count: the first of them, and the viewport ordinates of their tops followed by the bottom of
    // the last one.
    struct TScreenRows {
        bool Valid = false;
        qint64 ContentTop = 0;
        int Height = 0;
        int RowCount = 0;
        int First = 0;
        QList<int> Tops;
    };

    // Sends an accessibility event of Type about the cell at Index (when it is valid).
    void NotifyAccessible(QAccessible::Event Type, const QModelIndex& Index);
    int rowCount() const;
    int gridGap() const { return FShowGrid ? 1 : 0; }
    int measureRow(int Row) const;
    // Whether a column's width changed since the heights were measured; checkColumnWidths then
    // drops the heights measured at the old widths and marks FEnd outdated.
    bool columnWidthsChanged() const;
    void checkColumnWidths() const;
    // Drops every measured height (the widths, the font or the rows changed) and repaints.
    void forgetRowHeights();

    const TScreenRows& screenRows() const;
    TRowStart startAt(qint64 ContentTop) const;
    // The vertical position at which Start's row begins Start's offset above the viewport, or a
    // little further down where the position cannot say it exactly.
    qint64 contentTopOf(const TRowStart& Start) const;
    // Where the rows start when Row's bottom edge sits at viewport ordinate Bottom. False when the
    // rows up to Row are not higher than Bottom: they all fit above it.
    bool startEndingAt(int Row, int Bottom, TRowStart& Start) const;
    // The vertical position that puts Row's bottom edge at viewport ordinate Bottom, or just above.
    qint64 contentTopEndingAt(int Row, int Bottom) const;

    // The first and the last row with a pixel on screen (they may not exist).
    int topRow() const;
    int lastVisibleRow() const;
    // Rows that show whole on screen, at least one.
    int rowsOnScreen() const;
    // The row under viewport ordinate Y, or -1 where there is none.
    int rowAt(int Y) const;
    // The viewport ordinate of Row's top: exact for rows within two screenfuls of the screen,
    // kept far outside it for rows further off.
    int rowTop(int Row) const;
    // The on-screen part of rows First..Last across the viewport (empty when none shows).
    QRect rowsRect(int First, int Last) const;

    void updateScrollBars();
    // Moves the vertical scroll bar to the vertical position Top.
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
    // The vertical position: row r spans FRowHeight units from r * FRowHeight, whatever its real
    // height. FMaxContentTop is the position of FEnd, where the last row ends on the bottom edge.
    qint64 FContentTop = 0;
    qint64 FMaxContentTop = 0;
    TRowStart FEnd;
    // Whether the rows are higher than the viewport, so that FEnd is where they start at the end.
    bool FEndFills = false;
    // A scroll bar counts in int: beyond that many units of rows a step stands for several.
    qint64 FPixelsPerStep = 1;
    // The first row on screen at the last scroll and the ordinate of its top then, so that a scroll
    // moves the painted pixels by what the rows really moved. FShownRow -1: nothing to move.
    int FShownRow = -1;
    int FShownTop = 0;
    mutable QHash<int, int> FHeights;
    // The column widths FHeights were measured at (-1 for a hidden column).
    mutable QList<int> FMeasuredWidths;
    // The heights changed with the widths after FEnd was found.
    mutable bool FEndOutdated = false;
    mutable TScreenRows FScreen;
    bool FShowGrid = true;
    // Placing the header resizes its last section, which reports back here.
    bool FInGeometries = false;
};
