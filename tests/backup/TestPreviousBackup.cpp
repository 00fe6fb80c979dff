/*
 * Checks that a backup made through BackupCommand shares each unchanged profile file with the
 * newest usable earlier backup and copies the rest. Before each test, init builds a fresh profile
 * and backup root in a temporary folder, and points a RecordingBackupView at them. backUp sets the
 * backup number on that view, clears its recorded messages and runs one BackupCommand. A shared
 * file is told from a copy by comparing inode numbers. Each run also leaves a BackupRecord, read
 * through RecordOf, that gives counts of files and bytes shared.
 */
#include "BackupCommand.h"
#include "BackupFiles.h"
#include "BackupRecord.h"
#include "BackupSources.h"
#include "BenchXfsImage.h"
#include "FixtureFiles.h"
#include "PreviousBackup.h"
#include "RandomBytes.h"
#include "RecordingBackupView.h"
#include "TreeDifferences.h"
#include "UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <ftw.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <memory>

namespace {

// Uses lstat so a symbolic link is not followed; a failed lstat gives 0, which is why callers that
// expect a real file check for a nonzero inode.
ino_t InodeOf(const QString& Path) {
    struct stat status {};
    return lstat(QFile::encodeName(Path).constData(), &status) == 0 ? status.st_ino : 0;
}

// Rewrites a file in place with other bytes of the same size, then gives it back its old
// modification time, as a program may: only the change time tells.
void RewriteKeepingTime(const QString& Path) {
    struct stat before {};
    // The times are taken before writing, since the write itself moves the modification time.
    QCOMPARE(stat(QFile::encodeName(Path).constData(), &before), 0);
    QByteArray bytes = Contents(Path);
    // Inverting every byte makes each byte differ from the old one while the size stays the same.
    for (char& c : bytes)
        c = char(~c);
    const UniqueFd file(open(QFile::encodeName(Path).constData(), O_WRONLY | O_CLOEXEC));
    QVERIFY(file.valid());
    // Writing at offset 0 without O_TRUNC overwrites in place, so the file keeps its size and
    // inode.
    QCOMPARE(pwrite(file.get(), bytes.constData(), size_t(bytes.size()), 0), ssize_t(bytes.size()));
    // Giving back both access and modification times leaves only the change time, which the kernel
    // sets on futimens too, as evidence of the rewrite.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    QCOMPARE(futimens(file.get(), times), 0);
}

// Whether the file system under Folder takes user extended attributes.
bool TakesAttributes(const QString& Folder) {
    const QByteArray probe = QFile::encodeName(Folder + QStringLiteral("/.xattr-probe"));
    WriteFile(QFile::decodeName(probe), "x");
    // Any failure of setxattr, not only an unsupported one, counts as no support.
    const bool taken = setxattr(probe.constData(), "user.probe", "1", 1, 0) == 0;
    unlink(probe.constData());
    return taken;
}

} // namespace

// A backup shares with the newest complete backup before it every file that has not changed
// since, and copies everything else.
class TestPreviousBackup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void unchangedProfileIsSharedWhole();
    void changedFilesAreCopied_data();
    void changedFilesAreCopied();
    void previousCopyChangedSinceIsNotShared();
    void unusableBackupsArePassedOver_data();
    void unusableBackupsArePassedOver();
    void fullCopySharesNothing();
    void resumedBackupSharesToo();
    void cloningDiskClonesAndWritesOnlyWhatGrew();
    void previousBackupOnAnotherDiskGetsCopies();

private:
    BackupCommand::Outcome backUp(int Number);
    // The trailing slash lets callers append a relative file name directly, e.g. backup(2) +
    // "prefs.js".
    QString backup(int Number) const {
        return FRoot + QStringLiteral("Thunderbird%1/").arg(Number);
    }
    void expectWhole(int Number);

    // Held by pointer so init can replace it before each test; the old folder goes with the old
    // object.
    std::unique_ptr<QTemporaryDir> FTemp;
    QString FProfile;
    QString FRoot;
    std::unique_ptr<RecordingBackupView> FView;
};

// Qt calls init before every test function and every data row, so each test starts from backup
// number 1 in an empty root.
void TestPreviousBackup::init() {
    FTemp = std::make_unique<QTemporaryDir>();
    QVERIFY(FTemp->isValid());
    FProfile = FTemp->filePath(QStringLiteral("profile")) + u'/';
    FRoot = FTemp->filePath(QStringLiteral("backups")) + u'/';
    WriteFile(FProfile + QStringLiteral("prefs.js"), "user_pref(1);");
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Inbox"), RandomBytes(300000, 1));
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Inbox.msf"), "index");
    WriteFile(FProfile + QStringLiteral("ImapMail/imap.example/Sent"), RandomBytes(5000, 2));
    QVERIFY(QDir().mkpath(FProfile + QStringLiteral("Mail/Empty")));
    // A relative link target, so the link stays valid when the tree is copied elsewhere.
    QVERIFY(QFile::link(QStringLiteral("prefs.js"), FProfile + QStringLiteral("prefs-link")));
    // A second hard-linked name for prefs.js, so the backup must keep both names pointing at one
    // file.
    QCOMPARE(link(QFile::encodeName(FProfile + QStringLiteral("prefs.js")).constData(),
                  QFile::encodeName(FProfile + QStringLiteral("user.js")).constData()),
             0);
    FView = std::make_unique<RecordingBackupView>();
    FView->input = FProfile;
    FView->root = FRoot;
}

// Clearing infos first means infos.last() and infos.filter() see only this run's messages; the
// caller picks the number so a cancelled backup can be run again under the same number.
BackupCommand::Outcome TestPreviousBackup::backUp(int Number) {
    FView->number = Number;
    FView->infos.clear();
    return BackupCommand(*FView).run();
}

void TestPreviousBackup::expectWhole(int Number) {
    // An empty list means the tree matched the profile.
    QCOMPARE(TreeDifferences(FProfile, backup(Number), {}, true), QStringList());
    // The backup must also pass StandardToolCheck, whose empty result means no complaint.
    QCOMPARE(StandardToolCheck(FRoot, Number), QString());
}

void TestPreviousBackup::unchangedProfileIsSharedWhole() {
    QCOMPARE(backUp(1), BackupCommand::Outcome::Ok);
    QCOMPARE(backUp(2), BackupCommand::Outcome::Ok);

    expectWhole(2);
    // Equal inodes mean backup 2 holds the very file of backup 1 rather than a copy.
    for (const QString& file :
         {QStringLiteral("prefs.js"), QStringLiteral("user.js"),
          QStringLiteral("Mail/Local Folders/Inbox"), QStringLiteral("ImapMail/imap.example/Sent")})
        QCOMPARE(InodeOf(backup(2) + file), InodeOf(backup(1) + file));
    const BackupRecord record = RecordOf(FRoot, 2);
    QCOMPARE(record.sharedWith, 1);
    // The second name of a file shared is linked to the first within the backup.
    QCOMPARE(record.filesShared, record.files - 1);
    // Equal byte counts mean no file content was written for backup 2.
    QCOMPARE(record.bytesShared, record.bytes);
    QCOMPARE(record.sources, QStringLiteral("Thunderbird2.sources"));
    QVERIFY2(FView->infos.last().startsWith(QStringLiteral("Backed up 5 files, ")) &&
                 FView->infos.last().contains(backup(2) + QStringLiteral(" in ")) &&
                 FView->infos.last().endsWith(QStringLiteral("the rest unchanged since "
                                                             "Thunderbird1")),
             qPrintable(FView->infos.last()));
    QCOMPARE(FView->endingFolder, backup(2));

    // Deleting the older backup takes nothing from the newer one.
    QVERIFY(QDir(backup(1)).removeRecursively());
    expectWhole(2);
}

void TestPreviousBackup::changedFilesAreCopied_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("content and time") << QStringLiteral("content");
    QTest::newRow("time set back after a rewrite") << QStringLiteral("time set back");
    QTest::newRow("mode") << QStringLiteral("mode");
    QTest::newRow("extended attribute") << QStringLiteral("attribute");
    QTest::newRow("grown") << QStringLiteral("grown");
}

// Each row changes only the Inbox in one way between two backups; the Inbox must then be copied
// while prefs.js stays shared.
void TestPreviousBackup::changedFilesAreCopied() {
    QFETCH(QString, change);
    const QString inbox = FProfile + QStringLiteral("Mail/Local Folders/Inbox");
    const QByteArray attribute = "user.pelliwick-test";
    // Skipped before any backup is made, so a file system without user attributes does not fail
    // the row.
    if (change == QStringLiteral("attribute") && !TakesAttributes(FTemp->path()))
        QSKIP("The temporary folder's file system takes no user attributes");
    QCOMPARE(backUp(1), BackupCommand::Outcome::Ok);
    // Read after the first backup, so the final check shows that backing up the changed Inbox left
    // backup 1's copy untouched.
    const QByteArray before = Contents(inbox);

    if (change == QStringLiteral("content"))
        WriteFile(inbox, RandomBytes(300000, 9));
    else if (change == QStringLiteral("time set back"))
        RewriteKeepingTime(inbox);
    else if (change == QStringLiteral("mode"))
        QVERIFY(QFile::setPermissions(inbox, QFileDevice::ReadOwner));
    else if (change == QStringLiteral("attribute"))
        QCOMPARE(setxattr(QFile::encodeName(inbox).constData(), attribute.constData(), "1", 1, 0),
                 0);
    else {
        QFile file(inbox);
        QVERIFY(file.open(QIODevice::Append));
        // Appending 14 bytes makes the file grow while its first 300000 bytes stay equal.
        QCOMPARE(file.write("From new mail\n"), qint64(14));
    }
    QCOMPARE(backUp(2), BackupCommand::Outcome::Ok);

    expectWhole(2);
    const QString copy = QStringLiteral("Mail/Local Folders/Inbox");
    QVERIFY(InodeOf(backup(2) + copy) != InodeOf(backup(1) + copy));
    QCOMPARE(Contents(backup(1) + copy), before);
    // The untouched prefs.js must still be shared, so one changed file does not stop sharing for
    // the others.
    QCOMPARE(InodeOf(backup(2) + QStringLiteral("prefs.js")),
             InodeOf(backup(1) + QStringLiteral("prefs.js")));
}

void TestPreviousBackup::previousCopyChangedSinceIsNotShared() {
    QCOMPARE(backUp(1), BackupCommand::Outcome::Ok);
    // Someone edits the backup's copy: same size, another time.
    const QString copy = backup(1) + QStringLiteral("Mail/Local Folders/Inbox");
    // Owner write permission is set first so the O_WRONLY open in RewriteKeepingTime can succeed.
    QVERIFY(QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    RewriteKeepingTime(copy);
    // UTIME_OMIT keeps the access time; the modification time is set to 1000000000 seconds after
    // the epoch, so the copy now differs from the profile's file in time but not in size.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0), 0);

    QCOMPARE(backUp(2), BackupCommand::Outcome::Ok);

    expectWhole(2);
    QVERIFY(InodeOf(backup(2) + QStringLiteral("Mail/Local Folders/Inbox")) != InodeOf(copy));
}

// said is text the reason for passing over must contain; an empty one means no reason is expected.
void TestPreviousBackup::unusableBackupsArePassedOver_data() {
    QTest::addColumn<QString>("flaw");
    QTest::addColumn<QString>("said");
    QTest::newRow("incomplete") << QStringLiteral("incomplete") << QStringLiteral("incomplete");
    QTest::newRow("damaged") << QStringLiteral("damaged") << QStringLiteral("damaged");
    QTest::newRow("no states") << QStringLiteral("no states")
                               << QStringLiteral("does not say what the profile's files looked");
    QTest::newRow("unfinished") << QStringLiteral("unfinished") << QString();
}

void TestPreviousBackup::unusableBackupsArePassedOver() {
    QFETCH(QString, flaw);
    QFETCH(QString, said);
    QCOMPARE(backUp(1), BackupCommand::Outcome::Ok);
    QCOMPARE(backUp(2), BackupCommand::Outcome::Ok);
    BackupRecord second = RecordOf(FRoot, 2);
    if (flaw == QStringLiteral("incomplete"))
        second.notCopied.append({FProfile + QStringLiteral("lost"), QStringLiteral("test")});
    else if (flaw == QStringLiteral("damaged")) {
        // A verification time together with verifiedChanged = 1 is how this row marks backup 2 as
        // damaged.
        second.verified = QDateTime::currentDateTimeUtc();
        second.verifiedChanged = 1;
    } else if (flaw == QStringLiteral("no states"))
        second.sources.clear();
    const UniqueFd root(open(QFile::encodeName(FRoot).constData(), O_RDONLY | O_DIRECTORY));
    // The record is saved before any rename, so in the unfinished row the changed record travels
    // with the folder.
    QCOMPARE(second.save(root.get()), QString());
    if (flaw == QStringLiteral("unfinished"))
        QCOMPARE(renameat(root.get(), "Thunderbird2", root.get(), "Thunderbird2.partial"), 0);

    PreviousBackup previous;
    QString why;
    // Looking for the backup before number 3 must skip backup 2 and settle on 1.
    QVERIFY(previous.find(root.get(), 3, &why));
    QCOMPARE(previous.number(), 1);
    QVERIFY2(said.isEmpty() ? why.isEmpty()
                            : why.startsWith(QStringLiteral("Thunderbird2 is passed over: ")) &&
                                  why.contains(said),
             qPrintable(why));
    // The reason is kept before the next find overwrites why.
    const QString passedOver = why;
    // Before number 1 there is nothing to find, and no reason is given.
    QVERIFY(!previous.find(root.get(), 1, &why));
    QCOMPARE(why, QString());

    QCOMPARE(backUp(3), BackupCommand::Outcome::Ok);
    expectWhole(3);
    QCOMPARE(RecordOf(FRoot, 3).sharedWith, 1);
    QCOMPARE(InodeOf(backup(3) + QStringLiteral("prefs.js")),
             InodeOf(backup(1) + QStringLiteral("prefs.js")));
    // The same reason must reach the user as a message during backup 3.
    if (!said.isEmpty())
        QVERIFY2(FView->infos.contains(passedOver), qPrintable(FView->infos.join(u'\n')));
}

void TestPreviousBackup::fullCopySharesNothing() {
    QCOMPARE(backUp(1), BackupCommand::Outcome::Ok);
    // With full set the run copies everything, so it stands as a baseline that shares nothing.
    FView->full = true;
    QCOMPARE(backUp(2), BackupCommand::Outcome::Ok);

    // Default TreeDifferences arguments, since here no file is meant to match backup 1.
    QCOMPARE(TreeDifferences(FProfile, backup(2)), QStringList());
    QVERIFY(InodeOf(backup(2) + QStringLiteral("prefs.js")) !=
            InodeOf(backup(1) + QStringLiteral("prefs.js")));
    // -1 records that this backup was shared with no earlier one.
    QCOMPARE(RecordOf(FRoot, 2).sharedWith, -1);
    QCOMPARE(RecordOf(FRoot, 2).filesShared, qint64(0));
}

void TestPreviousBackup::resumedBackupSharesToo() {
    QCOMPARE(backUp(1), BackupCommand::Outcome::Ok);
    // A file new since backup 1, so the resumed backup has something of its own to copy.
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Drafts"), RandomBytes(20000, 3));
    // The second backup stops after its first few files.
    FView->onProgress = [this] {
        // Cancels once two files are done, leaving the rest of the profile for the resumed run.
        if (FView->progress.last().filesDone() >= 2)
            FView->requestCancel();
    };
    QCOMPARE(backUp(2), BackupCommand::Outcome::Cancelled);
    FView->onProgress = nullptr;
    // The cancel request from the first run is cleared before the second run.
    FView->clearCancel();
    QVERIFY(QFileInfo::exists(FRoot + QStringLiteral("Thunderbird2.partial")));

    // Run again under number 2, so it continues the ".partial" folder left by the cancelled run.
    QCOMPARE(backUp(2), BackupCommand::Outcome::Ok);

    expectWhole(2);
    QCOMPARE(RecordOf(FRoot, 2).sharedWith, 1);
    for (const QString& file :
         {QStringLiteral("prefs.js"), QStringLiteral("Mail/Local Folders/Inbox"),
          QStringLiteral("ImapMail/imap.example/Sent")})
        QCOMPARE(InodeOf(backup(2) + file), InodeOf(backup(1) + file));
}

void TestPreviousBackup::cloningDiskClonesAndWritesOnlyWhatGrew() {
    if (const QString why = XfsImage::Unavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    XfsImage disk(FTemp->path());
    QString why;
    // 512 << 20 bytes, i.e. 512 MiB.
    if (!disk.make(qint64(512) << 20, why))
        QSKIP(qPrintable(why));
    // The backups live on the image, so sharing there is done by cloning blocks instead of hard
    // links.
    FRoot = disk.mountPoint() + QStringLiteral("/backups/");
    FView->root = FRoot;
    const QString inbox = QStringLiteral("Mail/Local Folders/Inbox");
    // 4 << 20 bytes (4 MiB), large enough that shared blocks are easy to measure.
    WriteFile(FProfile + inbox, RandomBytes(4 << 20, 4));
    QCOMPARE(backUp(1), BackupCommand::Outcome::Ok);
    QFile grown(FProfile + inbox);
    QVERIFY(grown.open(QIODevice::Append));
    QCOMPARE(grown.write(RandomBytes(10000, 5)), qint64(10000));
    grown.close();

    QCOMPARE(backUp(2), BackupCommand::Outcome::Ok);

    expectWhole(2);
    // Clones: files of their own, sharing the earlier copies' blocks.
    for (const QString& file : {QStringLiteral("prefs.js"), inbox}) {
        QVERIFY(InodeOf(backup(2) + file) != InodeOf(backup(1) + file));
        QVERIFY(InodeOf(backup(2) + file) != 0);
    }
    // Allows up to one 4096-byte block of the original 4 MiB to be held apart from backup 1.
    QVERIFY2(SharedBytes(backup(2) + inbox) >= (4 << 20) - 4096,
             qPrintable(QString::number(SharedBytes(backup(2) + inbox))));
    // Writing backup 2 must not have changed backup 1's copy, whose blocks are shared.
    QCOMPARE(Contents(backup(1) + inbox), RandomBytes(4 << 20, 4));
    const BackupRecord record = RecordOf(FRoot, 2);
    // Only the 10000 appended bytes count as written.
    QCOMPARE(record.bytes - record.bytesShared, qint64(10000));
    FRoot.clear();
}

// Hard links cannot cross file systems, so once backup 1 sits on its own mount, backup 2 must copy
// every file.
void TestPreviousBackup::previousBackupOnAnotherDiskGetsCopies() {
    QCOMPARE(backUp(1), BackupCommand::Outcome::Ok);
    // The earlier backup moves onto a disk of its own, mounted where it stood.
    const QString earlier = backup(1);
    const QString moved = FRoot + QStringLiteral("Thunderbird1.moved");
    QVERIFY(QDir().rename(earlier, moved));
    QVERIFY(QDir().mkdir(earlier));
    // Mounting needs privilege; without it the test is skipped rather than failed.
    if (mount("tmpfs", QFile::encodeName(earlier).constData(), "tmpfs", 0, "mode=0700") != 0)
        QSKIP("Mounting a tmpfs needs root");
    const auto unmount =
        qScopeGuard([earlier] { umount2(QFile::encodeName(earlier).constData(), MNT_DETACH); });
    // cp -a keeps modes, times and links, and "/." copies the folder's contents, not the folder
    // itself.
    QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                               {QStringLiteral("-a"), moved + QStringLiteral("/."), earlier}),
             0);

    QCOMPARE(backUp(2), BackupCommand::Outcome::Ok);

    const QString note = QStringLiteral("Unchanged files cannot be hard-linked to the previous "
                                        "backup here");
    // The note must come once per run, not once per file.
    QCOMPARE(FView->infos.filter(note).size(), 1);
    QCOMPARE(RecordOf(FRoot, 2).filesShared, qint64(0));
    QCOMPARE(TreeDifferences(FProfile, backup(2)), QStringList());
    QCOMPARE(StandardToolCheck(FRoot, 2), QString());
}

QTEST_GUILESS_MAIN(TestPreviousBackup)
#include "TestPreviousBackup.moc"
