/*
 * Finds the default Thunderbird profile folder by reading profiles.ini in each install folder in
 * turn and returning the first profile that resolves to an existing folder. ParseProfilesIni turns
 * the file into a list of [ProfileN] entries plus the Default= values of the [Install...]
 * sections. ProfileFromIni tries the [Install] defaults first, then the Default=1 profiles, then
 * the first profile, and ResolveProfile turns each candidate into an absolute folder with a
 * trailing '/'. Nothing is cached: each call reads the files again.
 */
#include "ThunderbirdProfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

namespace {

struct ProfileEntry {
    QString Path;
    bool IsRelative = false;
    bool IsDefault = false;
};

struct ProfilesIni {
    QList<ProfileEntry> Profiles;
    QStringList InstallDefaults;
};

// profiles.ini is a few hundred bytes; the cap keeps a runaway file or device from being slurped.
constexpr qint64 MaxIniSize = 1024 * 1024;

enum class Section { Other, Profile, Install };

// Empty text is not digits, so a bare "[Profile]" is no profile.
bool IsDigitsOnly(QStringView Text) {
    if (Text.isEmpty())
        return false;
    for (const QChar c : Text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

Section SectionKind(QStringView Name) {
    // Thunderbird only walks Profile0, Profile1, ..., so other Profile* names are not profiles.
    if (Name.startsWith(u"Profile", Qt::CaseInsensitive) && IsDigitsOnly(Name.mid(7)))
        return Section::Profile;
    // A bare "[Install]" with nothing after the word counts as another section.
    if (Name.startsWith(u"Install", Qt::CaseInsensitive) && Name.size() > 7)
        return Section::Install;
    return Section::Other;
}

// Hand-edited files vary in letter case, and accepting any case costs nothing.
void ApplyProfileKey(ProfileEntry& Entry, QStringView Key, const QString& Value) {
    if (Key.compare(u"Path", Qt::CaseInsensitive) == 0)
        Entry.Path = Value;
    else if (Key.compare(u"IsRelative", Qt::CaseInsensitive) == 0)
        Entry.IsRelative = Value == u"1";
    else if (Key.compare(u"Default", Qt::CaseInsensitive) == 0)
        Entry.IsDefault = Value == u"1";
}

QStringList ReadLines(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most MaxIniSize bytes are read, and a longer file is cut there. A leading byte-order mark
    // is dropped so that it does not stick to the first line.
    QString text = QString::fromUtf8(file.read(MaxIniSize));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Files copied from other systems may break lines with CR LF or a lone CR.
    text.replace(u'\r', u'\n');
    // Turning CR into LF makes CR LF two breaks, and the empty lines this makes are dropped here.
    return text.split(u'\n', Qt::SkipEmptyParts);
}

ProfilesIni ParseProfilesIni(const QString& FileName) {
    ProfilesIni ini;
    Section section = Section::Other;
    for (const QString& rawLine : ReadLines(FileName)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Every Profile section opens a new entry at once, even one with no keys, so the keys
            // that follow always land in the last entry. Keys before any Profile section, or in
            // other sections, are ignored unless they are an Install Default.
            section = SectionKind(QStringView(line).sliced(1, line.size() - 2).trimmed());
            if (section == Section::Profile)
                ini.Profiles.emplaceBack();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // A line without '=', or with nothing before it, is skipped.
        if (equals <= 0)
            continue;
        const QStringView key = QStringView(line).first(equals).trimmed();
        const QString value = line.sliced(equals + 1).trimmed();
        if (section == Section::Profile)
            ApplyProfileKey(ini.Profiles.last(), key, value);
        else if (section == Section::Install && key.compare(u"Default", Qt::CaseInsensitive) == 0 &&
                 !value.isEmpty())
            ini.InstallDefaults.append(value);
    }
    return ini;
}

// A path without a leading '/' cannot be absolute whatever IsRelative claims.
QString ResolveProfile(const QString& IniFolder, const QString& Path, bool IsRelative) {
    if (Path.isEmpty())
        return {};
    // Example: IniFolder "/home/a/.thunderbird", Path "x.default", IsRelative false. There is no
    // leading '/', so the result is "/home/a/.thunderbird/x.default/" if that folder exists, else
    // empty.
    const bool relative = IsRelative || !Path.startsWith(u'/');
    const QString folder = QDir::cleanPath(relative ? IniFolder + u'/' + Path : Path);
    return QFileInfo(folder).isDir() ? folder + u'/' : QString();
}

// The [Install] entry only names a path; the profile listing that path knows how it is meant.
bool InstallPathIsRelative(const ProfilesIni& Ini, const QString& Path) {
    // Paths compare exactly and the first match decides. A path that no profile lists counts as
    // absolute, though ResolveProfile still treats one without '/' as relative.
    for (const ProfileEntry& entry : Ini.Profiles)
        if (entry.Path == Path)
            return entry.IsRelative;
    return false;
}

QString ProfileFromIni(const QString& IniFolder) {
    const ProfilesIni ini = ParseProfilesIni(IniFolder + QStringLiteral("/profiles.ini"));
    for (const QString& path : ini.InstallDefaults) {
        const QString found = ResolveProfile(IniFolder, path, InstallPathIsRelative(ini, path));
        if (!found.isEmpty())
            return found;
    }
    for (const ProfileEntry& entry : ini.Profiles) {
        const QString found =
            entry.IsDefault ? ResolveProfile(IniFolder, entry.Path, entry.IsRelative) : QString();
        if (!found.isEmpty())
            return found;
    }
    // Only the first profile is tried as the last resort; if its folder does not exist, later
    // profiles are not tried.
    if (ini.Profiles.isEmpty())
        return {};
    const ProfileEntry& first = ini.Profiles.first();
    return ResolveProfile(IniFolder, first.Path, first.IsRelative);
}

} // namespace

QString DefaultThunderbirdProfile(const QString& HomeFolder) {
    for (const QString& folder : ThunderbirdFolders(HomeFolder)) {
        const QString profile = ProfileFromIni(folder);
        if (!profile.isEmpty())
            return profile;
    }
    return {};
}

QStringList ThunderbirdFolders(const QString& HomeFolder) {
    if (HomeFolder.isEmpty())
        return {};
    // A relative HomeFolder is made absolute against the current folder.
    const QString home = QFileInfo(HomeFolder).absoluteFilePath();
    static const QStringList iniFolders{
        QStringLiteral(".thunderbird"),
        QStringLiteral("snap/thunderbird/common/.thunderbird"),
        QStringLiteral(".var/app/org.mozilla.Thunderbird/.thunderbird"),
    };
    QStringList folders;
    for (const QString& folder : iniFolders)
        folders << home + u'/' + folder;
    return folders;
}

QString ThunderbirdFolderWithProfilesIni(const QString& HomeFolder) {
    for (const QString& folder : ThunderbirdFolders(HomeFolder))
        if (QFileInfo::exists(folder + QStringLiteral("/profiles.ini")))
            return folder;
    return {};
}
