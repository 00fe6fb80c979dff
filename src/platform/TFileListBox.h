#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

// The names of the files of one folder that match a mask, one per row. The settings store writes
// the selected file but leaves restoring it to the file list boxes that build on this one.
//
// ItemIndex is the focused row; a row is selected on its own. With one selection at a time (the
// default) the focused row is the selected one, while with MultiSelect moving the focus leaves the
// selection alone. Descendants refine what a user's click does through Click and Change.
class TFileListBox : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(QString Directory READ Directory WRITE SetDirectory)
    Q_PROPERTY(QString Mask READ Mask WRITE SetMask)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)

public:
    explicit TFileListBox(QWidget* parent = nullptr);

    // The folder listed, with a trailing delimiter; setting it re-reads the list.
    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString& Value);
    // File masks separated by ';' (see MatchesMask); setting it re-reads the list.
    QString Mask() const { return FMask; }
    void SetMask(const QString& Value);

    // The rows' file names, without folder.
    QStringList Items() const;

    // The focused row, -1 for none. Setting it also selects that row unless MultiSelect is on;
    // -1 then clears the selection too.
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int Value);

    bool Selected(int Index) const;
    // Without MultiSelect selecting a row makes it the focused one, the only one selected.
    void SetSelected(int Index, bool Value);

    bool MultiSelect() const;
    // Leaving multi-selection keeps at most the focused row selected.
    void SetMultiSelect(bool Value);

    // Whether the list's tool tip shows when the mouse rests on it.
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value) { FShowHint = Value; }

    // An edit that shows the selected file's name (or the mask while none is selected) after
    // every Change. Not owned; a destroyed edit simply drops out.
    QLineEdit* FileEdit() const { return FFileEdit; }
    void SetFileEdit(QLineEdit* Value) { FFileEdit = Value; }

    // The full path of the focused file when it is selected, else empty.
    QString FileName() const;

    // Reads the folder again.
    void Update();
    // Refills the rows from the folder: its files that match the mask, in name order. Nothing is
    // selected or focused afterwards.
    virtual void ReadFileNames();

    // Removes the selected rows from the list; the files themselves stay. Nothing is selected
    // afterwards; the focus stays on its row when that row remains.
    void DeleteSelected();

    // The row at a point of the viewport, -1 when no row is there.
    int ItemAtPos(const QPoint& Pos) const;

    // Lists an existing folder; for any other path lists its folder (when that exists) and
    // selects the named file there. The path edit it may be linked to calls it; it is also
    // invokable by name, for code that holds the list only as a QObject.
    Q_INVOKABLE void ApplyFilePath(const QString& Path);

signals:
    void OnClick(TFileListBox* Sender);
    void OnChange(TFileListBox* Sender);

protected:
    // What a user's click (or moving through the rows with the keyboard) does: OnClick, then
    // Change when the focus left the row recorded at the last change.
    virtual void Click();
    // Records the focused row as the last selection, updates the linked edit, fires OnChange.
    virtual void Change();

    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

    // The first row whose text is exactly Name, -1 when none is.
    int RowOfName(const QString& Name) const;

    // The row focused when Change last ran, -1 before that.
    int FLastSel = -1;

private:
    QString FDirectory;
    QString FMask = QStringLiteral("*");
    bool FShowHint = true;
    QPointer<QLineEdit> FFileEdit;
};
