#pragma once

#include <QStyledItemDelegate>

class QTextLayout;
class QWidget;

// Draws a log grid's cell with its text wrapped to the cell's width: between words where it can,
// and anywhere inside a word wider than the cell (a long path has no blanks), so that no part of a
// message is cut off. A cell of one line is as high as the grid's least row height, its text
// centred; each further line adds one line's height below.
class TLogGridDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TLogGridDelegate(int RowHeight, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // For a cell as wide as option.rect.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The room the style leaves on either side of a cell's text.
    static int TextMargin(const QWidget* Widget);

private:
    // Lays Option's text out in lines no wider than Width; returns their height.
    static qreal LayOut(QTextLayout& Layout, const QStyleOptionViewItem& Option, qreal Width);
    static qreal LineHeight(const QTextLayout& Layout);
    // The height of a cell whose text takes TextHeight pixels, in lines of LineHeight.
    int CellHeight(qreal TextHeight, qreal LineHeight) const;

    int FRowHeight;
};
