#include "TOvaloFileList.h"

#include "Assert.h"
#include "MessageBoxes.h"
#include "PathChecks.h"
#include "ShellActions.h"
#include "TextUtils.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>

namespace {

// Names match as the library compares texts elsewhere: ASCII letters without regard to case,
// every other character as it is.
bool SameText(const QString& A, const QString& B) {
    return A.size() == B.size() && AsciiUpper(A) == AsciiUpper(B);
}

QString FileNamePart(const QString& Path) {
#ifdef Q_OS_WIN
    const qsizetype cut =
        std::max({Path.lastIndexOf(u'\\'), Path.lastIndexOf(u'/'), Path.lastIndexOf(u':')});
#else
    // A backslash or a colon is an ordinary character of a file name here.
    const qsizetype cut = Path.lastIndexOf(u'/');
#endif
    return Path.mid(cut + 1);
}

} // namespace

TOvaloFileList::TOvaloFileList(QWidget* parent) : TFileListBox(parent) {
    setToolTip(QStringLiteral("Press the \"Delete\" key to delete the selected file from disk."));
    // The hint follows the mouse even while no button is held.
    viewport()->setMouseTracking(true);
}

void TOvaloFileList::SelectItem(int ItemPos) {
    Assert(ItemPos >= 0, QStringLiteral("Assertion failure"));
    Assert(ItemPos < count(), QStringLiteral("TOvaloFileList.SelectItem ItemPos< Count"));
    DeselectAll();
    SetSelected(ItemPos, true);
    SetItemIndex(ItemPos);
    emit OnChange(this);
}

void TOvaloFileList::SelectItem(const QString& ItemName) {
    if (count() == 0)
        return;
    const int row = FindItem(FileNamePart(ItemName));
    if (row >= 0 && row != ItemIndex())
        SelectItem(row);
}

void TOvaloFileList::SelectFirstItem() {
    if (count() > 0)
        SelectItem(0);
}

void TOvaloFileList::SelectItemClick(int ItemPos) {
    if (count() == 0)
        return;
    SelectItem(ItemPos);
    Click();
}

void TOvaloFileList::SimulateClickCurItem() {
    if (ItemIndex() >= 0)
        Click();
}

void TOvaloFileList::SimulateClickCurItemForce() {
    if (count() == 0)
        return;
    if (SelectionCount() == 0)
        SelectFirstItem();
    Click();
}

QString TOvaloFileList::SelectedItem() const {
    const int index = ItemIndex();
    return index < 0 ? QString() : item(index)->text();
}

void TOvaloFileList::InvertSelection() {
    for (int i = 0; i < count(); ++i)
        SetSelected(i, !Selected(i));
}

void TOvaloFileList::DeselectAll() {
    clearSelection();
}

int TOvaloFileList::SelectionCount() const {
    return int(selectedItems().size());
}

bool TOvaloFileList::MoveSelectionUp() {
    if (count() == 0 || ItemIndex() < 1)
        return false;
    return MoveSelectionTo(ItemIndex() - 1);
}

bool TOvaloFileList::MoveSelectionDwn() {
    if (count() == 0 || ItemIndex() >= count() - 1)
        return false;
    return MoveSelectionTo(ItemIndex() + 1);
}

bool TOvaloFileList::MoveSelectionTo(int ItemPos) {
    int previous = ItemIndex();
    SelectItem(ItemPos);
    int current = ItemIndex();
    emit OnChangeEx(this, current, previous);
    return true;
}

void TOvaloFileList::DeleteCurrentFile() {
    if (count() == 0)
        return;
    const QString path = FileName();
    if (!FileExistMsg(path))
        return;
    const int index = ItemIndex();
    emit OnBeforeDelete(this);
    if (!ShellDeleteItem(path, true, FDelConfirm, false))
        MsgWarning(QStringLiteral("File not deleted.\r\n") + path);
    // The row goes either way: the user asked for it to go, and the warning told what stayed.
    DeleteSelected();
    FocusAfterDeletion(index);
    emit OnAfterDelete(this);
}

void TOvaloFileList::DeleteSelectedAndFocus() {
    if (count() == 0)
        return;
    const int index = ItemIndex();
    DeleteSelected();
    FocusAfterDeletion(index);
}

// Without a focused row before the deletion there is no position to return to.
void TOvaloFileList::FocusAfterDeletion(int ItemPos) {
    const int row = std::min(ItemPos, count() - 1);
    if (row >= 0)
        SelectItem(row);
}

void TOvaloFileList::ReadFileNames() {
    const QString name = SelectedItem();
    TFileListBox::ReadFileNames();
    SelectItem(name);
}

void TOvaloFileList::Change() {
    int current = ItemIndex();
    if (count() > 0 && ItemIndex() != FLastSel)
        emit OnChangeEx(this, current, FLastSel);
    TFileListBox::Change();
}

// A held key repeats its release too; one press deletes one file.
void TOvaloFileList::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && !event->isAutoRepeat() && FDeleteFile)
        DeleteCurrentFile();
    TFileListBox::keyReleaseEvent(event);
}

void TOvaloFileList::mouseMoveEvent(QMouseEvent* event) {
    TFileListBox::mouseMoveEvent(event);
    if (FHintItemAu && ShowHint() && count() > 0)
        FollowHint(ItemAtPos(event->position().toPoint()));
}

// Hiding the shown tip lets the new text appear once the mouse rests again.
void TOvaloFileList::FollowHint(int Row) {
    if (Row < 0) {
        if (!toolTip().isEmpty())
            QToolTip::hideText();
        return;
    }
    const QString name = item(Row)->text();
    if (toolTip() == name)
        return;
    setToolTip(name);
    QToolTip::hideText();
}

// On a file system that tells case apart two names may differ only in case; the exact one is
// the file meant.
int TOvaloFileList::FindItem(const QString& Name) const {
    const int exact = RowOfName(Name);
    if (exact >= 0)
        return exact;
    for (int i = 0; i < count(); ++i)
        if (SameText(item(i)->text(), Name))
            return i;
    return -1;
}
