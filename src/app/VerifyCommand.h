#pragma once

#include "BackupVerifier.h"
#include "ConsoleBackupView.h"

#include <QElapsedTimer>
#include <QString>

#include <atomic>

// pelliwick-backup --verify: checks one backup against its manifest and says what it found the
// way the console backup says how a backup goes. Each problem ("Changed: ", "Missing: ",
// "Unreadable: ", "Extra: " and the file's path) and then the summary go to standard output, why
// a backup cannot be checked to standard error; progress shows as the backup's does.
class VerifyCommand {
public:
    // Root as given on the command line.
    VerifyCommand(const QString& root, int number, BackupVerifier::Subset subset = {});

    BackupVerifier::Outcome run();

    // Async-signal-safe: the check stops between two blocks and ends as cancelled.
    void requestCancel() noexcept { FCancel.store(true); }

private:
    void reportProblem(const BackupVerifier::Problem& problem);
    void showProgress(const TreeCopyResult& soFar);

    BackupVerifier FVerifier;
    BackupVerifier::Subset FSubset;
    ConsoleBackupView FConsole;
    std::atomic<bool> FCancel{false};
    QElapsedTimer FClock;
};
