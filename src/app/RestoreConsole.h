#pragma once

#include "ConsoleBackupView.h"
#include "RestoreView.h"

#include <QTextStream>

// pelliwick-backup --restore: the restore command's view for the command line. Status texts and
// notes go to standard output, warnings ("Warning: ..."), errors and items not copied to standard
// error, and progress shows as the backup's does (one line rewritten in place on a terminal).
class RestoreConsole final : public RestoreView {
public:
    // EvenIfIncomplete: restore a backup whose record says it is incomplete or damaged, or that
    // has no record.
    explicit RestoreConsole(bool evenIfIncomplete = false);

    void setCaption(const QString& caption) override { FConsole.setCaption(caption); }
    void reportInfo(const QString& text) override { FConsole.reportInfo(text); }
    void reportWarning(const QString& text) override;
    void reportNotCopied(const QString& path, const QString& reason) override {
        FConsole.reportNotCopied(path, reason);
    }
    void reportNotKept(const QString& path, const QString& what) override {
        FConsole.reportNotKept(path, what);
    }
    bool restoreAllTheSame(const QString& why) override;
    void showError(const QString& text) override { FConsole.showError(text); }
    void showProgress(const TreeCopyResult& soFar, qint64 elapsedMs) override {
        FConsole.showProgress(soFar, elapsedMs);
    }

private:
    ConsoleBackupView FConsole;
    QTextStream FErr;
    const bool FEvenIfIncomplete;
};
