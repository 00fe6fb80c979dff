/*
 * Checks ProfilesIni on raw profiles.ini bytes, both reading and appending. The reading test
 * builds one from bytes, then checks its profiles, the next free profile number, whether a newly
 * added profile would be seen, and name lookups. The appending test adds a profile with
 * withProfileAdded and requires the result to be the old bytes plus one section. That result must
 * read back with the new profile found.
 */
#include "ProfilesIni.h"

#include <QTest>

// profiles.ini read as Thunderbird reads it, and a profile added by appending one section.
class TestProfilesIni : public QObject {
    Q_OBJECT

private slots:
    void readsProfilesAsThunderbird_data();
    void readsProfilesAsThunderbird();
    void addsOneSectionAfterTheOldBytes_data();
    void addsOneSectionAfterTheOldBytes();
};

namespace {

// "K:name:path" of each profile, "!" before the path when IsRelative= is missing.
QStringList Listed(const ProfilesIni& Ini) {
    // profiles() is listed in profile-number order, as the first row shows: Profile1 comes first
    // in the file but second here.
    QStringList listed;
    for (const ProfilesIni::Profile& profile : Ini.profiles())
        listed << QString::number(profile.number) + u':' + profile.name + u':' +
                      (profile.hasIsRelative ? QString() : QStringLiteral("!")) + profile.path;
    return listed;
}

} // namespace

void TestProfilesIni::readsProfilesAsThunderbird_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("profiles");
    QTest::addColumn<int>("nextNumber");
    QTest::addColumn<bool>("newOneSeen");

    // The non-profile sections are ignored, and the next number is 2 because 0 and 1 are taken.
    QTest::newRow("as Thunderbird writes it")
        << QByteArray("[Profile1]\nName=work\nIsRelative=1\nPath=b.work\n\n"
                      "[Profile0]\nName=default\nIsRelative=1\nPath=a.default\nDefault=1\n\n"
                      "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
                      "[InstallFDC34C9F024745EB]\nDefault=a.default\nLocked=1\n\n")
        << QStringList{QStringLiteral("0:default:a.default"), QStringLiteral("1:work:b.work")} << 2
        << true;
    // The first free number fills the gap, so that the walk reaches every profile.
    QTest::newRow("a gap is filled first")
        << QByteArray("[Profile0]\nName=a\nIsRelative=1\nPath=a\n"
                      "[Profile2]\nName=c\nIsRelative=1\nPath=c\n")
        << QStringList{QStringLiteral("0:a:a"), QStringLiteral("2:c:c")} << 1 << true;
    // With no profile section, numbering starts at 0.
    QTest::newRow("no profiles yet")
        << QByteArray("[General]\nStartWithLastProfile=1\n") << QStringList() << 0 << true;
    // Thunderbird's walk stops at a section without IsRelative=: a profile after it is unseen.
    QTest::newRow("walk stops early")
        << QByteArray("[Profile0]\nName=a\nPath=a\n[Profile1]\nName=b\nIsRelative=1\nPath=b\n")
        << QStringList{QStringLiteral("0:a:!a"), QStringLiteral("1:b:b")} << 2 << false;
    // Names as written: other spellings are no profile sections to Thunderbird, and a header
    // followed by more than blanks is broken, so its keys belong to no section.
    QTest::newRow("names as written")
        << QByteArray("[profile0]\nName=lower\nIsRelative=1\n"
                      "[Profile01]\nName=zero\nIsRelative=1\n"
                      "[Profile0] x\nName=broken\nIsRelative=1\n"
                      "[Profile0]  \nname=key case\nName = blank\nIsRelative=1\n")
        << QStringList{QStringLiteral("0::")} << 1 << true;
    // The BOM, leading blanks, ';' and '#' lines and CR LF are all skipped. A value is split at
    // its first '=' and keeps its trailing blank. Keys from both [Profile0] headers make one
    // profile, and the path is read as UTF-8.
    QTest::newRow("comments, CR LF, BOM, repeated sections")
        << QByteArray("\xEF\xBB\xBF; Profile written by hand\r\n"
                      "  [Profile0]\r\n# Name=commented\r\n\tName=tabbed=yes \r\n"
                      "[General]\r\nVersion=2\r\n[Profile0]\r\nIsRelative=1\r\n"
                      "Path=P\xC3\xBC\r\n")
        << QStringList{QStringLiteral("0:tabbed=yes :Pü")} << 1 << true;
    // [Profile0] has no keys and so is no profile, which leaves number 0 free; IsRelative=0 keeps
    // the absolute path as written.
    QTest::newRow("empty sections do not exist")
        << QByteArray("[Profile0]\n[Profile1]\nIsRelative=0\nName=b\nPath=/abs\n")
        << QStringList{QStringLiteral("1:b:/abs")} << 0 << true;
}

void TestProfilesIni::readsProfilesAsThunderbird() {
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, profiles);
    QFETCH(int, nextNumber);
    QFETCH(bool, newOneSeen);
    const ProfilesIni ini(contents);
    QCOMPARE(Listed(ini), profiles);
    QCOMPARE(ini.nextNumber(), nextNumber);
    QCOMPARE(ini.whyNewProfileUnseen().isEmpty(), newOneSeen);
    // Names are the same without regard to case, also beyond ASCII.
    for (const ProfilesIni::Profile& profile : ini.profiles()) {
        // Comparing pointers shows findByName returns the entry inside profiles(), not a copy.
        QCOMPARE(ini.findByName(profile.name.toUpper()), &profile);
        QCOMPARE(ini.findByName(profile.name.toLower()), &profile);
    }
    QCOMPARE(ini.findByName(QStringLiteral("no such profile")), nullptr);
}

void TestProfilesIni::addsOneSectionAfterTheOldBytes_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("added");

    // The added section is Name, IsRelative=1 and Path, each on its own line.
    const QByteArray section = "[Profile1]\nName=Ärger 2\nIsRelative=1\nPath=x1y2z3w4.Ärger 2\n";
    QTest::newRow("blank line after the last section")
        << QByteArray("[Profile0]\nName=a\nIsRelative=1\nPath=a\n\n") << section;
    // One line end is added before the section so that a blank line separates it from the old one.
    QTest::newRow("no blank line")
        << QByteArray("[Profile0]\nName=a\nIsRelative=1\nPath=a\n") << "\n" + section;
    // The old last line is ended first, then a blank line follows.
    QTest::newRow("no line end at the end")
        << QByteArray("[Profile0]\nName=a\nIsRelative=1\nPath=a") << "\n\n" + section;
    // The file's own CR LF line ends are used for the added bytes.
    QTest::newRow("CR LF") << QByteArray("[Profile0]\r\nName=a\r\nIsRelative=1\r\nPath=a\r\n")
                           << QByteArray(section).replace("\n", "\r\n").prepend("\r\n");
    // In an empty file the section stands alone and takes number 0.
    QTest::newRow("empty file") << QByteArray()
                                << QByteArray(section).replace("Profile1", "Profile0");
}

void TestProfilesIni::addsOneSectionAfterTheOldBytes() {
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, added);
    const QString name = QStringLiteral("Ärger 2");
    const QByteArray updated =
        ProfilesIni(contents).withProfileAdded(name, QStringLiteral("x1y2z3w4.Ärger 2"));
    // The old bytes must come back unchanged, with the new section only after them.
    QCOMPARE(updated, contents + added);
    const ProfilesIni again(updated);
    // A lowercase ä must find a name written with Ä.
    QVERIFY(again.findByName(QStringLiteral("ärger 2")) != nullptr);
    QCOMPARE(again.findByName(name)->path, QStringLiteral("x1y2z3w4.Ärger 2"));
    QVERIFY(again.findByName(name)->isRelative);
    // The new profile must be reachable by Thunderbird's walk through the numbered sections.
    QVERIFY(again.whyNewProfileUnseen().isEmpty());
}

QTEST_GUILESS_MAIN(TestProfilesIni)
#include "TestProfilesIni.moc"
