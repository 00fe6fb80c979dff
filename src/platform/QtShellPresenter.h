#pragma once

#include "ShellPresenter.h"

// The desktop's handlers through QDesktopServices; items are selected through the freedesktop
// file-manager D-Bus interface where the session offers it.
class QtShellPresenter final : public ShellPresenter {
public:
    bool openUrl(const QUrl& url) override;
    bool showItem(const QString& path) override;
};
