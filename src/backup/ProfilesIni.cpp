#include "ProfilesIni.h"

#include <QMap>

#include <algorithm>

namespace {

// K of a section named exactly "Profile<K>", K written as Thunderbird writes a number (no sign,
// no leading zero); -1 for any other section.
int ProfileNumber(const QByteArray& Section) {
    static const QByteArray prefix("Profile");
    if (!Section.startsWith(prefix))
        return -1;
    const QByteArray digits = Section.mid(prefix.size());
    if (digits.isEmpty() || digits.size() > 9 || (digits.size() > 1 && digits.startsWith('0')))
        return -1;
    if (!std::all_of(digits.cbegin(), digits.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return digits.toInt();
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The section name of a header line (blanks before the '[' already skipped); false when
// Thunderbird takes the line as a broken header, which ends the section above all the same. Its
// tokenizer looks for the closing ']' only after any that follow the '[' at once, and an unclosed
// name runs to the line's end.
bool SectionHeader(const QByteArray& Line, QByteArray& Name) {
    qsizetype start = 1;
    while (start < Line.size() && Line[start] == ']')
        ++start;
    if (start >= Line.size())
        return false;
    const qsizetype end = Line.indexOf(']', start);
    Name = Line.mid(1, end < 0 ? -1 : end - 1);
    for (qsizetype i = end < 0 ? Line.size() : end + 1; i < Line.size(); ++i)
        if (!IsBlank(Line[i]))
            return false;
    return true;
}

} // namespace

ProfilesIni::ProfilesIni(const QByteArray& Contents) : FContents(Contents) {
    QByteArray text = Contents;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    QMap<int, Profile> profiles;
    bool inSection = false;
    int number = -1;
    for (const QByteArray& rawLine : text.replace('\r', '\n').split('\n')) {
        if (rawLine.startsWith('#') || rawLine.startsWith(';'))
            continue;
        qsizetype start = 0;
        while (start < rawLine.size() && IsBlank(rawLine[start]))
            ++start;
        const QByteArray line = rawLine.mid(start);
        if (line.isEmpty())
            continue;
        if (line.startsWith('[')) {
            QByteArray name;
            inSection = SectionHeader(line, name);
            number = inSection ? ProfileNumber(name) : -1;
            continue;
        }
        // The tokenizer looks for the '=' only after any that start the line, and keeps those
        // in the key.
        qsizetype keyStart = 0;
        while (keyStart < line.size() && line[keyStart] == '=')
            ++keyStart;
        const qsizetype equals = line.indexOf('=', keyStart);
        if (!inSection || equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        const QString value = QString::fromUtf8(line.mid(equals + 1));
        if (number < 0)
            continue;
        Profile& profile = profiles[number];
        profile.number = number;
        if (key == "Name")
            profile.name = value;
        else if (key == "Path")
            profile.path = value;
        else if (key == "IsRelative") {
            profile.hasIsRelative = true;
            profile.isRelative = value == u"1";
        }
    }
    FProfiles = profiles.values();
}

const ProfilesIni::Profile* ProfilesIni::findByName(const QString& Name) const {
    for (const Profile& profile : FProfiles)
        if (profile.name.compare(Name, Qt::CaseInsensitive) == 0)
            return &profile;
    return nullptr;
}

int ProfilesIni::nextNumber() const {
    int next = 0;
    for (const Profile& profile : FProfiles) {
        if (profile.number != next)
            break;
        ++next;
    }
    return next;
}

QString ProfilesIni::whyNewProfileUnseen() const {
    const int next = nextNumber();
    for (const Profile& profile : FProfiles)
        if (profile.number < next && !profile.hasIsRelative)
            return QStringLiteral("its section [Profile%1] has no IsRelative= line, and "
                                  "Thunderbird stops reading the profiles there, so it would "
                                  "not see a profile added after it")
                .arg(profile.number);
    return {};
}

QByteArray ProfilesIni::withProfileAdded(const QString& Name, const QString& RelativePath) const {
    const QByteArray end = FContents.contains("\r\n") ? QByteArrayLiteral("\r\n") : "\n";
    QByteArray contents = FContents;
    if (!contents.isEmpty() && !contents.endsWith('\n') && !contents.endsWith('\r'))
        contents += end;
    // A blank line between sections, as Thunderbird writes them.
    if (!contents.isEmpty() && !contents.endsWith(end + end))
        contents += end;
    contents += "[Profile" + QByteArray::number(nextNumber()) + ']' + end;
    contents += "Name=" + Name.toUtf8() + end;
    contents += "IsRelative=1" + end;
    contents += "Path=" + RelativePath.toUtf8() + end;
    return contents;
}
