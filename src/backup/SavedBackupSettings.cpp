/*
 * Reads and writes the window's backup settings in its INI file under the generic config folder,
 * and takes the lock that serialises backup numbering. Read gives up unless the input, root and
 * number keys are all present, then clamps the counts into range. WriteNumber rewrites only the
 * number key. BackupNumberLock creates a lock file beside the INI file and holds an exclusive
 * flock on it for as long as the object lives.
 */
#include "SavedBackupSettings.h"

#include "TIniFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>

namespace {

const QString Section = QStringLiteral("frmMain");
const QString InputKey = QStringLiteral("PathIn");
const QString RootKey = QStringLiteral("PathOut");
const QString NumberKey = QStringLiteral("spnCurNo");
const QString FullCopyKey = QStringLiteral("chkFullCopy");
const QString KeepLastKey = QStringLiteral("spnKeepLast");
const QString AutoBackupKey = QStringLiteral("chkAutoBackup");
const QString AutoDaysKey = QStringLiteral("spnAutoDays");
// No control of the window shows it: set by hand in the INI file.
const QString AutoWarnDaysKey = QStringLiteral("AutoWarnDays");

QString SettingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Pelliwick/");
}

} // namespace

QString SavedBackupSettings::FileName() {
    return SettingsFolder() + QStringLiteral("Pelliwick.ini");
}

bool SavedBackupSettings::Read(SavedBackupSettings& Settings) {
    if (!QFile::exists(FileName()))
        return false;
    const TIniFile ini(FileName());
    // When any of the three keys is missing, Settings is left untouched.
    if (!ini.ValueExists(Section, InputKey) || !ini.ValueExists(Section, RootKey) ||
        !ini.ValueExists(Section, NumberKey))
        return false;
    Settings.input = ini.ReadString(Section, InputKey, QString());
    Settings.root = ini.ReadString(Section, RootKey, QString());
    Settings.number = ini.ReadInteger(Section, NumberKey, 0);
    Settings.fullCopy = ini.ReadBool(Section, FullCopyKey, false);
    Settings.keepLast = qMax(0, ini.ReadInteger(Section, KeepLastKey, 0));
    Settings.autoBackup = ini.ReadBool(Section, AutoBackupKey, false);
    // A stored 0 or -2 becomes 1, so a backup is never due more often than daily.
    Settings.autoDays = qMax(1, ini.ReadInteger(Section, AutoDaysKey, 1));
    Settings.autoWarnDays = qMax(0, ini.ReadInteger(Section, AutoWarnDaysKey, 3));
    return true;
}

void SavedBackupSettings::WriteNumber(int Number) {
    TIniFile(FileName()).WriteInteger(Section, NumberKey, Number);
}

BackupNumberLock::BackupNumberLock(bool Wait) {
    // Created first, so that opening with O_CREAT does not fail when the folder is missing on a
    // first run.
    QDir().mkpath(SettingsFolder());
    UniqueFd file(open(QFile::encodeName(FileName()).constData(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid())
        return;
    int result;
    do
        result = flock(file.get(), LOCK_EX | (Wait ? 0 : LOCK_NB));
    while (result != 0 && errno == EINTR);
    // On failure the descriptor closes when file ends, and held() stays false.
    if (result == 0)
        FFile = std::move(file);
}

QString BackupNumberLock::FileName() {
    return SettingsFolder() + QStringLiteral("backup-number.lock");
}
