#pragma once

#include "ShellPresenter.h"

// The desktop's handlers through QDesktopServices; items are selected through the freedesktop
// file-manager D-Bus interface where the session offers it. On Linux a local file or folder is
// handed to xdg-open, whose exit status is watched: it can start and then find no program for the
// item, which an error box then says.
class QtShellPresenter final : public ShellPresenter {
public:
    bool openUrl(const QUrl& url) override;
    bool showItem(const QString& path) override;
};
