/*
 * Forwards each report of a restore running in a worker thread to the target view by posting a
 * lambda to the context object's thread, where the posted calls run in the order they were posted.
 * Texts and progress are copied into each lambda; only the target is held by reference, so it must
 * outlive every posted call.
 */
#include "QueuedRestoreView.h"

#include <QMetaObject>

QueuedRestoreView::QueuedRestoreView(RestoreView& Target, QObject* Context, bool AllTheSame,
                                     qint64 IntervalMs)
    : FTarget(Target), FContext(Context), FAllTheSame(AllTheSame), FProgressLimiter(IntervalMs) {}

void QueuedRestoreView::post(std::function<void()> Report) {
    QMetaObject::invokeMethod(FContext, std::move(Report), Qt::QueuedConnection);
}

void QueuedRestoreView::setCaption(const QString& caption) {
    post([&target = FTarget, caption] { target.setCaption(caption); });
}

void QueuedRestoreView::reportInfo(const QString& text) {
    post([&target = FTarget, text] { target.reportInfo(text); });
}

void QueuedRestoreView::reportWarning(const QString& text) {
    post([&target = FTarget, text] { target.reportWarning(text); });
}

void QueuedRestoreView::reportNotCopied(const QString& path, const QString& reason) {
    post([&target = FTarget, path, reason] { target.reportNotCopied(path, reason); });
}

void QueuedRestoreView::reportNotKept(const QString& path, const QString& what) {
    post([&target = FTarget, path, what] { target.reportNotKept(path, what); });
}

// Without a yes given beforehand, the reason is posted as an error and the restore refuses.
bool QueuedRestoreView::restoreAllTheSame(const QString& why) {
    if (!FAllTheSame)
        showError(why);
    return FAllTheSame;
}

void QueuedRestoreView::showError(const QString& text) {
    post([&target = FTarget, text] { target.showError(text); });
}

void QueuedRestoreView::showProgress(const TreeCopyResult& soFar, qint64 elapsedMs) {
    // Progress that comes sooner than the limiter allows is dropped, not queued.
    if (FProgressLimiter.due())
        post([&target = FTarget, soFar, elapsedMs] { target.showProgress(soFar, elapsedMs); });
}
