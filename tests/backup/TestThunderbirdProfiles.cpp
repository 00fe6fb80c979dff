/*
 * Checks which profile folder DefaultThunderbirdProfile picks under a home folder. Each row writes
 * profiles.ini files at the plain, snap or flatpak place below a fresh temporary home and creates
 * the listed folders. It then expects the chosen folder as a path below home with a trailing
 * slash, or an empty text when nothing is picked. Rows cover the order of rules inside one file
 * (the install section's Default, then Default=1, then the first profile), how relative and
 * absolute paths resolve, and the move from the plain place to snap when the chosen folder is
 * missing.
 */
#include "FixtureFiles.h"
#include "ThunderbirdProfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace {

// profiles.ini contents keyed by their path below the home folder; "{HOME}" stands for the
// temporary home so absolute paths can be written into the fixtures.
using IniFiles = QMap<QString, QByteArray>;

// Paths below the home where each of the three installs keeps its profiles.ini.
const QString Plain = QStringLiteral(".thunderbird/profiles.ini");
const QString Snap = QStringLiteral("snap/thunderbird/common/.thunderbird/profiles.ini");
const QString Flatpak =
    QStringLiteral(".var/app/org.mozilla.Thunderbird/.thunderbird/profiles.ini");

} // namespace

class TestThunderbirdProfiles : public QObject {
    Q_OBJECT

private slots:
    void defaultProfile_data();
    void defaultProfile();
};

void TestThunderbirdProfiles::defaultProfile_data() {
    QTest::addColumn<IniFiles>("inis");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("expected");

    // The first profile is neither marked nor installed, so each rule below shows on its own.
    const QByteArray threeProfiles =
        "[Profile0]\nName=first\nIsRelative=1\nPath=first\n\n"
        "[Profile1]\nName=marked\nIsRelative=1\nPath=marked\nDefault=1\n\n"
        "[Profile2]\nName=installed\nIsRelative=1\nPath=installed\n\n";
    const QStringList threeFolders{QStringLiteral(".thunderbird/first"),
                                   QStringLiteral(".thunderbird/marked"),
                                   QStringLiteral(".thunderbird/installed")};

    // The install section's Default names "installed", and that wins over Default=1 on [Profile1].
    QTest::newRow("install default beats Default=1")
        << IniFiles{{Plain,
                     threeProfiles + "[InstallFDC34C9F024745EB]\nDefault=installed\nLocked=1\n"}}
        << threeFolders << QStringLiteral(".thunderbird/installed/");
    // A General section alone leaves Default=1 in charge.
    QTest::newRow("Default=1 without install section")
        << IniFiles{{Plain, "[General]\nStartWithLastProfile=1\n\n" + threeProfiles}}
        << threeFolders << QStringLiteral(".thunderbird/marked/");
    // An install Default that names no listed profile is passed over.
    QTest::newRow("missing install default falls back to Default=1")
        << IniFiles{{Plain, threeProfiles + "[Install1]\nDefault=gone\n"}} << threeFolders
        << QStringLiteral(".thunderbird/marked/");
    // Without IsRelative, a path still resolves below the ini's folder.
    QTest::newRow("first profile when nothing is marked")
        << IniFiles{{Plain, "[Profile0]\nPath=first\n[Profile1]\nPath=second\n"}}
        << QStringList{QStringLiteral(".thunderbird/first"), QStringLiteral(".thunderbird/second")}
        << QStringLiteral(".thunderbird/first/");
    // "{HOME}/elsewhere/./p" comes back cleaned as "elsewhere/p/".
    QTest::newRow("absolute paths")
        << IniFiles{{Plain, "[Profile0]\nIsRelative=0\nPath={HOME}/elsewhere/./p\n"
                            "[Install1]\nDefault={HOME}/elsewhere/./p\n"}}
        << QStringList{QStringLiteral("elsewhere/p")} << QStringLiteral("elsewhere/p/");
    // "../mail/p" taken from .thunderbird resolves to mail/p directly below home.
    QTest::newRow("relative path going upwards")
        << IniFiles{{Plain, "[Profile0]\nIsRelative=1\nPath=../mail/p\nDefault=1\n"}}
        << QStringList{QStringLiteral("mail/p")} << QStringLiteral("mail/p/");
    // "/nested" with IsRelative=1 is still joined to the ini's folder, giving .thunderbird/nested,
    // and the install Default matches the listed Path text.
    QTest::newRow("install default keeps the listed profile relative")
        << IniFiles{{Plain, "[Profile0]\nPath=decoy\n[Profile1]\nIsRelative=1\nPath=/nested\n"
                            "[Install1]\nDefault=/nested\n"}}
        << QStringList{QStringLiteral(".thunderbird/decoy"), QStringLiteral(".thunderbird/nested")}
        << QStringLiteral(".thunderbird/nested/");
    // The first file's chosen folder does not exist, so the snap file is read next.
    QTest::newRow("missing profile folder tries snap next")
        << IniFiles{{Plain, "[Profile0]\nPath=gone.default\nDefault=1\n"},
                    {Snap, "[Profile0]\nPath=s.default\nDefault=1\n"}}
        << QStringList{QStringLiteral("snap/thunderbird/common/.thunderbird/s.default")}
        << QStringLiteral("snap/thunderbird/common/.thunderbird/s.default/");
    QTest::newRow("plain install wins over snap")
        << IniFiles{{Plain, "[Profile0]\nPath=p\n"}, {Snap, "[Profile0]\nPath=s\n"}}
        << QStringList{QStringLiteral(".thunderbird/p"),
                       QStringLiteral("snap/thunderbird/common/.thunderbird/s")}
        << QStringLiteral(".thunderbird/p/");
    QTest::newRow("flatpak")
        << IniFiles{{Flatpak, "[Profile0]\nIsRelative=1\nPath=f.default\n"}}
        << QStringList{QStringLiteral(".var/app/org.mozilla.Thunderbird/.thunderbird/f.default")}
        << QStringLiteral(".var/app/org.mozilla.Thunderbird/.thunderbird/f.default/");
    // A profile folder with no profiles.ini anywhere is not picked.
    QTest::newRow("no profiles.ini")
        << IniFiles{} << QStringList{QStringLiteral(".thunderbird/orphan.default")} << QString();
    // Unreadable content yields no profile, even though a folder named Path exists.
    QTest::newRow("garbled profiles.ini")
        << IniFiles{{Plain, QByteArray("\xff\xfe[Profile0\0\n==\n", 16) + "[]\nPath\n[Install]\n"}}
        << QStringList{QStringLiteral(".thunderbird/Path")} << QString();
    // " Path = Prüfil = 1 " splits at the first '=' and both sides are trimmed, giving "Prüfil =
    // 1". Lines starting with '#', indented headers and tab-separated keys are handled, and CRLF
    // endings are accepted.
    QTest::newRow("CRLF, comments, blanks and UTF-8")
        << IniFiles{{Plain, "\xEF\xBB\xBF; written by hand\r\n"
                            "[Profile0]\r\nPath=other\r\n\r\n"
                            "  [Profile1]  \r\n# Path=commented\r\n"
                            "  IsRelative = 1 \r\n Path = Pr\xC3\xBC"
                            "fil = 1 \r\n"
                            "\tDefault\t=\t1\r\n"}}
        << QStringList{QStringLiteral(".thunderbird/other"),
                       QStringLiteral(".thunderbird/Prüfil = 1")}
        << QStringLiteral(".thunderbird/Prüfil = 1/");
}

void TestThunderbirdProfiles::defaultProfile() {
    QFETCH(IniFiles, inis);
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    for (auto it = inis.cbegin(); it != inis.cend(); ++it) {
        // "{HOME}" is replaced with the real temporary path before each file is written.
        const QByteArray content = QByteArray(it.value()).replace("{HOME}", home.path().toUtf8());
        WriteFile(home.filePath(it.key()), content);
    }
    for (const QString& folder : folders)
        QVERIFY(QDir().mkpath(home.filePath(folder)));

    // An empty expected value stays empty instead of becoming home plus "/".
    const QString want = expected.isEmpty() ? QString() : home.path() + u'/' + expected;
    QCOMPARE(DefaultThunderbirdProfile(home.path()), want);
}

QTEST_GUILESS_MAIN(TestThunderbirdProfiles)
#include "TestThunderbirdProfiles.moc"
