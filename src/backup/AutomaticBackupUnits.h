#pragma once

#include "SavedBackupSettings.h"

#include <QString>
#include <QStringList>

#include <functional>

// The systemd user units of unattended backups, as the window's switch "Back up automatically"
// turns them on and off. They are written into the user's own unit folder
// ($XDG_CONFIG_HOME/systemd/user/, normally ~/.config/systemd/user/), where they take the place
// of installed units of the same names, and name the pelliwick-backup beside the running program,
// so that an installed Pelliwick and one built in a work folder each run their own:
//   pelliwick-backup.service  runs "pelliwick-backup --saved --if-due"
//   pelliwick-backup.timer    starts it every hour, and after a start-up that missed one
//   pelliwick-backup.path     starts it when Thunderbird lets go of the saved profile
// Each file it writes starts with Marker, and only such files are ever replaced or removed.
// Every systemctl call goes through the Systemctl given, so that tests record them.
class AutomaticBackupUnits {
public:
    struct Outcome {
        int exitCode = -1;
        // Standard output and standard error together.
        QString output;
    };
    // Runs systemctl with Arguments and waits for it.
    using Systemctl = std::function<Outcome(const QStringList& Arguments)>;

    explicit AutomaticBackupUnits(Systemctl Runner = RealSystemctl(),
                                  QString BackupProgram = BackupProgramBesideThisOne());

    // Whether a systemd user instance runs in this session; otherwise WhyNot says so, for the
    // switch's tool tip.
    bool available(QString* WhyNot = nullptr) const;
    // Whether the timer and the path unit are both enabled.
    bool enabled() const;
    // Writes the three units for Settings' profile, reloads systemd and enables and starts the
    // timer and the path unit. Call it again when the saved profile changes: the path unit names
    // it. Returns an empty text, or what went wrong.
    QString enable(const SavedBackupSettings& Settings) const;
    // Disables and stops them, removes the files written by enable and reloads systemd. Returns an
    // empty text, or what went wrong.
    QString disable() const;

    static QString UnitFolder();
    // The service, the timer and the path unit, in that order.
    static QStringList UnitNames();
    static QString ServiceText(const QString& BackupProgram);
    static QString TimerText();
    static QString PathText(const QString& Profile);
    // pelliwick-backup in the folder of the running executable.
    static QString BackupProgramBesideThisOne();
    // The real systemctl, given up on after 30 s.
    static Systemctl RealSystemctl();

    static const QString Marker;
    static const QString NotAvailableText;

private:
    QString writeUnit(const QString& Name, const QString& Text) const;
    // Undoes an enable that systemd did not take whole.
    void TakeBack() const;
    QString systemctl(const QStringList& Arguments) const;

    Systemctl FSystemctl;
    QString FBackupProgram;
};
