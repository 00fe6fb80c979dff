#pragma once

#include "MessageBoxPresenter.h"

// Message boxes written to standard error, for programs without a window.
class ConsoleMessageBoxPresenter final : public MessageBoxPresenter {
public:
    int showMessageBox(const QString& caption, const QString& text, int flags) override;
};
