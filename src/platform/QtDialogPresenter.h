#pragma once

#include "DialogPresenter.h"

#include <QStringList>

// File and folder dialogs shown with QFileDialog, parented to the active window.
class QtDialogPresenter final : public DialogPresenter {
public:
    std::optional<QString> promptForFile(const FileRequest& request) override;
    std::optional<QString> promptForFolder(const FolderRequest& request) override;

    // The classic filter ("All files (*.*)|*.*|Text (*.txt;*.log)|*.txt;*.log") as Qt name
    // filters ("All files (*)", "Text (*.txt *.log)").
    static QStringList nameFiltersOf(const QString& filter);
};
