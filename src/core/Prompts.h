#pragma once

#include "DialogPresenter.h"

#include <QString>

// The user's file and folder prompts. Each shows one modal dialog through the dialog presenter
// and changes its path argument only when the user confirms; the result says whether they did.

// The folder dialog starts at Folder and proposes it; Options come from the caller, who includes
// fdoPickFolders. A confirmed folder comes back with a trailing delimiter. An empty Title keeps
// the dialog's own title.
bool PromptForFolder(QString& Folder, const QString& Title, DialogPresenter::FolderOptions Options);
// An open or save dialog proposing FileName. An empty Filter means "All files (*.*)|*.*", an
// empty InitialDir the documents folder.
bool PromptForFile(QString& FileName, bool SaveDialog, const QString& Filter,
                   const QString& DefaultExt, const QString& Title, const QString& InitialDir);
// Where a prompt for FileName starts: the name itself when it is an existing folder, else its
// folder (empty for an empty or invalid name).
QString PromptStartFolder(const QString& FileName);
// An open dialog that starts in FileName when it is an existing folder, else in its folder.
bool PromptToOpenFile(QString& FileName, const QString& Filter, const QString& Title);
