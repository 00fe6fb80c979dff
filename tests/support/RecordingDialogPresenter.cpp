/*
 * Installs itself as the dialog presenter when built and puts the previous one back when
 * destroyed. Each file or folder request becomes one Request in FRequests, and the preset answer
 * is returned: a path, or nullopt for a cancelled dialog.
 */
#include "RecordingDialogPresenter.h"

#include <utility>

// FAnswer is declared before FPrevious, so the answer is already set when install makes this
// presenter current.
RecordingDialogPresenter::RecordingDialogPresenter(std::optional<QString> answer)
    : FAnswer(std::move(answer)), FPrevious(DialogPresenter::install(this)) {}

RecordingDialogPresenter::~RecordingDialogPresenter() {
    DialogPresenter::install(FPrevious);
}

std::optional<QString> RecordingDialogPresenter::promptForFile(const FileRequest& request) {
    Request recorded;
    recorded.kind = request.saveDialog ? Kind::Save : Kind::Open;
    recorded.title = request.title;
    recorded.filter = request.filter;
    recorded.defaultExt = request.defaultExt;
    recorded.fileOptions = request.options;
    recorded.initialFolder = request.initialDir;
    recorded.fileName = request.fileName;
    FRequests.append(recorded);
    return FAnswer;
}

std::optional<QString> RecordingDialogPresenter::promptForFolder(const FolderRequest& request) {
    Request recorded;
    // A folder request fills folderOptions only, leaving filter, defaultExt and fileOptions at
    // their defaults.
    recorded.kind = Kind::Folder;
    recorded.title = request.title;
    recorded.folderOptions = request.options;
    recorded.initialFolder = request.defaultFolder;
    recorded.fileName = request.fileName;
    FRequests.append(recorded);
    return FAnswer;
}
