#pragma once

#include <QString>

class BackupView;
class EBackupWriteError;
class PreviousBackup;
class StagedBackup;
struct BackupRecord;
struct TreeCopyResult;
struct TreeSize;

// The "Start backup" command: copies the profile tree into <root>Thunderbird<number>/ and moves
// the number on. Status goes to the view's caption, refusals to the view's error report. The copy
// is staged (StagedBackup): a backup folder under its final name always holds a finished copy, and
// an interrupted backup is resumed by the next backup of its number.
class BackupCommand {
public:
    enum class Outcome { Ok, FilesFailed, Refused, Cancelled };

    static constexpr int MaxBackupNumber = 99999;

    explicit BackupCommand(BackupView& view) : FView(view) {}

    Outcome run();

    // <root>Thunderbird<number>/ for a root that ends in a delimiter.
    static QString backupFolderFor(const QString& root, int number);

private:
    Outcome refuse(const QString& message);
    Outcome cancelled(const StagedBackup& backup);
    // The reason the backup cannot start, or an empty text when it can.
    QString refusalReason(const QString& input, const QString& root,
                          const QString& backupFolder) const;
    void reportResumed(const StagedBackup& backup, const TreeCopyResult& result);
    // Why a backup of Bytes cannot fit on the backup root's disk, or an empty text; what it
    // shares with Previous takes no room.
    QString spaceRefusal(qint64 Bytes, const QString& Root, int Number,
                         const PreviousBackup& Previous, const QString& Profile);
    // What a write error that ended the backup means, in full.
    QString writeErrorText(const EBackupWriteError& Error, const TreeCopyResult& SoFar,
                           const StagedBackup& Backup) const;
    void fillRecord(BackupRecord& Record, const QString& Profile, const StagedBackup& Backup,
                    const TreeCopyResult& Result) const;

    BackupView& FView;
};
