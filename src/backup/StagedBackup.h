#pragma once

#include "BackupManifest.h"
#include "BackupRecord.h"
#include "BackupSources.h"
#include "StagingJournal.h"
#include "TreeCopyOptions.h"
#include "TreeCopyResult.h"
#include "UniqueFd.h"

#include <QString>

#include <functional>

// One numbered backup on disk, whole or plainly unfinished. The copy goes into
// <root>Thunderbird<N>.partial/: made exclusively, opened without following links, private (0700)
// while it fills and locked for the whole backup, so that two backups never write into one
// folder. Only once the walk is over, and the copy is on the device, is it renamed to
// <root>Thunderbird<N>/, never over an entry that stands there. A .partial folder left by an
// interrupted backup of N is taken over and resumed: what it holds is kept only as far as the
// journal beside it (StagingJournal) vouches for it.
class StagedBackup {
public:
    // Root: the backup root, absolute, with a trailing delimiter.
    StagedBackup(const QString& Root, int Number);

    // <root>Thunderbird<N>/ and <root>Thunderbird<N>.partial/.
    // "Thunderbird<N>": the name of backup N's folder.
    static QString FolderName(int Number);
    static QString FinalFolder(const QString& Root, int Number);
    static QString StagingFolder(const QString& Root, int Number);

    // "The unfinished copy stays in <Staging> and is resumed by the next backup of this number",
    // and When ("once space is freed") if given.
    static QString ResumeNote(const QString& Staging, const QString& When = {});

    QString finalFolder() const { return FinalFolder(FRoot, FNumber); }
    QString stagingFolder() const { return StagingFolder(FRoot, FNumber); }

    // Creates the backup root if need be, and makes or takes over the staging folder and locks
    // it, and its journal with it. Returns an empty text, or the reason the backup cannot be
    // made; a refusal leaves nothing behind.
    QString open();
    // Whether open() found the staging folder of an interrupted backup to go on with.
    bool resumed() const { return FResumed; }

    // Copies the profile into the staging folder (resuming it where it was left), listing every
    // file's digest in the manifest, and writes it to the device: the copy starts its write-back
    // as it goes, and the flush of what is left reports progress (TreeCopyResult::writingToDisk)
    // and looks at the cancel flag while it runs; a cancel raises ECopyCancelled once the flush
    // call has returned. A write error that ends the backup raises EBackupWriteError. May run in
    // a worker thread; the options' callbacks are called there.
    TreeCopyResult fill(const QString& Profile, TreeCopyOptions Options);

    // Writes the manifest <root>Thunderbird<N>.sha256, the sources <root>Thunderbird<N>.sources
    // and the record <root>Thunderbird<N>.json beside the copy, then renames the finished, flushed
    // copy to its final name and makes the rename durable. Returns an empty text, or the reason the
    // backup is not done; the copy then stays in the staging folder for the next backup of this
    // number. The journal goes once the backup has its final name.
    QString finish(BackupRecord Record);

    // How the flush of the file system is made; syncfs unless a test puts something else here.
    // Returns 0 or an error number.
    void setFlush(std::function<int(int Folder)> Flush) { FFlush = std::move(Flush); }

private:
    QString refusalFromExistingEntries() const;
    QString createRoot();
    QString makeStagingFolder();
    QString lockStagingFolder();
    void openJournal();
    void writeToDisk(const TreeCopyOptions& Options, TreeCopyResult& Result);

    const QString FRoot;
    const int FNumber;
    const QByteArray FFinalName;
    const QByteArray FStagingName;
    UniqueFd FRootFd;
    UniqueFd FStagingFd;
    bool FResumed = false;
    QString FFlushFailure;
    BackupManifest FManifest;
    BackupSources FSources;
    StagingJournal FJournal;
    std::function<int(int Folder)> FFlush;
};
