#pragma once

#include "ProgressLimiter.h"
#include "RestoreView.h"

#include <QObject>

#include <functional>

// The view of a restore that runs in a worker thread: each report is handed on to Target in the
// thread of Context (a window), progress at most every IntervalMs. A window asks whether to
// restore an incomplete or damaged backup before the restore starts, so the question is answered
// here with that answer; without it, the restore is refused and its reason goes to Target as the
// error. Each restore gets a view of its own, and with it a cancel request of its own.
class QueuedRestoreView final : public RestoreView {
public:
    QueuedRestoreView(RestoreView& Target, QObject* Context, bool AllTheSame,
                      qint64 IntervalMs = 100);

    void setCaption(const QString& caption) override;
    void reportInfo(const QString& text) override;
    void reportWarning(const QString& text) override;
    void reportNotCopied(const QString& path, const QString& reason) override;
    void reportNotKept(const QString& path, const QString& what) override;
    bool restoreAllTheSame(const QString& why) override;
    void showError(const QString& text) override;
    void showProgress(const TreeCopyResult& soFar, qint64 elapsedMs) override;

private:
    void post(std::function<void()> Report);

    RestoreView& FTarget;
    QObject* FContext;
    const bool FAllTheSame;
    ProgressLimiter FProgressLimiter;
};
