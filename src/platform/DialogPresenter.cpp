/*
 * Keeps the installed dialog presenter; without one, current() answers with a QtDialogPresenter
 * made on first use and kept for the program's life.
 */
#include "DialogPresenter.h"

#include "QtDialogPresenter.h"

namespace {
DialogPresenter* installedPresenter = nullptr;
}

DialogPresenter& DialogPresenter::current() {
    if (installedPresenter)
        return *installedPresenter;
    static QtDialogPresenter qtPresenter;
    return qtPresenter;
}

DialogPresenter* DialogPresenter::install(DialogPresenter* presenter) {
    DialogPresenter* previous = installedPresenter;
    installedPresenter = presenter;
    return previous;
}
