#pragma once

#include "BackupProgress.h"
#include "BackupView.h"
#include "ProgressLimiter.h"

#include <QTextStream>

// The backup command's view for the command line: folders and number come from the arguments,
// taken as given (no blanks trimmed), status texts and notes go to standard output, errors, files
// not copied and metadata not kept to standard error.
class ConsoleBackupView final : public BackupView {
public:
    // EvenIfRunning: back up a profile that a running Thunderbird holds.
    ConsoleBackupView(const QString& inputFolder, const QString& backupRoot, int number,
                      bool evenIfRunning = false);

    QString inputFolder() const override { return FInputFolder; }
    QString backupRoot() const override { return FBackupRoot; }
    int backupNumber() const override { return FNumber; }
    bool fullCopy() const override { return FFullCopy; }
    void setFullCopy(bool Full) { FFullCopy = Full; }
    void setBackupNumber(int number) override { FNumber = number; }
    void setCaption(const QString& caption) override;
    void showReminder() override {}
    void reportNotCopied(const QString& path, const QString& reason) override;
    void reportNotKept(const QString& path, const QString& what) override;
    void reportInfo(const QString& text) override;
    // "<application> - Error: " and the text, on standard error.
    void showError(const QString& text) override;
    bool backUpWhileThunderbirdRuns() override;
    // "Warning: " and Why on standard error; the backup goes on.
    bool backUpNonProfile(const QString& why) override;
    // On a terminal one line, rewritten in place at most every 100 ms; otherwise a plain line
    // at most every PlainProgressMs, so that a log is not flooded.
    void showProgress(const TreeCopyResult& soFar, qint64 elapsedMs) override;

    // What went wrong, in one line for a notification: the last error shown, else the last
    // status text ("Failed to copy 2 files!").
    QString problem() const { return FLastError.isEmpty() ? FLastCaption : FLastError; }

    static constexpr qint64 PlainProgressMs = 10000;

private:
    QString FInputFolder;
    QString FBackupRoot;
    int FNumber;
    bool FEvenIfRunning;
    bool FFullCopy = false;
    // Ends a progress line on the terminal before other output.
    void endProgressLine();

    QTextStream FOut;
    QTextStream FErr;
    const bool FTerminal;
    ProgressLimiter FLimiter;
    bool FProgressShown = false;
    QString FLastCaption;
    QString FLastError;
};
