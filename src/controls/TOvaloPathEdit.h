#pragma once

#include "TDirectoryListBox.h"
#include "TFileListBox.h"

#include <QColor>
#include <QGroupBox>
#include <QIcon>
#include <QPointer>
#include <QString>

class QAction;
class QEvent;
class QLineEdit;
class QMouseEvent;
class QPushButton;

// The kind of path a path edit holds; the order is stored with forms.
enum TInputType { itFile, itFolder };

// A captioned box in which the user types or browses for a folder or a file path. The edit's
// background tells whether the path exists; Apply, Explore ("^") and Create buttons sit to its
// right. Folder paths always come out with one trailing separator, so callers may append names.
class TOvaloPathEdit : public QGroupBox {
    Q_OBJECT

public:
    // Background of the edit for a path that exists and for one that does not.
    static QColor ExistingPathColor() { return QColor(204, 255, 204); }
    static QColor MissingPathColor() { return QColor(255, 208, 208); }

    explicit TOvaloPathEdit(const QString& Caption = QString(), QWidget* parent = nullptr);

    // Folder input: the text without blanks and control characters at its ends, with one
    // trailing separator (blanks only read as ""). File input: the text as typed. A leading "~"
    // alone or followed by a separator stands for the user's home folder; "~user" stays as typed.
    // The edit keeps showing the "~".
    QString Path() const;
    // Folder input gets a trailing separator (an empty value stays empty); file input is stored
    // as given. While loading, the value is stored as given.
    void setPath(const QString& Value);

    // The hint an empty edit shows.
    QString placeholderText() const;
    void setPlaceholderText(const QString& Value);

    TInputType InputType() const { return FInputType; }
    void setInputType(TInputType Value);

    // Classic "Description|*.ext|..." syntax; empty means all files.
    QString FileFilter() const { return FFileFilter; }
    void setFileFilter(const QString& Value) { FFileFilter = Value; }
    QString OpenDlgTitle() const { return FOpenDlgTitle; }
    void setOpenDlgTitle(const QString& Value) { FOpenDlgTitle = Value; }

    // Blocks typing only; a path picked with the browse button still replaces the text.
    bool IsReadOnly() const;
    void setIsReadOnly(bool Value);

    bool ShowCreateBtn() const { return FShowCreate; }
    void setShowCreateBtn(bool Value);
    bool ShowOpenSrc() const { return FOpenSrc; }
    void setShowOpenSrc(bool Value);
    // Takes effect at the next path change, when the Apply button's state is worked out anyway.
    bool ShowApplyBtn() const { return FShowApply; }
    void setShowApplyBtn(bool Value) { FShowApply = Value; }

    // Optional links to list boxes owned elsewhere; a destroyed target simply drops out. The
    // directory list box follows the folder with its signals blocked; the file list box is
    // given the folder through ApplyFilePath, or, while the path is not a valid folder, the
    // documents folder (the home folder when there is none).
    TDirectoryListBox* Directory() const { return FDirListBox; }
    void setDirectory(TDirectoryListBox* Value) { FDirListBox = Value; }
    TFileListBox* FileListBox() const { return FFileList; }
    void setFileListBox(TFileListBox* Value) { FFileList = Value; }

    // While a form fills the control from its stored state, paths are taken verbatim and the
    // edit is not coloured; the first text change afterwards colours it.
    bool Loading() const { return FLoading; }
    void setLoading(bool Value) { FLoading = Value; }

    // "" when the text, "~" expanded, passes the syntax and drive checks, else the reason.
    QString PathHasValidChars() const;
    // As PathHasValidChars, and for folder input also that the folder exists.
    QString PathIsValid() const;
    // PathIsValid, with the reason shown in an error box.
    bool PathIsValidMsg() const;

    void UpdateEditColor();
    // Colour, hints and the generic caption ("Folder" or "File") of the input type.
    void UpdateInputType();

signals:
    void OnPathChanged(QObject* Sender);
    void OnCreateFolder(QObject* Sender);
    void OnPressEnter(QObject* Sender);
    // Sent by the Apply button.
    void OnApplyButton(QObject* Sender);

protected:
    void DoPathChanged();
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Browse();
    void CreatePath();
    void PressEnter();
    void ApplyClick();
    void ExploreClick();
    void FitButtonWidths();
    QString ValidityReason(const QString& CharsReason) const;
    // The text as typed, blanks included, with a home folder "~" expanded.
    QString ExpandedText() const;

    QPushButton* btnApply;
    QPushButton* btnCreate;
    QPushButton* btnExplore;
    QLineEdit* edtPath;
    QAction* actBrowse;
    // The browse button shows the open folder while the mouse is over it.
    QIcon FBrowseIcon;
    QIcon FBrowseHotIcon;
    QPointer<TDirectoryListBox> FDirListBox;
    QPointer<TFileListBox> FFileList;
    TInputType FInputType = itFolder;
    QString FFileFilter;
    QString FOpenDlgTitle;
    bool FOpenSrc = true;
    bool FShowApply = false;
    bool FShowCreate = true;
    bool FLoading = false;
};
