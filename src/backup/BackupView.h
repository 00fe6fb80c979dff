#pragma once

#include "StagedBackup.h"
#include "TreeCopyOptions.h"
#include "TreeCopyResult.h"
#include "TreeSize.h"

#include <QString>
#include <QtGlobal>

#include <atomic>

// What the backup command reads from and shows on its window: the two folders, the backup
// number, the caption used as the status line, and the reminder to close Thunderbird.
class BackupView {
public:
    BackupView() = default;
    BackupView(const BackupView&) = delete;
    BackupView& operator=(const BackupView&) = delete;
    virtual ~BackupView() = default;

    // Folder paths as the path edits give them: trimmed, with a trailing delimiter, or empty.
    virtual QString inputFolder() const = 0;
    virtual QString backupRoot() const = 0;
    virtual int backupNumber() const = 0;
    // An independent copy that shares no file with earlier backups.
    virtual bool fullCopy() const { return false; }
    virtual void setBackupNumber(int number) = 0;
    virtual void setCaption(const QString& caption) = 0;
    virtual void showReminder() = 0;
    // One file or folder of the profile that did not make it into the backup.
    virtual void reportNotCopied(const QString& path, const QString& reason) = 0;
    // An item that is in the backup whole, but without some of its metadata (owner, extended
    // attributes, hard link).
    virtual void reportNotKept(const QString& path, const QString& what) = 0;
    // A running Thunderbird holds the profile: whether to back it up all the same. A window asks
    // the user; the command line goes on only when told to, and says why otherwise.
    virtual bool backUpWhileThunderbirdRuns() = 0;
    // The input folder does not look like a Thunderbird profile (Why says so, in a sentence that
    // names the folder): whether to back it up all the same. Asked before anything is made; a
    // window asks the user, the command line warns and goes on. Yes unless a view says otherwise.
    virtual bool backUpNonProfile(const QString& why) {
        Q_UNUSED(why);
        return true;
    }
    // The backup's last word, after its caption: what it made and where ("Backed up 3,203 files,
    // 3.5 GB to /backups/Thunderbird4/ in 8 s"), or where the copy of a cancelled one waits.
    // Folder is that folder. A window shows it with a way to open the folder; by default it is
    // one more note.
    virtual void showEnding(const QString& text, const QString& folder) {
        Q_UNUSED(folder);
        reportInfo(text);
    }
    // Why the backup was refused or could not be finished. A window shows it in an error box;
    // the command itself knows no boxes, so that it runs without the GUI libraries.
    virtual void showError(const QString& text) = 0;
    // A note on how the backup goes, for the log.
    virtual void reportInfo(const QString& text) = 0;
    // The counts so far while the copy runs, ElapsedMs after it began: called very often, from
    // the thread that copies; a view shows what it has time for.
    virtual void showProgress(const TreeCopyResult& soFar, qint64 elapsedMs) {
        Q_UNUSED(soFar);
        Q_UNUSED(elapsedMs);
    }
    // Fills the backup (StagedBackup::fill) and returns once that is over; the options'
    // callbacks must reach the other operations of the view on the view's own thread. A window
    // may copy in a worker.
    virtual TreeCopyResult copyTree(StagedBackup& backup, const QString& from,
                                    const TreeCopyOptions& options) {
        return backup.fill(from, options);
    }

    // Counts what there is to back up in Folder before anything is created (MeasureTree). A
    // window may count in a worker.
    virtual TreeSize measureTree(const QString& folder) { return MeasureTree(folder); }

    // A cancel request (a button, a signal handler; async-signal-safe): the running copy stops
    // between two blocks and the backup ends as cancelled.
    void requestCancel() noexcept { FCancel.store(true); }
    void clearCancel() noexcept { FCancel.store(false); }
    const std::atomic<bool>& cancelFlag() const noexcept { return FCancel; }

private:
    std::atomic<bool> FCancel{false};
};
