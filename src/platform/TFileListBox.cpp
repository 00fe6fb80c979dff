/*
 * Lists a folder's files that match a ';'-separated mask and keeps the focused row and the
 * selected rows apart. Changing the folder or the mask re-reads the folder through Update and
 * ReadFileNames. Clicks and keyboard moves both go through Click, which calls Change once the
 * focus has left the row it last recorded; Change then updates the linked edit and fires OnChange.
 */
#include "TFileListBox.h"

#include "Assert.h"
#include "MatchesMask.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QToolTip>

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
    connect(this, &QAbstractItemView::clicked, this, [this] { Click(); });
}

void TFileListBox::SetDirectory(const QString& Value) {
    FDirectory = Value;
    // An empty folder stays empty, and ReadFileNames then only clears the rows without reading any
    // folder.
    if (!FDirectory.isEmpty() && !FDirectory.endsWith(u'/'))
        FDirectory += u'/';
    Update();
}

void TFileListBox::SetMask(const QString& Value) {
    FMask = Value;
    Update();
}

QStringList TFileListBox::Items() const {
    QStringList names;
    names.reserve(count());
    for (int i = 0; i < count(); ++i)
        names.append(item(i)->text());
    return names;
}

// The flags are always explicit: Qt's defaults depend on the selection mode and even on the
// keyboard modifiers held at the moment.
void TFileListBox::SetItemIndex(int Value) {
    // An out-of-range value becomes an invalid index, so nothing is focused; with ClearAndSelect
    // the selection is emptied too.
    const int row = Value >= 0 && Value < count() ? Value : -1;
    const QItemSelectionModel::SelectionFlags command =
        MultiSelect() ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect;
    selectionModel()->setCurrentIndex(model()->index(row, 0), command);
}

bool TFileListBox::Selected(int Index) const {
    const QListWidgetItem* row = item(Index);
    return row && row->isSelected();
}

void TFileListBox::SetSelected(int Index, bool Value) {
    Assert(Index >= 0 && Index < count(),
           QStringLiteral("List index out of bounds (%1)").arg(Index));
    if (!MultiSelect() && Value) {
        SetItemIndex(Index);
        return;
    }
    selectionModel()->select(model()->index(Index, 0),
                             Value ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

bool TFileListBox::MultiSelect() const {
    return selectionMode() != QAbstractItemView::SingleSelection;
}

void TFileListBox::SetMultiSelect(bool Value) {
    if (Value == MultiSelect())
        return;
    if (Value) {
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        return;
    }
    // Read while the old mode still holds, because clearSelection below drops every selected row,
    // the focused one included.
    const bool keepFocused = Selected(ItemIndex());
    setSelectionMode(QAbstractItemView::SingleSelection);
    clearSelection();
    if (keepFocused)
        SetSelected(ItemIndex(), true);
}

QString TFileListBox::FileName() const {
    const int index = ItemIndex();
    return Selected(index) ? FDirectory + item(index)->text() : QString();
}

void TFileListBox::Update() {
    ReadFileNames();
}

void TFileListBox::ReadFileNames() {
    clear();
    if (FDirectory.isEmpty())
        return;
    // Empty parts are skipped, so "*.txt;;*.log" gives two masks, while an empty Mask gives none
    // and lists no file.
    const QStringList masks = FMask.split(u';', Qt::SkipEmptyParts);
    const QStringList names =
        QDir(FDirectory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        for (const QString& mask : masks) {
            // The first matching mask adds the name and stops, so a file that several masks match
            // still gets one row.
            if (MatchesMask(name, mask.trimmed())) {
                addItem(name);
                break;
            }
        }
    }
}

void TFileListBox::DeleteSelected() {
    QListWidgetItem* focused = currentItem();
    const bool focusedGoes = focused && focused->isSelected();
    // Removing the focused row of a single-selection list selects a neighbour, which must not
    // count as selected here: the rows to go are known before the first one goes.
    const QList<QListWidgetItem*> doomed = selectedItems();
    for (QListWidgetItem* gone : doomed)
        delete takeItem(row(gone));
    clearSelection();
    // The surviving item is looked up again because its row number shifts down as earlier rows are
    // removed.
    const QModelIndex focus = focusedGoes ? QModelIndex() : indexFromItem(focused);
    selectionModel()->setCurrentIndex(focus, QItemSelectionModel::NoUpdate);
}

int TFileListBox::ItemAtPos(const QPoint& Pos) const {
    return indexAt(Pos).row();
}

void TFileListBox::ApplyFilePath(const QString& Path) {
    if (Path.isEmpty())
        return;
    const QFileInfo info(Path);
    if (info.isDir()) {
        SetDirectory(Path);
        return;
    }
    // For "/x/y.txt" the folder is "/x"; when it does not exist, the list is left as it was.
    if (!QFileInfo(info.path()).isDir())
        return;
    SetDirectory(info.path());
    const int row = RowOfName(info.fileName());
    if (row < 0)
        return;
    // In MultiSelect mode SetItemIndex selects nothing, so the old selection is cleared first and
    // the named row is selected on its own.
    clearSelection();
    SetItemIndex(row);
    SetSelected(row, true);
}

void TFileListBox::Click() {
    emit OnClick(this);
    // Clicking the row already recorded fires OnClick only.
    if (ItemIndex() != FLastSel)
        Change();
}

void TFileListBox::Change() {
    FLastSel = ItemIndex();
    if (FFileEdit) {
        const QString path = FileName();
        // FileName is non-empty only when the focused row is selected, so FLastSel is then a valid
        // row.
        FFileEdit->setText(path.isEmpty() ? FMask : item(FLastSel)->text());
        FFileEdit->selectAll();
    }
    emit OnChange(this);
}

// Moving through the rows with the keyboard picks a file just as a click does.
void TFileListBox::keyPressEvent(QKeyEvent* event) {
    const int before = ItemIndex();
    // The focus is compared before and after the base handling, so keys that do not move it do not
    // count as a click.
    QListWidget::keyPressEvent(event);
    if (ItemIndex() != before)
        Click();
}

// Rows pass a tool tip request on to the list, so this one place covers the whole control.
bool TFileListBox::event(QEvent* event) {
    // Accepting the event without the base handling keeps a tool tip from appearing; hideText
    // removes one that is already showing.
    if (event->type() == QEvent::ToolTip && !FShowHint) {
        QToolTip::hideText();
        return true;
    }
    return QListWidget::event(event);
}

int TFileListBox::RowOfName(const QString& Name) const {
    for (int i = 0; i < count(); ++i)
        if (item(i)->text() == Name)
            return i;
    return -1;
}
