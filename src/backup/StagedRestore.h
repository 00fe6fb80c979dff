#pragma once

#include "TreeCopyOptions.h"
#include "TreeCopyResult.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// One profile folder restored from a backup, whole or not there at all. The copy goes into the
// sibling <final>.restoring: made exclusively, opened without following links, private (0700)
// and locked while it fills, so that two restores never write into one folder. Only once it is
// complete and on the device does it get its final name, never over an entry that stands there.
// A staging folder left by an interrupted restore is taken over and brought up to date: what it
// holds that equals the backup is kept, the rest copied again.
class StagedRestore {
public:
    // ParentFd: the open folder that gets the profile, Parent its path with a trailing delimiter;
    // FinalName: the profile folder's name in it. ParentFd must stay open while this lives.
    StagedRestore(int ParentFd, const QString& Parent, const QByteArray& FinalName);

    // "<final>.restoring"
    static QByteArray StagingName(const QByteArray& FinalName);

    QString finalFolder() const;
    QString stagingFolder() const;

    // Makes the staging folder, or takes over the one an interrupted restore left, and locks
    // it. Returns an empty text, or why the restore cannot be made; a refusal leaves nothing.
    QString open();
    // Whether open() took over the staging folder of an interrupted restore.
    bool resumed() const { return FResumed; }

    // Copies the backup folder BackupFolder into the staging folder: a copy of its own of every
    // file, with the backup's metadata, but without the lock of the Thunderbird session the
    // profile was backed up in ("lock" and ".parentlock"). The staging folder itself gets
    // RootMode (or the backup folder's mode for -1) and the backup folder's times. Raises
    // ECopyCancelled and EBackupWriteError as the tree copy does; Options' callbacks are called in
    // this thread.
    TreeCopyResult fill(const QString& BackupFolder, TreeCopyOptions Options, int RootMode = -1);

    // Writes the copy to the device (one flush of its file system), reporting progress as
    // TreeCopyResult::writingToDisk and raising ECopyCancelled after it when Options' cancel
    // flag was set meanwhile. Returns an empty text, or why it could not be written.
    QString flush(const TreeCopyOptions& Options, TreeCopyResult& Result);

    // Renames the complete copy to its final name, never over an entry there, and makes the
    // rename durable. Returns an empty text or the reason; the copy then stays in the staging
    // folder.
    QString putInPlace();

    // Removes the staging folder with all it holds: a restore refused or cancelled leaves
    // nothing behind. Returns an empty text or why some of it stays.
    QString discard();

    // The open staging folder (for looking at what it holds).
    int stagingFd() const { return FStagingFd.get(); }

private:
    const int FParentFd;
    const QString FParent;
    const QByteArray FFinalName;
    const QByteArray FStagingName;
    UniqueFd FStagingFd;
    bool FResumed = false;
};
