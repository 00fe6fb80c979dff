/*
 * Fills DialogPresenter requests from the caller's arguments and hands each one to the current
 * presenter, which returns an optional path. An empty optional means the user cancelled, and the
 * caller's variable is left untouched. PromptToOpenFile passes PromptStartFolder into
 * PromptForFile so that the open dialog starts near the proposed name.
 */
#include "Prompts.h"

#include "Folders.h"
#include "PathText.h"

bool PromptForFolder(QString& Folder, const QString& Title,
                     DialogPresenter::FolderOptions Options) {
    DialogPresenter::FolderRequest request;
    request.title = Title;
    request.options = Options;
    request.defaultFolder = Folder;
    request.fileName = Folder;
    const std::optional<QString> chosen = DialogPresenter::current().promptForFolder(request);
    if (!chosen)
        return false;
    Folder = WithTrailingDelimiter(*chosen);
    return true;
}

bool PromptForFile(QString& FileName, bool SaveDialog, const QString& Filter,
                   const QString& DefaultExt, const QString& Title, const QString& InitialDir) {
    DialogPresenter::FileRequest request;
    request.saveDialog = SaveDialog;
    request.options = DialogPresenter::ofEnableSizing | DialogPresenter::ofForceShowHidden;
    // Save dialogs ask before overwriting an existing file; open dialogs accept only a file that
    // exists.
    request.options |=
        SaveDialog ? DialogPresenter::ofOverwritePrompt : DialogPresenter::ofFileMustExist;
    request.title = Title;
    request.defaultExt = DefaultExt;
    request.filter = Filter.isEmpty() ? QStringLiteral("All files (*.*)|*.*") : Filter;
    request.initialDir = InitialDir.isEmpty() ? DocumentsFolder() : InitialDir;
    request.fileName = FileName;
    const std::optional<QString> chosen = DialogPresenter::current().promptForFile(request);
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}

QString PromptStartFolder(const QString& FileName) {
    // For "/home/u/notes.txt", which is not a folder, the start is "/home/u/". ExtractFolder is
    // asked for an empty text on error, so an invalid name never throws here.
    return FolderExists(FileName) ? FileName : ExtractFolder(FileName, true);
}

bool PromptToOpenFile(QString& FileName, const QString& Filter, const QString& Title) {
    // An empty name gives an empty start folder, hence the documents folder.
    return PromptForFile(FileName, false, Filter, QString(), Title, PromptStartFolder(FileName));
}
