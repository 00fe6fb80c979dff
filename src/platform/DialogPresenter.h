#pragma once

#include <QFlags>
#include <QString>

#include <optional>

// Shows the modal file and folder dialogs. The program uses Qt's file dialog; tests install a
// recorder so that no dialog ever blocks. Filters keep the classic "Description|*.ext|..." form
// here; only the Qt presenter turns them into Qt's own syntax.
class DialogPresenter {
public:
    // Options of the open and save dialogs, named as the classic dialog names them.
    enum FileOption : unsigned {
        ofEnableSizing = 0x1,
        ofForceShowHidden = 0x2,
        ofOverwritePrompt = 0x4,
        ofFileMustExist = 0x8,
    };
    Q_DECLARE_FLAGS(FileOptions, FileOption)

    // Options of the modern file dialog used to pick folders; callers pass fdoPickFolders.
    enum FolderOption : unsigned {
        fdoOverWritePrompt = 0x1,
        fdoNoChangeDir = 0x2,
        fdoPickFolders = 0x4,
        fdoForceFileSystem = 0x8,
        fdoPathMustExist = 0x10,
        fdoFileMustExist = 0x20,
        fdoNoDereferenceLinks = 0x40,
        fdoDontAddToRecent = 0x80,
        fdoForceShowHidden = 0x100,
        fdoDefaultNoMiniMode = 0x200,
    };
    Q_DECLARE_FLAGS(FolderOptions, FolderOption)

    struct FileRequest {
        bool saveDialog = false;
        QString title;
        // Classic syntax: description and pattern list alternate, separated by '|'.
        QString filter;
        QString defaultExt;
        FileOptions options;
        QString initialDir;
        QString fileName;
    };

    struct FolderRequest {
        // An empty title leaves the dialog's own title.
        QString title;
        FolderOptions options;
        QString defaultFolder;
        QString fileName;
    };

    DialogPresenter() = default;
    DialogPresenter(const DialogPresenter&) = delete;
    DialogPresenter& operator=(const DialogPresenter&) = delete;
    virtual ~DialogPresenter() = default;

    // Each shows one modal dialog and returns the chosen path, or nothing when cancelled.
    virtual std::optional<QString> promptForFile(const FileRequest& request) = 0;
    virtual std::optional<QString> promptForFolder(const FolderRequest& request) = 0;

    // The presenter in force: the one last installed, else Qt's file dialog.
    static DialogPresenter& current();
    // Installs a presenter (not owned) and returns the one it replaces; nullptr restores Qt's.
    static DialogPresenter* install(DialogPresenter* presenter);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DialogPresenter::FileOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(DialogPresenter::FolderOptions)
