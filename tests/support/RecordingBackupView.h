#pragma once

#include "BackupView.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A backup view that records everything the backup command tells it, with seams for the file
// copy and the flush, so that a test stops or watches a backup where it wants.
class RecordingBackupView final : public BackupView {
public:
    QString input;
    QString root;
    int number = 0;
    bool full = false;
    QStringList captions;
    bool reminderShown = false;
    QStringList notCopied;
    QStringList notKept;
    QStringList infos;
    QStringList errors;
    QList<TreeCopyResult> progress;
    int thunderbirdQuestions = 0;
    bool backUpWhileThunderbirdRunsAnswer = false;
    // The folder the backup's last word named.
    QString endingFolder;
    // What the view was told about an input folder that does not look like a profile.
    QStringList nonProfileQuestions;
    bool backUpNonProfileAnswer = true;

    // Replaces the engine's own file copy when set; a test stops or watches the backup here.
    std::function<QString(const QString& source, const QString& dest)> copySeam;
    std::function<void()> onProgress;
    // Replaces the flush of the backup's file system when set.
    std::function<int(int)> flushSeam;

    QString inputFolder() const override { return input; }
    QString backupRoot() const override { return root; }
    int backupNumber() const override { return number; }
    bool fullCopy() const override { return full; }
    void setBackupNumber(int value) override { number = qBound(0, value, 99999); }
    void setCaption(const QString& caption) override { captions.append(caption); }
    void showReminder() override { reminderShown = true; }
    void reportNotCopied(const QString& path, const QString&) override { notCopied.append(path); }
    void reportNotKept(const QString& path, const QString& what) override {
        notKept.append(path + QStringLiteral(": ") + what);
    }
    void reportInfo(const QString& text) override { infos.append(text); }
    void showEnding(const QString& text, const QString& folder) override {
        infos.append(text);
        endingFolder = folder;
    }
    void showError(const QString& text) override { errors.append(text); }
    bool backUpWhileThunderbirdRuns() override {
        ++thunderbirdQuestions;
        return backUpWhileThunderbirdRunsAnswer;
    }
    bool backUpNonProfile(const QString& why) override {
        nonProfileQuestions.append(why);
        return backUpNonProfileAnswer;
    }
    void showProgress(const TreeCopyResult& soFar, qint64) override;
    TreeCopyResult copyTree(StagedBackup& backup, const QString& from,
                            const TreeCopyOptions& options) override;
};
