#include "TLogGrid.h"

#include "Assert.h"
#include "TLogGridDelegate.h"
#include "TLogGridModel.h"
#include "TRamLog.h"
#include "TRtfDocument.h"
#include "TextFiles.h"

#include <QClipboard>
#include <QColor>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QResizeEvent>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <set>

TLogGrid::TLogGrid(QWidget* parent)
    : TLogRowView(DefaultRowHeight, parent), FModel(new TLogGridModel(this)),
      FOwnRamLog(std::make_unique<TRamLog>(true, this)), FRamLog(FOwnRamLog.get()) {
    setModel(FModel);
    setItemDelegate(new TLogGridDelegate(DefaultRowHeight, this));
    setFrameShape(QFrame::NoFrame);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    FModel->SetRamLog(FRamLog, FVerbFilter);
    setUpRows();
}

TLogGrid::~TLogGrid() {
    // The view may still ask the table while it is taken down: let it see no log.
    FModel->SetRamLog(nullptr, FVerbFilter);
    if (FOwnRamLog == nullptr && FRamLog != nullptr)
        FRamLog->UnregisterLogObserver();
}

void TLogGrid::AssignExternalRamLog(TRamLog* ExternalLog) {
    Assert(ExternalLog != nullptr, QStringLiteral("RamLog not assigned!!"));
    FModel->SetRamLog(ExternalLog, FVerbFilter);
    FRamLog = ExternalLog;
    FOwnRamLog.reset();
    ExternalLog->RegisterLogObserver(this);
}

void TLogGrid::Populate() {
    setUpRows();
    if (FAutoScroll)
        ScrollToBottom();
}

void TLogGrid::PopUpWindow() {
    emit PopUpRequested();
    if (parentWidget() == nullptr)
        return;
    QWidget* form = window();
    if (form->isHidden())
        form->show();
    else if (form->isMinimized())
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    // In front, but not active: the focus stays where the user is typing.
    form->raise();
}

void TLogGrid::Clear() {
    FModel->ClearRows();
    Assert(FRamLog != nullptr, QStringLiteral("RamLog not assigned!"));
    FRamLog->Clear();
}

qsizetype TLogGrid::Count() const {
    return FRamLog->Count(FVerbFilter > lvDebug, FVerbFilter);
}

void TLogGrid::SetShowTime(bool Value) {
    if (Value == FShowTime)
        return;
    FShowTime = Value;
    setUpRows();
}

void TLogGrid::SetShowDate(bool Value) {
    if (Value == FShowDate)
        return;
    FShowDate = Value;
    setUpRows();
}

void TLogGrid::ScrollToBottom() {
    // The scroll range follows the rows only once the view has laid them out.
    executeDelayedItemsLayout();
    scrollToBottom();
}

void TLogGrid::SaveAsRtf(const QString& FullPath) const {
    StringToFile(FullPath, AsRtf(), true, wbAuto);
}

QString TLogGrid::AsRtf() const {
    Assert(FRamLog != nullptr, QStringLiteral("RamLog not assigned!!"));
    TRtfDocument document(font().family());
    // Every level has its entry, in level order, whether or not a line uses it.
    for (int level = lvDebug; level <= lvErrors; ++level)
        document.AddColor(Verbosity2Color(TLogVerbLvl(level)));
    const TLogLines& lines = FRamLog->Lines();
    for (qsizetype i = 0; i < lines.Count(); ++i) {
        const RLogLine& line = lines.Item(i);
        // Throws "Invalid log verbosity!" for a level that is not one of the seven.
        document.AddParagraph(line.Msg, Verbosity2Color(line.Level), line.Bold);
    }
    return document.ToRtf();
}

QString TLogGrid::SelectedText() const {
    std::set<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.insert(row);
    const int message = FModel->MessageColumn();
    QStringList lines;
    for (const int row : rows)
        lines.append(FModel->index(row, message).data().toString());
    return lines.join(u'\n');
}

void TLogGrid::CopySelection() const {
    QGuiApplication::clipboard()->setText(SelectedText());
}

bool TLogGrid::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return TLogRowView::viewportEvent(event);
    ShowLineTip(*static_cast<QHelpEvent*>(event));
    return true;
}

void TLogGrid::keyPressEvent(QKeyEvent* event) {
    // The item view would copy the current cell alone, which may be a time.
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    TLogRowView::keyPressEvent(event);
}

void TLogGrid::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("Copy"), this, &TLogGrid::CopySelection);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(selectionModel()->hasSelection());
    // Not exec(): the grid keeps running while the menu is open.
    menu->popup(event->globalPos());
    event->accept();
}

void TLogGrid::ShowLineTip(const QHelpEvent& Event) {
    const QModelIndex cell = indexAt(Event.pos());
    const QModelIndex message = cell.siblingAtColumn(FModel->MessageColumn());
    QString tip = message.data().toString();
    if (!message.isValid() || ShowsWhole(message, tip)) {
        QToolTip::hideText();
        return;
    }
    // Plain text is wrapped only where it is wider than the screen. A line that looks like markup
    // (a file name may hold "<b>") goes as escaped rich text, so that it shows as written.
    if (Qt::mightBeRichText(tip))
        tip = Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal);
    const QRect row(0, visualRect(cell).top(), viewport()->width(), rowHeight(cell.row()));
    QToolTip::showText(Event.globalPos(), tip, viewport(), row);
}

bool TLogGrid::ShowsWhole(const QModelIndex& MessageCell, const QString& Text) const {
    const int margin = TLogGridDelegate::TextMargin(this);
    const QRect area = visualRect(MessageCell).adjusted(margin, 0, -margin, 0);
    const int right = std::min(area.right(), viewport()->width() - 1);
    return area.left() >= 0 && area.left() + fontMetrics().horizontalAdvance(Text) - 1 <= right;
}

void TLogGrid::resizeEvent(QResizeEvent* event) {
    TLogRowView::resizeEvent(event);
    setUpColumns();
}

void TLogGrid::setUpRows() {
    Assert(FRamLog != nullptr, QStringLiteral("RamLog not assigned!!"));
    const int columns = FModel->columnCount();
    FModel->SetTimeColumns(FShowTime, FShowDate);
    FModel->Refresh(FVerbFilter);
    if (FModel->columnCount() != columns)
        setUpColumns();
}

void TLogGrid::setUpColumns() {
    // The message column takes what the time column leaves (the header stretches the last one).
    if (FModel->columnCount() == 2)
        horizontalHeader()->resizeSection(0, TimeColumnWidth);
}
