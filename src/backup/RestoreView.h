#pragma once

#include "TreeCopyResult.h"

#include <QString>
#include <QtGlobal>

#include <atomic>

// What the restore command shows while it restores a backup as a Thunderbird profile, and the
// cancel request it looks at. The command knows no windows or boxes: a window shows these in its
// own way, the command line prints them.
class RestoreView {
public:
    RestoreView() = default;
    RestoreView(const RestoreView&) = delete;
    RestoreView& operator=(const RestoreView&) = delete;
    virtual ~RestoreView() = default;

    // Where the restore is: "Restoring...", then "Restore ok", "Restore failed" or
    // "Restore cancelled".
    virtual void setCaption(const QString& caption) = 0;
    // A note on how the restore goes, and at its end what was done and how to go on.
    virtual void reportInfo(const QString& text) = 0;
    // Something to know before the restored profile is used (a newer Thunderbird used it last).
    virtual void reportWarning(const QString& text) = 0;
    // An item of the backup that could not be copied; the restore is then not made at all.
    virtual void reportNotCopied(const QString& path, const QString& reason) = 0;
    // An item copied whole but without some of its metadata (owner, extended attributes, hard
    // link).
    virtual void reportNotKept(const QString& path, const QString& what) = 0;
    // The backup's record says that files are missing from it, or that its last verify found
    // it damaged, or there is no record (Why says which): whether to restore it all the same. A
    // window asks the user; the command line goes on only when told to, and says why otherwise.
    virtual bool restoreAllTheSame(const QString& why) = 0;
    // Why the restore was refused or could not be finished; nothing was changed then.
    virtual void showError(const QString& text) = 0;
    // The counts so far while the copy runs, ElapsedMs after it began: called very often, also
    // from the thread that copies; a view shows what it has time for.
    virtual void showProgress(const TreeCopyResult& soFar, qint64 elapsedMs) {
        Q_UNUSED(soFar);
        Q_UNUSED(elapsedMs);
    }

    // A cancel request (a button, a signal handler; async-signal-safe): the copy stops between
    // two blocks and the restore ends as cancelled, with nothing changed. Once the finished copy
    // is being put in place, the restore goes on to its end.
    void requestCancel() noexcept { FCancel.store(true); }
    const std::atomic<bool>& cancelFlag() const noexcept { return FCancel; }

private:
    std::atomic<bool> FCancel{false};
};
