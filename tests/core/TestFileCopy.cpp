/*
 * Tests the file copier: CopyRegularFile copies one regular file by path, while OpenRegularFileAt
 * and CopyOpenFileInto do the same relative to an open folder under FileCopyHooks. Helpers write
 * sources with a set mode and a fixed nanosecond timestamp, build a 64 MiB sparse file, compare
 * content in 1 MiB blocks and compare metadata through lstat. init gives every test a new
 * temporary folder. The cases cover content, mode and time, holes, a second file system, links on
 * either side, existing destinations, non-regular and missing sources, a source whose size does
 * not match its content, and the hooks that govern cloning, copies of its own and the data seen.
 */
#include "FileCopy.h"
#include "FileSizeCap.h"
#include "RandomBytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Distinct seconds and nanoseconds, so a copy that drops either is caught.
constexpr timespec SourceTime{1500000000, 123456789};

// Local 8-bit encoding of the path, for the POSIX calls below.
QByteArray Bytes(const QString& Path) {
    return QFile::encodeName(Path);
}

// Creates or truncates the file and fails on a short write. It then sets Mode and stamps access
// and modification times with SourceTime, returning false if any step fails. The mode is applied
// after writing, so a mode such as 0400 cannot block the write.
bool WriteFile(const QString& Path, const QByteArray& Content, mode_t Mode = 0600) {
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(Content) != Content.size())
        return false;
    // Closed before the times are set, so no buffered write lands afterwards and moves the
    // modification time.
    file.close();
    const timespec times[2] = {SourceTime, SourceTime};
    return chmod(Bytes(Path).constData(), Mode) == 0 &&
           utimensat(AT_FDCWD, Bytes(Path).constData(), times, 0) == 0;
}

// 64 << 20 is 67108864 bytes, 64 MiB.
constexpr off_t SparseSize = off_t(64) << 20;

// 64 MiB, mostly holes: a little data at the start, across a megabyte boundary (where block
// copies split), and at 48 MiB; the last 16 MiB are a hole up to the end.
bool WriteSparseFile(const QString& Path) {
    // O_EXCL makes this fail if the file already exists, so the file is always new and starts as
    // nothing but holes.
    const int fd = open(Bytes(Path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // ftruncate sets the full size first, leaving all unwritten ranges as holes. "middle" starts 3
    // bytes before 32 MiB, so 3 bytes fall on each side of the boundary; "late" sits at 48 MiB,
    // followed by a 16 MiB hole.
    const bool written = ftruncate(fd, SparseSize) == 0 && pwrite(fd, "head", 4, 0) == 4 &&
                         pwrite(fd, "middle", 6, (off_t(32) << 20) - 3) == 6 &&
                         pwrite(fd, "late", 4, off_t(48) << 20) == 4;
    const timespec times[2] = {SourceTime, SourceTime};
    // close is evaluated first, so the descriptor is closed even when a write failed.
    return close(fd) == 0 && written && utimensat(AT_FDCWD, Bytes(Path).constData(), times, 0) == 0;
}

// WriteSparseFile, or Size random bytes.
bool WriteSparseOrDense(const QString& Path, bool Sparse, int Size) {
    // Seed 42 keeps the dense content the same on every run.
    return Sparse ? WriteSparseFile(Path) : WriteFile(Path, RandomBytes(Size, 42));
}

QByteArray ReadFile(const QString& Path) {
    QFile file(Path);
    // An unreadable file yields a marker instead of empty bytes, so it cannot pass as a copy of an
    // empty source.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// lstat does not follow links, so a link reads as a link. On failure the mode is 0, which fails
// S_ISREG and every mode comparison.
struct stat StatOf(const QString& Path) {
    struct stat status {};
    if (lstat(Bytes(Path).constData(), &status) != 0)
        status.st_mode = 0;
    return status;
}

// Mode bits, type and modification time of Copy match Original, to the nanosecond.
void CompareMetadata(const QString& Original, const QString& Copy) {
    const struct stat from = StatOf(Original);
    const struct stat to = StatOf(Copy);
    QVERIFY(S_ISREG(to.st_mode));
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    QCOMPARE(to.st_mode & 07777, from.st_mode & 07777);
    QCOMPARE(to.st_mtim.tv_sec, from.st_mtim.tv_sec);
    QCOMPARE(to.st_mtim.tv_nsec, from.st_mtim.tv_nsec);
}

// Both files hold the same bytes; read in blocks so large files stay cheap.
void CompareContent(const QString& Original, const QString& Copy) {
    QFile from(Original);
    QFile to(Copy);
    QVERIFY(from.open(QIODevice::ReadOnly));
    QVERIFY(to.open(QIODevice::ReadOnly));
    // Sizes are compared first so the loop below needs to read only until the original ends.
    QCOMPARE(to.size(), from.size());
    while (!from.atEnd()) {
        const qint64 offset = from.pos();
        const QByteArray expected = from.read(1 << 20);
        if (to.read(1 << 20) != expected)
            QFAIL(qPrintable(QStringLiteral("Content differs in the block at %1").arg(offset)));
    }
}

} // namespace

class TestFileCopy : public QObject {
    Q_OBJECT

private slots:
    void init();
    void copiesContentModeAndTime_data();
    void copiesContentModeAndTime();
    void largeSparseFileCopiesExactly();
    void copiesAcrossFileSystems_data();
    void copiesAcrossFileSystems();
    void followsSourceLink();
    void existingDestFailsWithoutOverwrite();
    void overwriteReplacesDest();
    void overwriteReplacesLinkNotItsTarget();
    void refusesNonRegularSource_data();
    void refusesNonRegularSource();
    void missingDestFolderFails();
    void sizeMismatchLeavesNoCopy_data();
    void sizeMismatchLeavesNoCopy();
    void refusedCloneIsNotTriedAgain();
    void ownBlocksCopyIsExact_data();
    void ownBlocksCopyIsExact();
    void ownBlocksCopyAfterAFailedOne();

private:
    // Full path of Name inside this test's folder.
    QString path(const QString& Name) const { return FDir->filePath(Name); }
    // Lists every entry except . and .., hidden ones included and sorted by name, so a temporary
    // file left behind by a copy shows up.
    QStringList entries() const {
        return QDir(FDir->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    // Copies Name in the test folder to Name.copy there with Hooks: the reason of a failure.
    QString copyInFolder(const QString& Name, const FileCopyHooks& Hooks) const {
        const UniqueFd folder(
            open(QFile::encodeName(FDir->path()).constData(), O_RDONLY | O_DIRECTORY));
        UniqueFd in;
        struct stat status {};
        // A non-empty result from opening the source is the reason it failed and is returned as
        // is.
        if (const QString failure = OpenRegularFileAt(
                folder.get(), QFile::encodeName(Name).constData(), false, in, status);
            !failure.isEmpty())
            return failure;
        // The copy goes into the same folder under Name plus ".copy".
        return CopyOpenFileInto(in.get(), status, folder.get(),
                                QFile::encodeName(Name + QStringLiteral(".copy")).constData(),
                                Hooks);
    }

    // Replaced in every init; the previous folder is removed when its QTemporaryDir is destroyed.
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestFileCopy::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestFileCopy::copiesContentModeAndTime_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::newRow("empty") << QByteArray() << 0600;
    QTest::newRow("private mailbox")
        << QByteArray("From - Mon Jan  1 00:00:00 2024\r\n\r\nHi\r\n") << 0600;
    QTest::newRow("group readable") << QByteArray("user_pref(\"a\", 1);\n") << 0640;
    QTest::newRow("executable") << QByteArray("#!/bin/sh\n") << 0755;
    QTest::newRow("read-only") << QByteArray("frozen") << 0400;
    // 3 MiB + 7 is 3145735 bytes, crossing several 1 MiB block boundaries and ending part-way
    // through a block.
    QTest::newRow("over a megabyte, odd size") << RandomBytes((1 << 20) * 3 + 7, 42) << 0600;
}

void TestFileCopy::copiesContentModeAndTime() {
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QVERIFY(WriteFile(path(QStringLiteral("Inbox")), content, mode_t(mode)));

    // An empty string means the copy succeeded.
    QCOMPARE(
        CopyRegularFile(path(QStringLiteral("Inbox")), path(QStringLiteral("Inbox copy")), false),
        QString());
    QCOMPARE(ReadFile(path(QStringLiteral("Inbox copy"))), content);
    CompareMetadata(path(QStringLiteral("Inbox")), path(QStringLiteral("Inbox copy")));
}

void TestFileCopy::largeSparseFileCopiesExactly() {
    const QString source = path(QStringLiteral("global-messages-db.sqlite"));
    QVERIFY(WriteSparseFile(source));
    const QString copy = path(QStringLiteral("copy.sqlite"));

    QCOMPARE(CopyRegularFile(source, copy, false), QString());
    QCOMPARE(StatOf(copy).st_size, SparseSize);
    CompareContent(source, copy);
    CompareMetadata(source, copy);
    // Holes are only checked when the source really has them, i.e. its 512-byte blocks cover less
    // than its size. The copy must then allocate under half, below 32 MiB.
    if (StatOf(source).st_blocks * 512 < SparseSize)
        QVERIFY2(StatOf(copy).st_blocks * 512 < SparseSize / 2, "The holes were filled in");
}

void TestFileCopy::copiesAcrossFileSystems_data() {
    QTest::addColumn<bool>("sparse");
    QTest::newRow("dense") << false;
    QTest::newRow("sparse") << true;
}

void TestFileCopy::copiesAcrossFileSystems() {
    // Another file system makes the in-kernel copy refuse (EXDEV), so the read/write path runs.
    QTemporaryDir other(QStringLiteral("/dev/shm/pelliwick-test-XXXXXX"));
    // Skipped when /dev/shm is unusable or shares a device with the temporary folder, as no
    // cross-file-system copy would happen.
    if (!other.isValid() || StatOf(other.path()).st_dev == StatOf(FDir->path()).st_dev)
        QSKIP("No second file system beside the temporary folder");
    QFETCH(bool, sparse);
    const QString source = path(QStringLiteral("Sent"));
    // 2 MiB + 12345 bytes, ending part-way through a block.
    QVERIFY(WriteSparseOrDense(source, sparse, (1 << 20) * 2 + 12345));
    const QString copy = other.filePath(QStringLiteral("Sent"));

    QCOMPARE(CopyRegularFile(source, copy, false), QString());
    CompareContent(source, copy);
    CompareMetadata(source, copy);
}

void TestFileCopy::followsSourceLink() {
    QVERIFY(WriteFile(path(QStringLiteral("prefs.js")), "user_pref(\"x\", true);\n"));
    // The link target is relative, resolved inside the test folder.
    QVERIFY(QFile::link(QStringLiteral("prefs.js"), path(QStringLiteral("link"))));

    QCOMPARE(CopyRegularFile(path(QStringLiteral("link")), path(QStringLiteral("copy")), false),
             QString());
    QCOMPARE(ReadFile(path(QStringLiteral("copy"))), QByteArray("user_pref(\"x\", true);\n"));
    // The copy takes its mode and time from the target, not from the link.
    CompareMetadata(path(QStringLiteral("prefs.js")), path(QStringLiteral("copy")));
}

void TestFileCopy::existingDestFailsWithoutOverwrite() {
    QVERIFY(WriteFile(path(QStringLiteral("new")), "new content"));
    QVERIFY(WriteFile(path(QStringLiteral("old")), "old content", 0640));
    const struct stat before = StatOf(path(QStringLiteral("old")));

    const QString reason =
        CopyRegularFile(path(QStringLiteral("new")), path(QStringLiteral("old")), false);
    // The existing file keeps its content, inode and mode, so it was neither rewritten nor
    // replaced.
    QVERIFY2(reason.contains(QLatin1String("exists")), qPrintable(reason));
    QCOMPARE(ReadFile(path(QStringLiteral("old"))), QByteArray("old content"));
    QCOMPARE(StatOf(path(QStringLiteral("old"))).st_ino, before.st_ino);
    QCOMPARE(StatOf(path(QStringLiteral("old"))).st_mode, before.st_mode);
}

void TestFileCopy::overwriteReplacesDest() {
    QVERIFY(WriteFile(path(QStringLiteral("new")), "new", 0600));
    QVERIFY(WriteFile(path(QStringLiteral("old")), "a longer old content", 0644));

    QCOMPARE(CopyRegularFile(path(QStringLiteral("new")), path(QStringLiteral("old")), true),
             QString());
    QCOMPARE(ReadFile(path(QStringLiteral("old"))), QByteArray("new"));
    CompareMetadata(path(QStringLiteral("new")), path(QStringLiteral("old")));
    // Only the two names remain, so no temporary file is left beside the destination.
    QCOMPARE(entries(), QStringList({QStringLiteral("new"), QStringLiteral("old")}));
}

void TestFileCopy::overwriteReplacesLinkNotItsTarget() {
    QVERIFY(WriteFile(path(QStringLiteral("new")), "new"));
    QVERIFY(WriteFile(path(QStringLiteral("target")), "target stays"));
    QVERIFY(QFile::link(QStringLiteral("target"), path(QStringLiteral("link"))));

    QCOMPARE(CopyRegularFile(path(QStringLiteral("new")), path(QStringLiteral("link")), true),
             QString());
    // lstat sees a regular file where the link was, so the link itself was replaced.
    QVERIFY(S_ISREG(StatOf(path(QStringLiteral("link"))).st_mode));
    QCOMPARE(ReadFile(path(QStringLiteral("link"))), QByteArray("new"));
    QCOMPARE(ReadFile(path(QStringLiteral("target"))), QByteArray("target stays"));
}

void TestFileCopy::refusesNonRegularSource_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("(folder)");
    // Opened for reading in blocking mode, a FIFO without a writer would hang the test here.
    QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("(FIFO)");
    // Nothing is created for the missing kind, so opening the source fails.
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("No such file");
}

void TestFileCopy::refusesNonRegularSource() {
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    const QString source = path(QStringLiteral("source"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(source));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(Bytes(source).constData(), 0600), 0);

    const QString reason = CopyRegularFile(source, path(QStringLiteral("copy")), true);
    QVERIFY2(reason.contains(expected), qPrintable(reason));
    // A refused source leaves no destination behind.
    QVERIFY(!entries().contains(QStringLiteral("copy")));
}

void TestFileCopy::missingDestFolderFails() {
    QVERIFY(WriteFile(path(QStringLiteral("Inbox")), "mail"));
    const QString reason = CopyRegularFile(path(QStringLiteral("Inbox")),
                                           path(QStringLiteral("no such folder/Inbox")), false);
    QVERIFY2(reason.contains(QLatin1String("No such file")), qPrintable(reason));
}

void TestFileCopy::sizeMismatchLeavesNoCopy_data() {
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("new copy") << false;
    QTest::newRow("replacing") << true;
}

void TestFileCopy::sizeMismatchLeavesNoCopy() {
    // A proc file claims size 0 and yet has content: exactly what a file growing under the copy
    // looks like, and a mismatch only found after the destination was created.
    const QString source = QStringLiteral("/proc/self/status");
    if (!QFile::exists(source))
        QSKIP("No /proc here");
    QFETCH(bool, overwrite);
    const QString dest = path(QStringLiteral("status"));
    // The existing backup must survive a failed replacing copy.
    if (overwrite)
        QVERIFY(WriteFile(dest, "the previous backup"));

    const QString reason = CopyRegularFile(source, dest, overwrite);
    QVERIFY2(reason.contains(QLatin1String("changed size")), qPrintable(reason));
    if (overwrite) {
        QCOMPARE(ReadFile(dest), QByteArray("the previous backup"));
        // Only the old file remains, unchanged, with no temporary file beside it.
        QCOMPARE(entries(), QStringList{QStringLiteral("status")});
    } else {
        QCOMPARE(entries(), QStringList());
    }
}

// Where the file system cannot clone, the first refusal says so for the copies after it, which
// are still whole.
void TestFileCopy::refusedCloneIsNotTriedAgain() {
    FileCopyHooks hooks;
    // The flag sits behind a shared pointer, so every copy of the hooks sees and sets the same
    // value.
    hooks.cannotClone = std::make_shared<std::atomic<bool>>(false);
    for (const QString& name : {QStringLiteral("Inbox"), QStringLiteral("Sent")}) {
        // Seeds from the first letters, 73 for 'I' and 83 for 'S', so the two files differ.
        const QByteArray content = RandomBytes(70000, quint32(name[0].unicode()));
        QVERIFY(WriteFile(path(name), content));
        QCOMPARE(copyInFolder(name, hooks), QString());
        QCOMPARE(ReadFile(path(name + QStringLiteral(".copy"))), content);
        // Still false after the first copy means cloning worked here, and the case cannot be
        // tested; otherwise the second round checks that a copy made with the flag already set is
        // still whole.
        if (!hooks.cannotClone->load())
            QSKIP("This file system clones");
    }
}

void TestFileCopy::ownBlocksCopyIsExact_data() {
    QTest::addColumn<bool>("sparse");
    QTest::newRow("over a megabyte, odd size") << false;
    QTest::newRow("mostly holes") << true;
}

// A copy of its own goes another way than other copies; it still holds every byte, keeps the
// holes, and shows the hooks every byte.
void TestFileCopy::ownBlocksCopyIsExact() {
    QFETCH(bool, sparse);
    const QString source = path(QStringLiteral("Inbox"));
    QVERIFY(WriteSparseOrDense(source, sparse, (1 << 20) * 3 + 7));
    QCryptographicHash seen(QCryptographicHash::Sha256);
    FileCopyHooks hooks;
    hooks.ownBlocks = true;
    // Each chunk handed to onData goes into the hash, so an equal hash below means every byte
    // reached it once and in order, with the holes as zeros.
    hooks.onData = [&seen](const char* Data, qint64 Bytes) { seen.addData({Data, Bytes}); };

    QCOMPARE(copyInFolder(QStringLiteral("Inbox"), hooks), QString());

    const QString copy = path(QStringLiteral("Inbox.copy"));
    CompareContent(source, copy);
    CompareMetadata(source, copy);
    QFile original(source);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCryptographicHash expected(QCryptographicHash::Sha256);
    // Hashes the whole original, read to its end.
    QVERIFY(expected.addData(&original));
    QCOMPARE(seen.result().toHex(), expected.result().toHex());
    if (sparse && StatOf(source).st_blocks * 512 < SparseSize)
        QVERIFY2(StatOf(copy).st_blocks * 512 < SparseSize / 2, "The holes were filled in");
}

// A copy of its own that fails part-way must not hand what it had not yet written to the next
// copy made the same way.
void TestFileCopy::ownBlocksCopyAfterAFailedOne() {
    QVERIFY(WriteFile(path(QStringLiteral("Inbox")), RandomBytes((1 << 20) * 4, 1)));
    const QByteArray sent = RandomBytes((1 << 20) * 3 + 5, 2);
    QVERIFY(WriteFile(path(QStringLiteral("Sent")), sent));
    FileCopyHooks hooks;
    hooks.ownBlocks = true;
    {
        // 1 MiB + 512 KiB + 100 is 1572964 bytes; under this cap the 4 MiB Inbox copy is expected
        // to fail with a write error, and the braces end the cap before the next copy.
        const FileSizeCap cap((1 << 20) + (1 << 19) + 100);
        QVERIFY(cap.active());
        const QString reason = copyInFolder(QStringLiteral("Inbox"), hooks);
        QVERIFY2(reason.startsWith(QLatin1String("Write error")), qPrintable(reason));
    }
    // The failed copy leaves no partial Inbox.copy.
    QVERIFY(!entries().contains(QStringLiteral("Inbox.copy")));

    QCOMPARE(copyInFolder(QStringLiteral("Sent"), hooks), QString());
    // Sent, 3 MiB + 5 bytes, must come out byte for byte, with nothing carried over from the
    // failed copy.
    QCOMPARE(ReadFile(path(QStringLiteral("Sent.copy"))), sent);
}

QTEST_GUILESS_MAIN(TestFileCopy)
#include "TestFileCopy.moc"
