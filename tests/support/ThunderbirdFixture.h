#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

// A Thunderbird folder as Thunderbird leaves it, made in Folder (for example <home>/.thunderbird):
// profiles.ini with an [Install...] section, two profiles (the default one, Profile0, listed
// after Profile1) and a [General] section; installs.ini; and the two profile folders, the default
// one filled like a real profile (mail files, a hard link, a symbolic link, an empty folder, the
// lock of a running session, compatibility.ini), so that it can be backed up and restored. Also
// the checks of what a restore did to it.
class ThunderbirdFixture {
public:
    // The version the default profile's compatibility.ini names.
    static constexpr const char* LastVersion = "115.5.0";

    explicit ThunderbirdFixture(const QString& Folder);

    // With a trailing '/'.
    QString folder() const { return FFolder; }
    QString iniPath() const { return FFolder + QStringLiteral("profiles.ini"); }
    // profiles.ini and installs.ini as written.
    QByteArray iniBefore() const { return FIniBefore; }
    QByteArray installsBefore() const { return FInstallsBefore; }
    // The profile folders, with a trailing '/'.
    QString defaultProfile() const { return FFolder + QStringLiteral("k1m2n3p4.default-release/"); }
    QString workProfile() const { return FFolder + QStringLiteral("w5x6y7z8.work/"); }

    // Takes profiles.ini as it is now for the one before the next restore.
    void acceptCurrentIni();

    // The session's lock, which a restore leaves out.
    static QSet<QByteArray> SessionLocks();

    // What became of a restore of the backup folder Backup as the new profile Name:
    // "old": profiles.ini as it was and no folder of that name;
    // "new": profiles.ini as it was with a section [ProfileK] for Name appended (K the number of
    //        profiles before), profiles.ini.before-restore as it was, and the profile's folder
    //        a complete copy of Backup (0700), with nothing of the restore left beside it;
    // "pending": profiles.ini as it was, the folder complete, and profiles.ini.pending the new
    //        profiles.ini, which the next restore puts in place;
    // anything else says what is wrong.
    QString newProfileState(const QString& Name, const QString& Backup) const;

    // What became of a restore of Backup in place of the profile folder Profile, whose contents
    // were copied to Pristine before:
    // "old": the profile as it was, nothing beside it;
    // "new": the profile a complete copy of Backup, the old one beside it under its
    //        before-restore name, nothing else;
    // "moved aside": no profile, the old one beside it, and the complete copy in its staging
    //        folder, which the next restore puts in place;
    // anything else says what is wrong.
    static QString replacedState(const QString& Profile, const QString& Pristine,
                                 const QString& Backup);

    // A program "thunderbird" in Folder that prints VersionLine when asked for --version, after
    // DelaySeconds.
    static void WriteFakeProgram(const QString& Folder, const QByteArray& VersionLine,
                                 int DelaySeconds = 0);

    // `cp -a From To`: a copy with the same times and modes, made without the code under test.
    static bool CopyAsIs(const QString& From, const QString& To);

private:
    QString FFolder;
    QByteArray FIniBefore;
    QByteArray FInstallsBefore;
};
