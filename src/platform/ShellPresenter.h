#pragma once

#include <QString>
#include <QUrl>

// Hands links, files and folders to the desktop. The program uses the desktop's handlers and
// file manager; tests install a recorder so that nothing is ever launched.
class ShellPresenter {
public:
    ShellPresenter() = default;
    ShellPresenter(const ShellPresenter&) = delete;
    ShellPresenter& operator=(const ShellPresenter&) = delete;
    virtual ~ShellPresenter() = default;

    // Opens a link, file or folder with the application the desktop associates with it.
    virtual bool openUrl(const QUrl& url) = 0;
    // Shows the folder holding an existing item in the file manager, with the item selected.
    virtual bool showItem(const QString& path) = 0;

    // The presenter in force: the one last installed, else the desktop's.
    static ShellPresenter& current();
    // Installs a presenter (not owned) and returns the one it replaces; nullptr restores the
    // desktop's.
    static ShellPresenter* install(ShellPresenter* presenter);
};
