#pragma once

#include "DialogPresenter.h"

#include <QList>
#include <QString>

#include <optional>

// Records every file and folder dialog instead of showing it, and answers with a preset result:
// the chosen path, or nothing for a cancelled dialog. Installed for its lifetime; the previous
// presenter comes back when it is destroyed.
class RecordingDialogPresenter final : public DialogPresenter {
public:
    enum class Kind { Open, Save, Folder };

    struct Request {
        Kind kind = Kind::Open;
        QString title;
        QString filter;
        QString defaultExt;
        FileOptions fileOptions;
        FolderOptions folderOptions;
        QString initialFolder;
        QString fileName;
    };

    explicit RecordingDialogPresenter(std::optional<QString> answer = std::nullopt);
    ~RecordingDialogPresenter() override;

    std::optional<QString> promptForFile(const FileRequest& request) override;
    std::optional<QString> promptForFolder(const FolderRequest& request) override;

    const QList<Request>& requests() const { return FRequests; }
    void setAnswer(std::optional<QString> answer) { FAnswer = std::move(answer); }
    void clear() { FRequests.clear(); }

private:
    QList<Request> FRequests;
    std::optional<QString> FAnswer;
    DialogPresenter* FPrevious;
};
