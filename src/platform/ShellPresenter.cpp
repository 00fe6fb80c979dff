/*
 * Keeps the installed presenter in a file-scope pointer, and current() prefers it over a lazily
 * built desktop presenter.
 */
#include "ShellPresenter.h"

#include "QtShellPresenter.h"

namespace {
ShellPresenter* installedPresenter = nullptr;
}

ShellPresenter& ShellPresenter::current() {
    if (installedPresenter)
        return *installedPresenter;
    static QtShellPresenter qtPresenter;
    return qtPresenter;
}

ShellPresenter* ShellPresenter::install(ShellPresenter* presenter) {
    ShellPresenter* previous = installedPresenter;
    installedPresenter = presenter;
    return previous;
}
