#pragma once

#include "UniqueFd.h"

#include <QString>

// The backup settings the window keeps in its INI file (section of the main window): the input
// folder, the backup root, the next backup number, whether backups are full copies and how many
// backups to keep, and when to back up unattended. Read and written here without the window, so
// that an unattended backup can use them; the keys and the store are the window's own.
struct SavedBackupSettings {
    QString input;
    QString root;
    int number = 0;
    // Copy every file rather than share unchanged ones with the previous backup.
    bool fullCopy = false;
    // Keep the last keepLast complete backups and delete older ones after a backup that went
    // well (BackupPruning); 0 keeps them all.
    int keepLast = 0;
    // The window's switch "Back up automatically": whether the systemd units of unattended
    // backups are meant to be on (AutomaticBackupUnits). pelliwick-backup --saved --if-due itself
    // does not look at it, so that units set up by hand work too.
    bool autoBackup = false;
    // An unattended backup is due once the last good one is this many days old (1 or more).
    int autoDays = 1;
    // A due backup put off for longer than this many days is told to the user.
    int autoWarnDays = 3;

    // The window's INI file: <config folder>/Pelliwick/Pelliwick.ini.
    static QString FileName();
    // False when the window has not saved its folders and number yet.
    static bool Read(SavedBackupSettings& Settings);
    // Stores only the number: the window's other keys stay as they are.
    static void WriteNumber(int Number);
};

// Serialises "take the saved number, back up, store the next one" between the window and an
// unattended backup: an exclusive advisory lock on a file beside the settings. Released when the
// object ends (and by the system if the process dies).
class BackupNumberLock {
public:
    // Wait: block until the lock is free; otherwise give up at once when it is held.
    explicit BackupNumberLock(bool Wait);

    bool held() const { return FFile.valid(); }

    static QString FileName();

private:
    UniqueFd FFile;
};
