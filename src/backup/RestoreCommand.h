#pragma once

#include "TreeSize.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <functional>

class RestoreView;
class StagedRestore;
struct BackupRecord;

// Restores the backup <root>Thunderbird<N>/ as a Thunderbird profile, whole or not at all, in
// one of two ways.
//
// As a new profile NAME: the backup is copied into a new folder of a Thunderbird folder (the one
// that holds profiles.ini), named as Thunderbird names its own ("k2m9x0qa.NAME"), which is then
// added to profiles.ini as [ProfileK], K the first number not in use. Nothing else of
// profiles.ini changes: the section is appended to its bytes. installs.ini, the default profile
// and every other profile stay untouched.
//
// In place of a profile folder: the backup is copied beside it, then the profile folder is
// renamed aside to "<name>.before-restore-<local time>" (never removed) and the copy takes its
// name, so profiles.ini needs no change. Refused while Thunderbird holds the profile.
//
// Either way the copy is staged (StagedRestore): it is complete and on the disk before it gets
// its final name, every file a copy of its own (never hard-linked or cloned from the backup),
// with the backup's metadata, without the lock of the session it was backed up in. A file that
// cannot be copied fails the whole restore. A refusal, a failure and a cancel leave everything
// as it was. The steps are ordered so that a kill at any moment leaves either the old state or
// the new one, or one that the next restore of the same kind finishes (see Step).
class RestoreCommand {
public:
    enum class Outcome { Ok, Refused, Cancelled };

    // What has been done on the disk, in this order; each is durable before the next begins.
    // A kill before FolderInPlace leaves the profiles as they were, with the staging folder that
    // the next restore of the same name or profile takes over. As a new profile, a kill between
    // PendingIniWritten and Registered leaves profiles.ini.pending, the complete new
    // profiles.ini: once the copy is in place, the next restore into that Thunderbird folder
    // renames it over profiles.ini, otherwise it removes it. In place of a profile, a kill
    // between OldProfileMovedAside and FolderInPlace leaves no profile folder, the old one
    // beside under its before-restore name and the complete copy in the staging folder: the next
    // restore in place of that profile puts a copy in place without moving anything aside.
    enum class Step {
        Copied,
        Flushed,
        OldIniKept,
        PendingIniWritten,
        OldProfileMovedAside,
        FolderInPlace,
        Registered,
    };

    struct Request {
        // The backup root as given (relative to the working folder, or absolute).
        QString root;
        int number = -1;
        // Set: restore as a new profile of this name. Empty: in place of ReplaceProfile.
        QString newProfileName;
        QString replaceProfile;
        // The Thunderbird folder that gets the new profile; empty: the first of
        // ThunderbirdFolders(HomeFolder) that holds a profiles.ini.
        QString thunderbirdFolder;
        // Empty: the user's home folder.
        QString homeFolder;
    };

    // Files of a Thunderbird folder: profiles.ini as it was before the last restore added a
    // profile, and the new profiles.ini while it is being put in place.
    static constexpr const char* KeptIniName = "profiles.ini.before-restore";
    static constexpr const char* PendingIniName = "profiles.ini.pending";

    RestoreCommand(RestoreView& View, Request Request);
    ~RestoreCommand();
    RestoreCommand(const RestoreCommand&) = delete;
    RestoreCommand& operator=(const RestoreCommand&) = delete;

    Outcome run();

    // Where the version of the installed Thunderbird comes from; InstalledThunderbirdVersion
    // unless a test puts something else here. Empty: not known.
    void setInstalledVersion(std::function<QString()> Version) {
        FInstalledVersion = std::move(Version);
    }
    // Called after each step; a test may throw there to stop the restore as a kill would.
    void setStepObserver(std::function<void(Step)> Observer) { FOnStep = std::move(Observer); }

    // Why Name cannot be the name of a new profile, or an empty text: it goes into profiles.ini
    // as one line and into the folder's name, so it must not be empty, hold a '/' or a control
    // character, start or end with a blank, be "." or "..", or be too long for a folder name.
    static QString NameProblem(const QString& Name);

    // The text of a command that starts Thunderbird with the profile Name, quoted for a shell.
    static QString StartCommand(const QString& Name, bool AllowDowngrade = false);

private:
    Outcome restoreAsNewProfile();
    Outcome restoreInPlace();

    // Opens the backup, reads its record and counts what it holds; an empty text or why it
    // cannot be restored. A record that the view declined to restore sets FDeclined.
    QString openBackup();
    // Whether the record lets the backup be restored, asking the view when it does not.
    bool recordAllowsRestore(const QString& Why, bool Found, const BackupRecord& Record);
    void warnOfNewerThunderbird(const QString& StartHint);
    QString spaceRefusal(const QString& Folder, qint64 Copied) const;

    // Copies the backup into Staging and writes it to the disk; RootMode as StagedRestore::fill.
    // Returns Ok, or the outcome of a restore that stops here (Staging then discarded).
    Outcome copyInto(StagedRestore& Staging, int RootMode);

    // Thunderbird folder: the folder to use, and a registration an interrupted restore left.
    QString chooseThunderbirdFolder(QString& Folder) const;
    QString finishPendingRegistration(QString& RegisteredName);
    QByteArray chooseFolderName(const QByteArray& Name, const QByteArray& IniContents) const;
    // profiles.ini with its mode and owner given to the file Name beside it; empty or why not.
    QString writeBesideIni(const char* Name, const QByteArray& Contents) const;

    Outcome refuse(const QString& Message);
    Outcome refuseAndDiscard(StagedRestore& Staging, const QString& Message);
    Outcome cancelled(StagedRestore& Staging);
    void step(Step Done);

    RestoreView& FView;
    Request FRequest;
    std::function<QString()> FInstalledVersion;
    std::function<void(Step)> FOnStep;

    QString FRoot;
    QString FBackupFolder;
    UniqueFd FRootFd;
    UniqueFd FBackupFd;
    TreeSize FBackupSize;
    bool FDeclined = false;
    // As a new profile: the Thunderbird folder (with a trailing delimiter), open and locked.
    QString FThunderbirdFolder;
    UniqueFd FThunderbirdFd;
};
