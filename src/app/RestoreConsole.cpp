#include "RestoreConsole.h"

#include <cstdio>

RestoreConsole::RestoreConsole(bool evenIfIncomplete)
    : FConsole(QString(), QString(), 0), FErr(stderr), FEvenIfIncomplete(evenIfIncomplete) {}

void RestoreConsole::reportWarning(const QString& text) {
    // Warnings come before the copy or after it, never while a progress line stands.
    FErr << "Warning: " << text << Qt::endl;
}

bool RestoreConsole::restoreAllTheSame(const QString& why) {
    if (FEvenIfIncomplete)
        return true;
    FConsole.showError(why + QStringLiteral("\nGive --even-if-incomplete to restore it all the "
                                            "same."));
    return false;
}
