#pragma once

#include <QDateTime>
#include <QString>

// What one unattended backup leaves for the next: since when a due backup has been put off (by
// something in the way, or by a failure) and the last reason, and when the user was last told,
// so that a long wait is told once a day rather than at every try. A good backup clears it.
// Kept in <state folder>/pelliwick/unattended.ini, the state folder being $XDG_STATE_HOME or
// ~/.local/state: it is the program's own record, not a setting.
class UnattendedBackupState {
public:
    // Reads the file; a missing or unreadable one is a state without anything put off.
    static UnattendedBackupState Read();
    // Writes the file (creating its folder); returns an empty text, or why it could not.
    QString write() const;
    // Removes the file; returns an empty text, or why it could not.
    static QString Clear();
    static QString FileName();

    // Invalid while no due backup has been put off.
    QDateTime firstPutOff() const { return FFirstPutOff; }
    QString reason() const { return FReason; }
    QDateTime lastTold() const { return FLastTold; }
    // When the last unattended backup was made but could not copy every file; invalid when none
    // was since the state was cleared.
    QDateTime lastIncomplete() const { return FLastIncomplete; }
    void madeIncomplete(const QDateTime& Now) { FLastIncomplete = Now; }

    // A due backup was not made at Now, for Reason; the first such time is kept.
    void putOff(const QDateTime& Now, const QString& Reason);
    // Whether a due backup has been put off for longer than WarnDays at Now.
    bool overdue(const QDateTime& Now, int WarnDays) const;
    // Whether the user may be told again at Now: not told within the last day.
    bool mayTell(const QDateTime& Now) const;
    void told(const QDateTime& Now) { FLastTold = Now; }

private:
    QDateTime FFirstPutOff;
    QString FReason;
    QDateTime FLastTold;
    QDateTime FLastIncomplete;
};
