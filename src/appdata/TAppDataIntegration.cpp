// The application object's ties to the desktop: run at logon, restart, self-deletion, taskbar,
// priority, version numbers and the registry stand-in's values.
#include "TAppData.h"

#include "PathText.h"
#include "ProcessLauncher.h"
#include "Registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

#include <array>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/resource.h>
#include <sys/types.h>
#endif

namespace {

const QString makerKey = QStringLiteral("Software\\OvaloDesign\\");
const QString uninstallKey =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const QString appDataPathName = QStringLiteral("App data path");
const QString installPathName = QStringLiteral("Install path");

QString ExecutablePath() {
    return QCoreApplication::applicationFilePath();
}

QString AutostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/");
}

// The escapes every string value of a desktop entry needs; a leading blank would be taken for
// the blank after the '='.
QString EscapedDesktopString(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    if (escaped.startsWith(u' '))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

// One Exec argument, quoted so that no launcher splits it or expands anything in it: double
// quotes around it, a backslash before the four characters that keep a meaning inside them, and
// '%' doubled since launchers expand field codes before they split the line.
QString QuotedExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
        if (c == u'%')
            quoted += u'%';
    }
    quoted += u'"';
    return quoted;
}

QByteArray AutostartEntry(const QString& name, const QString& program) {
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=") +
                         EscapedDesktopString(name) + QStringLiteral("\nExec=") +
                         EscapedDesktopString(QuotedExecArgument(program)) +
                         QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool IsGroupHeader(const QByteArray& line) {
    return line.startsWith('[');
}

// The key of a "Key=Value" line, blanks around it dropped; empty for other lines.
QByteArray KeyOf(const QByteArray& line) {
    const qsizetype equals = line.indexOf('=');
    return equals < 0 || line.startsWith('#') ? QByteArray() : line.left(equals).trimmed();
}

// An existing entry with our three keys brought up to date and every other line kept as it was:
// the desktop records a user's "do not start at login" in the entry itself (Hidden=true,
// X-GNOME-Autostart-enabled=false), and that choice must outlive our next start.
QByteArray UpdatedAutostartEntry(const QByteArray& existing, const QString& name,
                                 const QString& program) {
    const QList<std::pair<QByteArray, QByteArray>> ours = {
        {"Type", "Application"},
        {"Name", EscapedDesktopString(name).toUtf8()},
        {"Exec", EscapedDesktopString(QuotedExecArgument(program)).toUtf8()},
    };
    QList<QByteArray> lines = existing.split('\n');
    if (existing.endsWith('\n'))
        lines.removeLast();
    const qsizetype header = lines.indexOf("[Desktop Entry]");
    if (header < 0)
        return AutostartEntry(name, program) +
               (existing.isEmpty() ? QByteArray() : "\n" + existing);
    qsizetype end = header + 1;
    while (end < lines.size() && !IsGroupHeader(lines[end]))
        ++end;
    QList<QByteArray> missing;
    for (const auto& [key, value] : ours) {
        bool found = false;
        for (qsizetype i = header + 1; i < end; ++i)
            if (KeyOf(lines[i]) == key) {
                lines[i] = key + '=' + value;
                found = true;
            }
        if (!found)
            missing.append(key + '=' + value);
    }
    for (qsizetype i = 0; i < missing.size(); ++i)
        lines.insert(header + 1 + i, missing[i]);
    return lines.join('\n') + '\n';
}

bool RemoveAutostartEntry(const QString& entry) {
    if (QFile::remove(entry))
        return true;
    const QFileInfo info(entry);
    return !info.exists() && !info.isSymLink();
}

bool WriteAutostartEntry(const QString& entry, const QString& name, const QString& program) {
    if (!QDir().mkpath(AutostartFolder()))
        return false;
    QByteArray data = AutostartEntry(name, program);
    if (QFileInfo(entry).isFile()) {
        QFile old(entry);
        if (!old.open(QIODevice::ReadOnly))
            return false;
        const QByteArray existing = old.readAll();
        data = UpdatedAutostartEntry(existing, name, program);
        // Rewriting an entry that would not change only wakes the desktop's watchers.
        if (data == existing)
            return true;
    }
    QSaveFile file(entry);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size())
        return false;
    return file.commit();
}

// Major, minor, release and build, as the fixed version record holds them.
using TVersionRecord = std::array<quint16, 4>;

std::optional<TVersionRecord> ReadFixedFileInfo(const QString& versionText) {
    if (versionText.isEmpty())
        return std::nullopt;
    const QStringList parts = versionText.split(u'.');
    TVersionRecord record{};
    if (parts.size() > qsizetype(record.size()))
        return std::nullopt;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        constexpr qsizetype maxDigits = 5;
        if (part.isEmpty() || part.size() > maxDigits)
            return std::nullopt;
        for (const QChar c : part)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        const uint number = part.toUInt();
        if (number > 0xFFFF)
            return std::nullopt;
        record[size_t(i)] = quint16(number);
    }
    return record;
}

#ifdef Q_OS_UNIX
// Nice values are per thread on Linux, so every thread of the process must be set.
QList<id_t> ThreadIds() {
#ifdef Q_OS_LINUX
    QList<id_t> ids;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        bool ok = false;
        const uint id = task.toUInt(&ok);
        if (ok)
            ids.append(id_t(id));
    }
    if (!ids.isEmpty())
        return ids;
#endif
    return {id_t(0)};
}
#endif

} // namespace

bool TAppData::RunFileAtWinStartUp(const QString& FilePath, bool Active) {
    try {
        const QString name = FileNameWithoutExt(FilePath);
        if (name.isEmpty())
            return false;
        const QString entry = AutostartFolder() + name + QStringLiteral(".desktop");
        return Active ? WriteAutostartEntry(entry, name, FilePath) : RemoveAutostartEntry(entry);
    } catch (...) {
        return false;
    }
}

bool TAppData::RunSelfAtWinStartUp(bool Active) {
    return RunFileAtWinStartUp(ExecutablePath(), Active);
}

bool TAppData::Restart() {
    ProcessLauncher& launcher = ProcessLauncher::current();
    const bool started = launcher.startDetached(ExecutablePath(), QStringList());
    launcher.quitApplication();
    return started;
}

bool TAppData::SelfDelete() {
    // No batch file here: a shell waits for this process to end, then removes the executable. The
    // process id and the path reach it as positional parameters, so no character of the path can
    // ever be read as script text.
    const QString script =
        QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; rm -f -- \"$2\"");
    ProcessLauncher& launcher = ProcessLauncher::current();
    const bool started = launcher.startDetached(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), script, QStringLiteral("sh"),
         QString::number(QCoreApplication::applicationPid()), ExecutablePath()});
    launcher.quitApplication();
    return started;
}

void TAppData::HideFromTaskbar() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowType() != Qt::Window)
            continue;
        const bool visible = window->isVisible();
        const Qt::WindowStates state = window->windowState();
        // Changing the window type re-creates the native window hidden and in its normal state.
        window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
        window->setWindowState(state);
        if (visible)
            window->show();
    }
}

bool TAppData::SetMaxPriority() {
#ifdef Q_OS_UNIX
    constexpr int highestNice = -20;
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (current == -1 && errno != 0)
        return false;
    // The lowest nice value the limits and privileges allow is found by trying from the top.
    int reached = current;
    for (int nice = highestNice; nice < current; ++nice)
        if (setpriority(PRIO_PROCESS, 0, nice) == 0) {
            reached = nice;
            break;
        }
    for (const id_t thread : ThreadIds())
        setpriority(PRIO_PROCESS, thread, reached);
    return reached < current || current == highestNice;
#else
    return false;
#endif
}

QString TAppData::CompiledVersion() {
#ifdef PELLIWICK_VERSION
    return QStringLiteral(PELLIWICK_VERSION);
#else
    return QString();
#endif
}

quint16 TAppData::GetVersionInfoMajor(const QString& VersionText) {
    const std::optional<TVersionRecord> record = ReadFixedFileInfo(VersionText);
    return record ? (*record)[0] : 0;
}

quint16 TAppData::GetVersionInfoMinor(const QString& VersionText) {
    const std::optional<TVersionRecord> record = ReadFixedFileInfo(VersionText);
    return record ? (*record)[1] : 0;
}

QString TAppData::GetVersionInfo(bool ShowBuildNo, const QString& VersionText) {
    const std::optional<TVersionRecord> record = ReadFixedFileInfo(VersionText);
    if (!record)
        return QStringLiteral("0");
    QString text = QString::number((*record)[0]) + u'.' + QString::number((*record)[1]) + u'.' +
                   QString::number((*record)[2]);
    if (ShowBuildNo)
        text += u'.' + QString::number((*record)[3]);
    return text;
}

QString TAppData::GetVersionInfoV(const QString& VersionText) {
    return QStringLiteral(" v") + GetVersionInfo(false, VersionText);
}

QString TAppData::GetVersionInfo() {
    return CompiledVersion();
}

bool TAppData::WriteAppDataFolder() {
    return RegWriteString(TRootKey::HKEY_CURRENT_USER, makerKey + AppName, appDataPathName,
                          AppDataFolder(), true);
}

QString TAppData::ReadAppDataFolder(const QString& UninstalledApp) {
    return RegReadString(TRootKey::HKEY_CURRENT_USER, makerKey + UninstalledApp, appDataPathName,
                         QString());
}

bool TAppData::WriteInstalationFolder() {
    return RegWriteString(TRootKey::HKEY_CURRENT_USER, makerKey + AppName, installPathName,
                          CurFolder(), true);
}

QString TAppData::ReadInstalationFolder(const QString& UninstalledApp) {
    return RegReadString(TRootKey::HKEY_CURRENT_USER, makerKey + UninstalledApp, installPathName,
                         QString());
}

void TAppData::RegisterUninstaller() {
    const QString key = uninstallKey + AppName;
    RegWriteString(TRootKey::HKEY_CURRENT_USER, key, QStringLiteral("DisplayName"), AppName, true);
    RegWriteString(TRootKey::HKEY_CURRENT_USER, key, QStringLiteral("UninstallString"),
                   SysDir() + QStringLiteral("Uninstall.exe"), true);
    WriteAppDataFolder();
    WriteInstalationFolder();
}
