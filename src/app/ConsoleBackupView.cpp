/*
 * Implements the backup view for the command line. Status texts and notes go to standard output;
 * errors, files not copied and metadata not kept go to standard error. Progress is either one
 * terminal line rewritten in place or an occasional plain line, chosen by whether standard output
 * is a terminal. Every other kind of output first clears a progress line left on the terminal, so
 * that a message never lands behind half-drawn progress text. The last status text and the last
 * error are kept for problem().
 */
#include "ConsoleBackupView.h"

#include "PathText.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

// isatty returning 1 means standard output is a terminal: progress then uses a 100 ms limiter and
// rewrites one line; a pipe or file gets PlainProgressMs and whole lines.
ConsoleBackupView::ConsoleBackupView(const QString& inputFolder, const QString& backupRoot,
                                     int number, bool evenIfRunning)
    : FInputFolder(WithTrailingDelimiter(inputFolder)),
      FBackupRoot(WithTrailingDelimiter(backupRoot)), FNumber(number),
      FEvenIfRunning(evenIfRunning), FOut(stdout), FErr(stderr),
      FTerminal(isatty(STDOUT_FILENO) == 1), FLimiter(FTerminal ? 100 : PlainProgressMs) {
    // The first plain line waits a full interval: a short backup prints none.
    if (!FTerminal)
        FLimiter.due();
}

void ConsoleBackupView::setCaption(const QString& caption) {
    endProgressLine();
    endProgressLine();
    // Kept so that problem() has something to report when no error was shown.
    FLastCaption = caption;
    FOut << caption << Qt::endl;
}

void ConsoleBackupView::reportNotCopied(const QString& path, const QString& reason) {
    endProgressLine();
    endProgressLine();
    FErr << "Not copied: " << path << " (" << reason << ")" << Qt::endl;
}

void ConsoleBackupView::reportNotKept(const QString& path, const QString& what) {
    endProgressLine();
    endProgressLine();
    FErr << "Copied without all its metadata: " << path << " (" << what << ")" << Qt::endl;
}

void ConsoleBackupView::reportInfo(const QString& text) {
    endProgressLine();
    endProgressLine();
    FOut << text << Qt::endl;
}

void ConsoleBackupView::showError(const QString& text) {
    endProgressLine();
    endProgressLine();
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Stored after the CRLF-to-LF change, so problem() returns the same text that was printed.
    FLastError = body;
    FErr << QCoreApplication::applicationName() << " - Error: " << body << Qt::endl;
}

void ConsoleBackupView::showProgress(const TreeCopyResult& soFar, qint64 elapsedMs) {
    // A call that comes before the limiter's interval has passed prints nothing and leaves
    // FProgressShown as it was.
    if (!FLimiter.due())
        return;
    const QString text = QStringLiteral("%1% - ").arg(BackupProgressPercent(soFar)) +
                         BackupProgressText(soFar, elapsedMs);
    // Plain lines end with a newline, so FProgressShown stays false and endProgressLine has
    // nothing to clear.
    if (!FTerminal) {
        FOut << text << Qt::endl;
        return;
    }
    // Back to the line's start and clear it: the new text may be shorter.
    FOut << "\r\033[K" << text << Qt::flush;
    FProgressShown = true;
}

void ConsoleBackupView::endProgressLine() {
    if (!FProgressShown)
        return;
    // A carriage return and the ANSI erase-to-end-of-line leave the cursor at the start of a blank
    // line; clearing the flag makes further calls print nothing.
    FOut << "\r\033[K" << Qt::flush;
    FProgressShown = false;
}

bool ConsoleBackupView::backUpWhileThunderbirdRuns() {
    if (FEvenIfRunning)
        return true;
    // Without --even-if-running the answer is false, with the reason on standard error.
    showError(QStringLiteral("Thunderbird is using this profile, and mail that changes during the "
                             "copy can be saved half-written. Close Thunderbird and run the "
                             "backup again, or give --even-if-running."));
    return false;
}

bool ConsoleBackupView::backUpNonProfile(const QString& why) {
    endProgressLine();
    FErr << "Warning: " << why << Qt::endl;
    // Always true: the warning is printed and the backup is never stopped here.
    return true;
}
