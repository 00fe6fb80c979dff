#pragma once

#include "MessageBoxPresenter.h"

// Message boxes shown with QMessageBox, parented to the active window.
class QtMessageBoxPresenter final : public MessageBoxPresenter {
public:
    int showMessageBox(const QString& caption, const QString& text, int flags) override;
    void askLater(const QString& caption, const QString& text, int flags,
                  std::function<void(int)> answered) override;
};
