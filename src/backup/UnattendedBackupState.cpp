/*
 * Keeps the state of unattended backups in an ini file under the XDG state folder: when backups
 * were first put off and why, a last-told time and a last-incomplete time. Read loads the file, or
 * gives unset defaults when it is absent. putOff, overdue and mayTell work on the loaded values,
 * and write or Clear store or remove the file.
 */
#include "UnattendedBackupState.h"

#include "EIniFileException.h"
#include "TIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("Unattended");
const QString FirstPutOffKey = QStringLiteral("FirstPutOff");
const QString ReasonKey = QStringLiteral("Reason");
const QString LastToldKey = QStringLiteral("LastTold");
const QString LastIncompleteKey = QStringLiteral("LastIncomplete");
constexpr qint64 SecondsPerDay = 24 * 60 * 60;

QString StateFolder() {
    // An unset, empty or relative XDG_STATE_HOME falls back to ~/.local/state. The result ends in
    // '/', so FileName appends the file name directly.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is to be ignored, as for every XDG folder.
    return (QDir::isAbsolutePath(state) ? state
                                        : QDir::homePath() + QStringLiteral("/.local/state")) +
           QStringLiteral("/pelliwick/");
}

// Times are kept in UTC, so that a change of time zone does not move them.
QString Stamp(const QDateTime& Time) {
    return Time.isValid() ? Time.toUTC().toString(Qt::ISODate) : QString();
}

// An empty text gives an invalid QDateTime, so a time that Stamp wrote as empty reads back as
// unset.
QDateTime FromStamp(const QString& Text) {
    return QDateTime::fromString(Text, Qt::ISODate);
}

} // namespace

QString UnattendedBackupState::FileName() {
    return StateFolder() + QStringLiteral("unattended.ini");
}

UnattendedBackupState UnattendedBackupState::Read() {
    UnattendedBackupState state;
    if (!QFileInfo::exists(FileName()))
        return state;
    const TIniFile ini(FileName());
    state.FFirstPutOff = FromStamp(ini.ReadString(Section, FirstPutOffKey, QString()));
    state.FReason = ini.ReadString(Section, ReasonKey, QString());
    state.FLastTold = FromStamp(ini.ReadString(Section, LastToldKey, QString()));
    state.FLastIncomplete = FromStamp(ini.ReadString(Section, LastIncompleteKey, QString()));
    return state;
}

QString UnattendedBackupState::write() const {
    // The folder is created first so that the file can be made even where the folder does not
    // exist yet.
    if (!QDir().mkpath(StateFolder()))
        return QStringLiteral("Cannot create the folder ") + StateFolder();
    try {
        TIniFile ini(FileName());
        ini.WriteString(Section, FirstPutOffKey, Stamp(FFirstPutOff));
        ini.WriteString(Section, ReasonKey, FReason);
        ini.WriteString(Section, LastToldKey, Stamp(FLastTold));
        ini.WriteString(Section, LastIncompleteKey, Stamp(FLastIncomplete));
    } catch (const EIniFileException& error) {
        return error.message();
    }
    return {};
}

QString UnattendedBackupState::Clear() {
    QFile file(FileName());
    // A file that is already absent counts as cleared.
    if (!file.exists() || file.remove())
        return {};
    return QStringLiteral("Cannot remove ") + FileName() + QStringLiteral(": ") +
           file.errorString();
}

void UnattendedBackupState::putOff(const QDateTime& Now, const QString& Reason) {
    // Only the first put-off sets the start time, so later put-offs do not reset how long backups
    // have waited. The reason always becomes the latest one.
    if (!FFirstPutOff.isValid())
        FFirstPutOff = Now;
    FReason = Reason;
}

bool UnattendedBackupState::overdue(const QDateTime& Now, int WarnDays) const {
    // The test is strictly more than WarnDays whole days: with WarnDays 7, the state is overdue
    // from 604801 seconds after the first put-off.
    return FFirstPutOff.isValid() && FFirstPutOff.secsTo(Now) > qint64(WarnDays) * SecondsPerDay;
}

bool UnattendedBackupState::mayTell(const QDateTime& Now) const {
    // True when never told, or when last told at least 86400 seconds ago.
    return !FLastTold.isValid() || FLastTold.secsTo(Now) >= SecondsPerDay;
}
