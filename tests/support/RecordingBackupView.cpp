/*
 * Logs each progress report and then calls the test's onProgress hook, and sends every tree copy
 * through copySeam, plus flushSeam when one is set, before the staged backup fills itself.
 */
#include "RecordingBackupView.h"

void RecordingBackupView::showProgress(const TreeCopyResult& soFar, qint64) {
    progress.append(soFar);
    if (onProgress)
        onProgress();
}

TreeCopyResult RecordingBackupView::copyTree(StagedBackup& backup, const QString& from,
                                             const TreeCopyOptions& options) {
    TreeCopyOptions seamed = options;
    seamed.copyFile = copySeam;
    if (flushSeam)
        backup.setFlush(flushSeam);
    return backup.fill(from, seamed);
}
