/*
 * Checks the drive helpers: DriveLetterToNumber turns a character into a number and throws
 * ERangeError outside its range, DriveTypeOf, DiskInDrive and DriveIsReady classify real paths,
 * MountPointOf and FileSystemTypeOf find the mount that holds a path in mountinfo text, and
 * IsRemoteFileSystem sorts file-system types. initTestCase makes one temporary folder with an
 * empty file, shared by all rows that need real paths. The mount tests read the fixed sample text,
 * so they do not depend on the running system.
 */
#include "Drives.h"
#include "ERangeError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Spaces in mount points come escaped; the optional fields before "-" vary in number; /srv is
// mounted twice, the later mount hiding the earlier one.
const QByteArray sampleMountInfo = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                   "23 22 8:2 / /home rw,relatime shared:2 - xfs /dev/sda2 rw\n"
                                   "24 22 0:40 / /mnt/nas rw - nfs4 nas:/export rw,vers=4.2\n"
                                   "25 22 0:41 / /mnt/my\\040share rw - cifs //pc/share rw\n"
                                   "26 23 0:42 / /home/u/remote rw shared:7 master:3 - fuse.sshfs "
                                   "u@host: rw\n"
                                   "27 22 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
                                   "28 22 8:3 / /srv rw - ext4 /dev/sda3 rw\n"
                                   "29 28 0:43 / /srv rw - nfs server:/srv rw\n"
                                   "malformed line without separator\n";

} // namespace

class TestDrives : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void driveLetterToNumber_data();
    void driveLetterToNumber();
    void driveLetterOutOfRange_data();
    void driveLetterOutOfRange();
    void localFolders_data();
    void localFolders();
    void noRootFolder_data();
    void noRootFolder();
    void diskInDriveByNumber();
    void mountOfPath_data();
    void mountOfPath();
    void noMountHoldsPath();
    void remoteFileSystems_data();
    void remoteFileSystems();

private:
    // Lives for the whole run; initTestCase fills it once and every data function reuses it.
    QTemporaryDir FTemp;
    QString FFile;
};

void TestDrives::initTestCase() {
    QVERIFY(FTemp.isValid());
    FFile = FTemp.filePath(QStringLiteral("file.txt"));
    // Opening for writing creates the empty file; it is closed when created leaves scope.
    QFile created(FFile);
    QVERIFY(created.open(QIODevice::WriteOnly));
}

// The number is the code point minus 64 after folding only ASCII lowercase to uppercase: 'a'
// becomes 'A', 65 - 64 = 1, and 'Z' gives 90 - 64 = 26.
void TestDrives::driveLetterToNumber_data() {
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<int>("expected");
    QTest::newRow("A") << QChar(u'A') << 1;
    QTest::newRow("a") << QChar(u'a') << 1;
    QTest::newRow("C") << QChar(u'C') << 3;
    QTest::newRow("c") << QChar(u'c') << 3;
    QTest::newRow("Z") << QChar(u'Z') << 26;
    QTest::newRow("z") << QChar(u'z') << 26;
    // '@' is 64, one below 'A', so it gives 0, the bottom of the range.
    QTest::newRow("at sign") << QChar(u'@') << 0;
    // '[' is 91, one above 'Z', so 91 - 64 = 27.
    QTest::newRow("bracket") << QChar(u'[') << 27;
    // U+00E9 is 233 and is not folded, so 233 - 64 = 169.
    QTest::newRow("e acute stays as it is") << QChar(u'\u00E9') << 169;
    // U+013F is 319, so 319 - 64 = 255, the highest value accepted.
    QTest::newRow("top of range") << QChar(u'\u013F') << 255;
}

void TestDrives::driveLetterToNumber() {
    QFETCH(QChar, letter);
    // Cast to int so QTEST compares it with the int column.
    QTEST(int(DriveLetterToNumber(letter)), "expected");
}

void TestDrives::driveLetterOutOfRange_data() {
    QTest::addColumn<QChar>("letter");
    // Each of these falls below 0 or above 255: '?' is 63 and gives -1, '1' and nul lie further
    // below, and U+0140 gives 256.
    QTest::newRow("question mark") << QChar(u'?');
    QTest::newRow("digit") << QChar(u'1');
    QTest::newRow("nul") << QChar(u'\0');
    QTest::newRow("above U+013F") << QChar(u'\u0140');
    QTest::newRow("CJK") << QChar(u'\u4E00');
}

void TestDrives::driveLetterOutOfRange() {
    QFETCH(QChar, letter);
    QVERIFY_THROWS_EXCEPTION(ERangeError, DriveLetterToNumber(letter));
}

// Rows include a path not yet created and a plain file; both are expected to classify as fixed,
// ready folders like the ones that hold them.
void TestDrives::localFolders_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("root") << QStringLiteral("/");
    QTest::newRow("temporary folder") << FTemp.path();
    QTest::newRow("folder still to be made") << FTemp.filePath(QStringLiteral("missing/deeper"));
    QTest::newRow("file") << FFile;
}

void TestDrives::localFolders() {
    QFETCH(QString, path);
    QCOMPARE(DriveTypeOf(path), dtFixed);
    QVERIFY(DiskInDrive(path));
    QVERIFY(DriveIsReady(path));
}

void TestDrives::noRootFolder_data() {
    QTest::addColumn<QString>("path");
    // Neither a relative path nor an empty one has a root folder, and neither counts as ready.
    QTest::newRow("relative") << QStringLiteral("Data");
    QTest::newRow("empty") << QString();
}

void TestDrives::noRootFolder() {
    QFETCH(QString, path);
    QCOMPARE(DriveTypeOf(path), dtNoRootDir);
    QVERIFY(!DriveIsReady(path));
}

void TestDrives::diskInDriveByNumber() {
    QVERIFY(DiskInDrive(0));
    QVERIFY(!DiskInDrive(3));
}

// Each row names a path, the mount point expected to hold it and that mount's type, all from the
// sample text.
void TestDrives::mountOfPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<QString>("fsType");
    QTest::newRow("root") << "/"
                          << "/"
                          << "ext4";
    QTest::newRow("under root") << "/etc/fstab"
                                << "/"
                                << "ext4";
    QTest::newRow("mount point itself") << "/home"
                                        << "/home"
                                        << "xfs";
    // /home is no prefix of /homeless, because a mount point matches only up to a whole path
    // component.
    QTest::newRow("whole component only") << "/homeless/x"
                                          << "/"
                                          << "ext4";
    QTest::newRow("nfs with trailing delimiter") << "/mnt/nas/backup/"
                                                 << "/mnt/nas"
                                                 << "nfs4";
    // The path is resolved to /mnt/nas2 before matching, so it falls back to the root mount.
    QTest::newRow("dot-dot leaves the mount") << "/mnt/nas/../nas2"
                                              << "/"
                                              << "ext4";
    // The sample writes the blank as \040, which must be decoded before matching.
    QTest::newRow("escaped blank") << "/mnt/my share/x"
                                   << "/mnt/my share"
                                   << "cifs";
    // Both /home and /home/u/remote hold this path; the longer mount point wins.
    QTest::newRow("fuse network mount inside home") << "/home/u/remote/mail"
                                                    << "/home/u/remote"
                                                    << "fuse.sshfs";
    QTest::newRow("removable medium") << "/media/usb/DCIM"
                                      << "/media/usb"
                                      << "vfat";
    // Two mounts on /srv: the later line, nfs, is the one that counts.
    QTest::newRow("later mount on the same point") << "/srv/data"
                                                   << "/srv"
                                                   << "nfs";
}

void TestDrives::mountOfPath() {
    QFETCH(QString, path);
    QTEST(MountPointOf(sampleMountInfo, path), "mountPoint");
    QTEST(FileSystemTypeOf(sampleMountInfo, path), "fsType");
}

void TestDrives::noMountHoldsPath() {
    // A relative path is held by no mount, so the result is empty.
    QVERIFY(MountPointOf(sampleMountInfo, QStringLiteral("relative/path")).isEmpty());
    // Without a mount on /, nothing holds /etc, so both lookups come back empty.
    const QByteArray withoutRoot = "24 22 0:40 / /mnt/nas rw - nfs4 nas:/export rw\n";
    QVERIFY(MountPointOf(withoutRoot, QStringLiteral("/etc")).isEmpty());
    QVERIFY(FileSystemTypeOf(withoutRoot, QStringLiteral("/etc")).isEmpty());
}

void TestDrives::remoteFileSystems_data() {
    QTest::addColumn<QString>("fsType");
    QTest::addColumn<bool>("remote");
    // "NFS4" is expected to count as remote, so the type comparison ignores case; FUSE types count
    // as remote only with a network back end after "fuse.".
    const char* const remote[] = {"nfs",   "nfs4",       "cifs",        "smb3",
                                  "smbfs", "9p",         "afs",         "ceph",
                                  "NFS4",  "fuse.sshfs", "fuse.rclone", "fuse.glusterfs"};
    for (const char* type : remote)
        QTest::newRow(type) << QString::fromLatin1(type) << true;
    // Plain fuse and fuseblk, an encrypted fuse overlay and the empty type are all expected to
    // count as local.
    const char* const local[] = {"ext4",    "xfs",  "btrfs",   "tmpfs",          "vfat",
                                 "fuseblk", "fuse", "overlay", "fuse.gocryptfs", ""};
    for (const char* type : local)
        QTest::newRow(*type ? type : "empty") << QString::fromLatin1(type) << false;
}

void TestDrives::remoteFileSystems() {
    QFETCH(QString, fsType);
    QTEST(IsRemoteFileSystem(fsType), "remote");
}

QTEST_MAIN(TestDrives)
#include "TestDrives.moc"
