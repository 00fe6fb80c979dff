/*
 * Keeps the installed launcher in a file-scope pointer, and current() prefers it over a lazily
 * built Qt launcher.
 */
#include "ProcessLauncher.h"

#include "QtProcessLauncher.h"

namespace {
ProcessLauncher* installedLauncher = nullptr;
}

ProcessLauncher& ProcessLauncher::current() {
    if (installedLauncher)
        return *installedLauncher;
    static QtProcessLauncher qtLauncher;
    return qtLauncher;
}

// Returning the previous pointer lets a second install call put it back.
ProcessLauncher* ProcessLauncher::install(ProcessLauncher* launcher) {
    ProcessLauncher* previous = installedLauncher;
    installedLauncher = launcher;
    return previous;
}
