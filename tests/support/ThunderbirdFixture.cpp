/*
 * Builds a Thunderbird folder on disk from fixed ini texts and seeded random mail files. It then
 * judges a finished restore by comparing trees with TreeDifferences and comparing profiles.ini
 * with the baseline in FIniBefore. The constructor writes everything and records the ini it wrote,
 * and acceptCurrentIni moves that baseline forward between restores. newProfileState and
 * replacedState return one short word for a recognised end state, or else a sentence naming the
 * first mismatch, so a test can compare the result with a single string.
 */
#include "ThunderbirdFixture.h"

#include "FixtureFiles.h"
#include "RandomBytes.h"
#include "TreeDifferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Profile0, the default, is listed after Profile1, and the text holds two sections beginning with
// [Profile, which newProfileState counts to number the next one.
const QByteArray Ini = "[Install4F96D1932A9F858E]\n"
                       "Default=k1m2n3p4.default-release\n"
                       "Locked=1\n"
                       "\n"
                       "[Profile1]\n"
                       "Name=work\n"
                       "IsRelative=1\n"
                       "Path=w5x6y7z8.work\n"
                       "\n"
                       "[Profile0]\n"
                       "Name=default-release\n"
                       "IsRelative=1\n"
                       "Path=k1m2n3p4.default-release\n"
                       "Default=1\n"
                       "\n"
                       "[General]\n"
                       "StartWithLastProfile=1\n"
                       "Version=2\n";

// Names the same default profile and lock flag as the Install section of profiles.ini.
const QByteArray Installs = "[4F96D1932A9F858E]\n"
                            "Default=k1m2n3p4.default-release\n"
                            "Locked=1\n";

// The link stores Target exactly as given, so a relative Target resolves against the link's own
// folder, whichever copy that folder is.
bool Symlink(const QString& Target, const QString& Link) {
    return symlink(QFile::encodeName(Target).constData(), QFile::encodeName(Link).constData()) == 0;
}

// Backup: whether From is a backup, whose files may have more names in other backups.
QString Differences(const QString& From, const QString& To, bool Backup) {
    // Joins whatever TreeDifferences reports into one comma-separated string, so an empty result
    // means it reported nothing.
    return TreeDifferences(From, To, ThunderbirdFixture::SessionLocks(), Backup)
        .join(QStringLiteral(", "));
}

} // namespace

// FFolder is cleaned and given exactly one trailing slash, so every path below is built by plain
// appending. Both baselines start as the texts about to be written.
ThunderbirdFixture::ThunderbirdFixture(const QString& Folder)
    : FFolder(QDir::cleanPath(Folder) + u'/'), FIniBefore(Ini), FInstallsBefore(Installs) {
    WriteFile(iniPath(), Ini);
    WriteFile(FFolder + QStringLiteral("installs.ini"), Installs);

    const QString profile = defaultProfile();
    WriteFile(profile + QStringLiteral("prefs.js"),
              "user_pref(\"mail.server.server1.name\", \"Local Folders\");\n");
    WriteFile(profile + QStringLiteral("compatibility.ini"),
              QByteArray("[Compatibility]\nLastVersion=") + LastVersion +
                  "_20231120100000/20231120100000\nLastOSABI=Linux_x86_64-gcc3\n");
    // Fixed seeds 1 to 4 make every run write the same bytes, in files ranging from 300000 bytes
    // down to an empty Trash.
    WriteFile(profile + QStringLiteral("Mail/Local Folders/Inbox"), RandomBytes(300000, 1));
    WriteFile(profile + QStringLiteral("Mail/Local Folders/Inbox.msf"), RandomBytes(5000, 2));
    WriteFile(profile + QStringLiteral("Mail/Local Folders/Trash"), QByteArray());
    WriteFile(profile + QStringLiteral("ImapMail/imap.example.org/INBOX"), RandomBytes(100000, 3));
    WriteFile(profile + QStringLiteral("key4.db"), RandomBytes(2000, 4));
    // Two names of one file.
    QCOMPARE(link(QFile::encodeName(profile + QStringLiteral("ImapMail/imap.example.org/INBOX"))
                      .constData(),
                  QFile::encodeName(profile + QStringLiteral("ImapMail/imap.example.org/Archive"))
                      .constData()),
             0);
    // On failure QVERIFY and QCOMPARE record the failure and return from the constructor, so the
    // remaining steps are skipped.
    QVERIFY(Symlink(QStringLiteral("Local Folders"), profile + QStringLiteral("Mail/current")));
    // An empty folder, so the comparisons also show whether empty folders come through a copy.
    QVERIFY(QDir().mkpath(profile + QStringLiteral("storage/permanent")));
    // The lock of the Thunderbird session the profile was last open in.
    QVERIFY(Symlink(QStringLiteral("127.0.0.1:+4242"), profile + QStringLiteral("lock")));
    WriteFile(profile + QStringLiteral(".parentlock"), QByteArray());
    // key4.db gets 0600 and the profile folder 0700, giving modes a copy has to keep;
    // newProfileState requires 0700 on a restored folder.
    QCOMPARE(chmod(QFile::encodeName(profile + QStringLiteral("key4.db")).constData(), 0600), 0);
    // Where the file system takes them, an extended attribute that must come along.
    setxattr(QFile::encodeName(profile + QStringLiteral("prefs.js")).constData(),
             "user.pelliwick.test", "1", 1, 0);
    QCOMPARE(chmod(QFile::encodeName(profile).constData(), 0700), 0);

    // The work profile holds only prefs.js and one small mailbox, enough to tell it apart from the
    // default one.
    const QString work = workProfile();
    WriteFile(work + QStringLiteral("prefs.js"), "user_pref(\"work\", true);\n");
    WriteFile(work + QStringLiteral("Mail/Local Folders/Inbox"), "From work\n");
    QCOMPARE(chmod(QFile::encodeName(work).constData(), 0700), 0);
}

// Bare entry names with no folder, used both by the tree comparisons and by the check that neither
// lock came along into a restored profile.
QSet<QByteArray> ThunderbirdFixture::SessionLocks() {
    return {QByteArrayLiteral("lock"), QByteArrayLiteral(".parentlock")};
}

// Reads profiles.ini from disk now, so the next newProfileState compares against it and numbers
// the new section from its own [Profile count.
void ThunderbirdFixture::acceptCurrentIni() {
    FIniBefore = Contents(iniPath());
}

QString ThunderbirdFixture::newProfileState(const QString& Name, const QString& Backup) const {
    // Eight lowercase letters or digits, a dot, then exactly Name, as in k1m2n3p4.default-release;
    // Name is escaped so its dots match only dots.
    const QRegularExpression finalName(QStringLiteral("^[a-z0-9]{8}\\.") +
                                       QRegularExpression::escape(Name) + u'$');
    QStringList finals;
    QStringList leftovers;
    // Hidden and system entries are listed too. A .restoring entry counts as a leftover only when
    // it does not also match the final name.
    for (const QString& entry : QDir(FFolder).entryList(QDir::AllEntries | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot)) {
        if (finalName.match(entry).hasMatch())
            finals << entry;
        else if (entry.endsWith(u'.' + Name + QStringLiteral(".restoring")))
            leftovers << entry;
    }
    const QByteArray ini = Contents(iniPath());
    const QString pendingPath = FFolder + QStringLiteral("profiles.ini.pending");
    const bool pending = QFileInfo::exists(pendingPath);
    // With the fixture's ini, the two sections [Profile1] and [Profile0] give number 2, so the
    // expected new section is [Profile2].
    const qsizetype number = FIniBefore.count("[Profile");
    // The baseline already ends in a newline, so the leading newline leaves one blank line before
    // the appended section.
    const auto expectedIni = [&](const QString& Folder) {
        return FIniBefore + "\n[Profile" + QByteArray::number(number) + "]\nName=" + Name.toUtf8() +
               "\nIsRelative=1\nPath=" + Folder.toUtf8() + '\n';
    };
    // Empty when the folder matches Backup, has mode exactly 0700 with no special bits, and holds
    // neither session lock; otherwise the problems are concatenated. lstat reads the entry itself,
    // so a symbolic link standing in for the folder fails the mode test.
    const auto complete = [&](const QString& Folder) {
        const QString path = FFolder + Folder;
        QString problem = Differences(Backup, path, true);
        struct stat status {};
        if (lstat(QFile::encodeName(path).constData(), &status) != 0 ||
            (status.st_mode & 07777) != 0700)
            problem += QStringLiteral(" (the folder is not 0700)");
        // exists() follows links and the lock link points nowhere, so a copied lock link is caught
        // only by isSymLink().
        for (const QByteArray& lock : SessionLocks())
            if (QFileInfo(path + u'/' + QLatin1String(lock)).exists() ||
                QFileInfo(path + u'/' + QLatin1String(lock)).isSymLink())
                problem += QStringLiteral(" (the session's ") + QLatin1String(lock) +
                           QStringLiteral(" came along)");
        return problem;
    };
    // With profiles.ini untouched, the restore either did nothing or staged the new ini in
    // profiles.ini.pending, next to exactly one complete folder.
    if (ini == FIniBefore) {
        if (finals.isEmpty())
            return QStringLiteral("old");
        if (finals.size() == 1 && pending && Contents(pendingPath) == expectedIni(finals[0])) {
            const QString problem = complete(finals[0]);
            return problem.isEmpty() ? QStringLiteral("pending")
                                     : QStringLiteral("pending, but the folder is not "
                                                      "complete: ") +
                                           problem;
        }
        // Every other unchanged-ini case lands here, including a pending file with other contents
        // and more than one final folder.
        return QStringLiteral("a folder without a profile: ") + finals.join(QStringLiteral(", ")) +
               (pending ? QStringLiteral(" (with profiles.ini.pending)") : QString());
    }
    // profiles.ini changed, so exactly one matching folder must exist for the change to be the
    // expected one.
    if (finals.size() != 1)
        return QStringLiteral("profiles.ini changed, and the folders are: ") +
               finals.join(QStringLiteral(", "));
    if (ini != expectedIni(finals[0]))
        return QStringLiteral("profiles.ini is not the old one with one section added:\n") +
               QString::fromUtf8(ini);
    if (const QString problem = complete(finals[0]); !problem.isEmpty())
        return QStringLiteral("registered, but the folder is not complete: ") + problem;
    // Runs only after the ini and the folder pass, so each result names the first mismatch in this
    // order.
    if (Contents(FFolder + QStringLiteral("profiles.ini.before-restore")) != FIniBefore)
        return QStringLiteral("profiles.ini.before-restore is not profiles.ini as it was");
    // A pending file or a .restoring leftover turns an otherwise finished restore into a failure.
    if (pending || !leftovers.isEmpty())
        return QStringLiteral("new, but the restore left ") +
               (pending ? QStringLiteral("profiles.ini.pending ") : QString()) +
               leftovers.join(QStringLiteral(", "));
    return QStringLiteral("new");
}

QString ThunderbirdFixture::replacedState(const QString& Profile, const QString& Pristine,
                                          const QString& Backup) {
    // cleanPath drops a trailing slash, so fileName() is the folder's own name, such as
    // k1m2n3p4.default-release, and dir() is its parent.
    const QFileInfo info(QDir::cleanPath(Profile));
    const QDir parent = info.dir();
    const QString base = info.fileName();
    const QString profile = info.filePath();
    const QString staging = profile + QStringLiteral(".restoring");
    // The expected aside is base.before-restore- plus a timestamp shaped YYYY-MM-DDTHH-MM-SS,
    // optionally followed by a dash and digits.
    const QRegularExpression asideName(
        u'^' + QRegularExpression::escape(base) +
        QStringLiteral("\\.before-restore-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d(-\\d+)?$"));
    QStringList asides;
    // Collected by the looser prefix, so an aside with a wrong timestamp is reported rather than
    // overlooked.
    for (const QString& entry :
         parent.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (entry.startsWith(base + QStringLiteral(".before-restore")))
            asides << entry;
    // A symbolic link in the profile's place does not count as a profile.
    const bool hasProfile = QFileInfo(profile).isDir() && !QFileInfo(profile).isSymLink();
    const bool hasStaging = QFileInfo::exists(staging);
    // A profile in place and nothing moved aside: the restore either did nothing or changed the
    // profile directly, and Pristine is compared as a plain tree, not as a backup.
    if (hasProfile && asides.isEmpty()) {
        const QString changed = Differences(Pristine, profile, false);
        return changed.isEmpty() ? QStringLiteral("old")
                                 : QStringLiteral("the profile changed: ") + changed;
    }
    // Also reached when neither a profile nor an aside exists, which reports an empty list.
    if (asides.size() != 1 || !asideName.match(asides[0]).hasMatch())
        return QStringLiteral("the profile was moved aside as: ") +
               asides.join(QStringLiteral(", "));
    if (const QString changed = Differences(Pristine, parent.filePath(asides[0]), false);
        !changed.isEmpty())
        return QStringLiteral("the profile moved aside is not the old one: ") + changed;
    // With the old profile aside and a new one in place, the restore finished, so a staging folder
    // left behind is its only remaining fault.
    if (hasProfile) {
        if (const QString problem = Differences(Backup, profile, true); !problem.isEmpty())
            return QStringLiteral("the restored profile is not the backup: ") + problem;
        return hasStaging ? QStringLiteral("new, but the staging folder is left")
                          : QStringLiteral("new");
    }
    // No profile in place: only a complete staging copy makes this the valid stop after the old
    // profile was moved aside.
    if (!hasStaging)
        return QStringLiteral("no profile, and no copy of the backup either");
    if (const QString problem = Differences(Backup, staging, true); !problem.isEmpty())
        return QStringLiteral("no profile, and the copy is not complete: ") + problem;
    return QStringLiteral("moved aside");
}

// The script always sleeps first, whatever its arguments, and prints VersionLine only when its
// first argument is exactly --version; with DelaySeconds 0 it runs sleep 0, which returns at once.
void ThunderbirdFixture::WriteFakeProgram(const QString& Folder, const QByteArray& VersionLine,
                                          int DelaySeconds) {
    const QString program = QDir(Folder).filePath(QStringLiteral("thunderbird"));
    WriteFile(program, "#!/bin/sh\n"
                       "sleep " +
                           QByteArray::number(DelaySeconds) +
                           "\n"
                           "if [ \"$1\" = --version ]; then echo '" +
                           VersionLine + "'; fi\n");
    // Mode 0755 lets the script be started directly through its #!/bin/sh line.
    QCOMPARE(chmod(QFile::encodeName(program).constData(), 0755), 0);
}

// Both paths go through cleanPath, so a trailing slash on From is dropped and cp copies the folder
// itself; if To is an existing folder, cp puts From inside it. The -- keeps a path beginning with
// a dash from being read as an option.
bool ThunderbirdFixture::CopyAsIs(const QString& From, const QString& To) {
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral("--"),
                                    QDir::cleanPath(From), QDir::cleanPath(To)});
    // False when cp fails to finish within 60 seconds, crashes, or exits non-zero.
    return cp.waitForFinished(60000) && cp.exitStatus() == QProcess::NormalExit &&
           cp.exitCode() == 0;
}
