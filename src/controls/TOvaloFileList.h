#pragma once

#include "TFileListBox.h"

#include <QString>

// A file list box that selects by position or by name, moves the selection, deletes the selected
// file to the trash with the Delete key, shows the name under the mouse as its hint and keeps the
// same file selected when the folder is read again.
class TOvaloFileList : public TFileListBox {
    Q_OBJECT
    Q_PROPERTY(bool DelDeletesFile READ DelDeletesFile WRITE SetDelDeletesFile)
    Q_PROPERTY(bool DelShowConfirm READ DelShowConfirm WRITE SetDelShowConfirm)
    Q_PROPERTY(bool HintItemAuto READ HintItemAuto WRITE SetHintItemAuto)

public:
    explicit TOvaloFileList(QWidget* parent = nullptr);

    bool DelDeletesFile() const { return FDeleteFile; }
    void SetDelDeletesFile(bool Value) { FDeleteFile = Value; }
    bool DelShowConfirm() const { return FDelConfirm; }
    void SetDelShowConfirm(bool Value) { FDelConfirm = Value; }
    bool HintItemAuto() const { return FHintItemAu; }
    void SetHintItemAuto(bool Value) { FHintItemAu = Value; }

    // Selects only that row and focuses it, then fires OnChange. Neither OnChangeEx nor the record
    // of the last selection is touched, so the next click still compares with the last click.
    void SelectItem(int ItemPos);
    // Selects the listed file of that name; a full path may be given, only its name counts. The
    // exact name wins, else the first name that differs only in the case of ASCII letters. An
    // unlisted name, or the name of the focused file, changes nothing.
    void SelectItem(const QString& ItemName);
    void SelectFirstItem();
    // SelectItem, then what a user's click on it does.
    void SelectItemClick(int ItemPos);
    // What a user's click on the focused row does; nothing without one.
    void SimulateClickCurItem();
    // As SimulateClickCurItem, selecting the first row first when none is selected.
    void SimulateClickCurItemForce();

    // The focused row's file name without folder, selected or not; empty without focus.
    QString SelectedItem() const;
    void InvertSelection();
    void DeselectAll();
    int SelectionCount() const;

    // Select the row above or below the focused one and report both positions in OnChangeEx.
    // False, with nothing fired, at the first or the last row. Moving down from no focus goes to
    // the first row.
    bool MoveSelectionUp();
    bool MoveSelectionDwn();

    // Sends the selected file to the trash (asking first with DelShowConfirm) and drops its row;
    // the row goes even when the file stays, which a warning then reports. A missing file is
    // reported and nothing changes. The row at the same position is selected afterwards.
    void DeleteCurrentFile();
    // Drops the selected rows (never the files) and selects the row at the focused position.
    void DeleteSelectedAndFocus();

    // Keeps the same file selected when it is still listed.
    void ReadFileNames() override;

signals:
    // CurrentItem is the newly focused row, PreviousItem the one before. PreviousItem refers to
    // the list's own record during a click, so connect directly (not queued).
    void OnChangeEx(TOvaloFileList* Sender, int& CurrentItem, int& PreviousItem);
    void OnBeforeDelete(TOvaloFileList* Sender);
    void OnAfterDelete(TOvaloFileList* Sender);

protected:
    // Fires OnChangeEx when the focus left the recorded row, then records it.
    void Change() override;

    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool MoveSelectionTo(int ItemPos);
    void FocusAfterDeletion(int ItemPos);
    int FindItem(const QString& Name) const;
    void FollowHint(int Row);

    bool FDeleteFile = true;
    bool FDelConfirm = true;
    bool FHintItemAu = true;
};
