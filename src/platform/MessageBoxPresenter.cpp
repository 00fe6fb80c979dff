/*
 * Holds the installed presenter in a file-scope pointer, and current() falls back to a
 * function-local Qt presenter.
 */
#include "MessageBoxPresenter.h"

#include "QtMessageBoxPresenter.h"

namespace {
MessageBoxPresenter* installedPresenter = nullptr;
}

MessageBoxPresenter& MessageBoxPresenter::current() {
    if (installedPresenter)
        return *installedPresenter;
    // Built on the first call that finds nothing installed.
    static QtMessageBoxPresenter qtPresenter;
    return qtPresenter;
}

MessageBoxPresenter* MessageBoxPresenter::install(MessageBoxPresenter* presenter) {
    MessageBoxPresenter* previous = installedPresenter;
    installedPresenter = presenter;
    return previous;
}
