#pragma once

#include "MessageBoxPresenter.h"

// Message boxes shown with QMessageBox, parented to the active window.
class QtMessageBoxPresenter final : public MessageBoxPresenter {
public:
    int showMessageBox(const QString& caption, const QString& text, int flags) override;
};
