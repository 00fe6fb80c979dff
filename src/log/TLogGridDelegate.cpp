#include "TLogGridDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

const QStyle* StyleOf(const QWidget* Widget) {
    return Widget != nullptr ? Widget->style() : QApplication::style();
}

QPalette::ColorGroup ColorGroup(const QStyleOptionViewItem& Option) {
    if (!(Option.state & QStyle::State_Enabled))
        return QPalette::Disabled;
    return Option.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
}

} // namespace

TLogGridDelegate::TLogGridDelegate(int RowHeight, QObject* parent)
    : QStyledItemDelegate(parent), FRowHeight(RowHeight) {}

int TLogGridDelegate::TextMargin(const QWidget* Widget) {
    // The margin QCommonStyle keeps around an item view's text.
    return StyleOf(Widget)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Widget) + 1;
}

void TLogGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QString text = cell.text;
    // The style draws the background, the selection and the focus; the text is drawn here, since
    // the style wraps only between words.
    cell.text.clear();
    StyleOf(cell.widget)->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
    if (text.isEmpty())
        return;

    const int margin = TextMargin(cell.widget);
    const QRect area = cell.rect.adjusted(margin, 0, -margin, 0);
    QTextLayout layout(text, cell.font);
    LayOut(layout, cell, area.width());
    const QPalette::ColorRole role =
        cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setPen(cell.palette.color(ColorGroup(cell), role));
    painter->setClipRect(area);
    // The first line sits where a single line is centred in a row of the least height, so that
    // the cells of a row start level and a wrapped message has the margins of a short one.
    const qreal top = area.top() + std::max<qreal>(0, (FRowHeight - 1 - LineHeight(layout)) / 2);
    layout.draw(painter, QPointF(area.left(), top));
    painter->restore();
}

QSize TLogGridDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const int margin = TextMargin(cell.widget);
    const int width = std::max(1, cell.rect.width() - 2 * margin);
    QTextLayout layout(cell.text, cell.font);
    const qreal height = LayOut(layout, cell, width);
    return QSize(cell.rect.width(), CellHeight(height, LineHeight(layout)));
}

qreal TLogGridDelegate::LayOut(QTextLayout& Layout, const QStyleOptionViewItem& Option,
                               qreal Width) {
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    wrapping.setTextDirection(Option.direction);
    wrapping.setAlignment(QStyle::visualAlignment(Option.direction, Qt::AlignLeft));
    Layout.setTextOption(wrapping);
    Layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = Layout.createLine(); line.isValid(); line = Layout.createLine()) {
        line.setLineWidth(Width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    Layout.endLayout();
    return height;
}

qreal TLogGridDelegate::LineHeight(const QTextLayout& Layout) {
    return Layout.lineCount() > 0 ? Layout.lineAt(0).height() : 0;
}

int TLogGridDelegate::CellHeight(qreal TextHeight, qreal LineHeight) const {
    // The grid line below the cell belongs to the row.
    const int oneLine = FRowHeight - 1;
    return oneLine + int(std::ceil(std::max<qreal>(0, TextHeight - LineHeight)));
}
