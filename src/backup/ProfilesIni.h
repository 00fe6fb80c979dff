#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A Thunderbird folder's profiles.ini as Thunderbird itself reads it, kept as its bytes so that a
// profile is added by appending one section: every byte already there stays as it was.
// Thunderbird splits lines at CR and LF, passes over lines that start with '#' or ';', takes
// "[name]" as a section (anything but blanks after the ']' spoils it) and "key=value" as a key of
// the section above, names as written and the value up to the line's end; a section exists once
// it has a key, and a section named twice is one. It then walks [Profile0], [Profile1], ... up to
// the first number that is missing or whose section lacks IsRelative=.
class ProfilesIni {
public:
    struct Profile {
        // K of [ProfileK].
        int number = -1;
        QString name;
        QString path;
        bool isRelative = false;
        // Thunderbird's walk stops at a section without IsRelative=.
        bool hasIsRelative = false;
    };

    // Never fails: lines that are neither sections nor keys are passed over, as Thunderbird does.
    explicit ProfilesIni(const QByteArray& Contents = {});

    const QByteArray& contents() const { return FContents; }
    // Every [ProfileK] section, by K.
    const QList<Profile>& profiles() const { return FProfiles; }

    // The profile named Name, compared without regard to case, or nullptr.
    const Profile* findByName(const QString& Name) const;
    // The number a new profile gets: the first K without a [ProfileK], which keeps Thunderbird's
    // walk unbroken.
    int nextNumber() const;
    // Why Thunderbird would not see a profile added as nextNumber(), or an empty text.
    QString whyNewProfileUnseen() const;
    // The contents with [ProfileK] (K = nextNumber()) appended, holding Name=, IsRelative=1 and
    // Path=: the present contents are its first bytes, byte for byte, and its lines end as the
    // file's do (CR LF or LF).
    QByteArray withProfileAdded(const QString& Name, const QString& RelativePath) const;

private:
    QByteArray FContents;
    QList<Profile> FProfiles;
};
