/*
 * Checks CopyFolderTree by building a profile-like tree with raw POSIX calls and comparing the
 * copy item by item. BuildProfile creates folders, files with set modes and symbolic links from
 * the Profile table, then gives each item a distinct time. CompareTrees walks source and copy with
 * lstat, checking type, time, mode, content, link target and entries, and skips the paths a test
 * breaks on purpose. Each test goes through the copy helper, which records every reported failure
 * in FFailures, and then checks those failures, the counters in TreeCopyResult and the remaining
 * differences. cleanup removes the temporary folder by descriptor, since one test makes paths
 * longer than the system limit.
 */
#include "Exception.h"
#include "FileCopy.h"
#include "FolderTreeCopy.h"
#include "RandomBytes.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Deleter for unique_ptr, so each opened directory stream is closed on every return path;
// unique_ptr never calls it for a null pointer.
struct DirCloser {
    void operator()(DIR* Dir) const noexcept { closedir(Dir); }
};

enum class Kind { Folder, File, Link };

// One entry of the test tree, created by BuildProfile in table order.
struct Item {
    QByteArray path;
    Kind kind;
    QByteArray data; // file content or link target
    // Ignored for links, which get no chmod.
    mode_t mode;
};

// A small Thunderbird-like profile. Names are bytes: one is not even valid UTF-8. Parents come
// before their contents.
const QList<Item>& Profile() {
    // Built once and shared by every test. BuildProfile uses plain mkdir, open and symlink, which
    // do not create parents, so moving an entry above its folder would make the build fail.
    static const QList<Item> items = {
        {"Mail", Kind::Folder, {}, 0700},
        {"Mail/Local Folders", Kind::Folder, {}, 0700},
        {"Mail/a", Kind::Folder, {}, 0755},
        {"Mail/b", Kind::Folder, {}, 0700},
        {"Mail/deep", Kind::Folder, {}, 0700},
        {"Mail/deep/er", Kind::Folder, {}, 0700},
        {"Mail/deep/er/est", Kind::Folder, {}, 0750},
        {"empty", Kind::Folder, {}, 0700},
        {".hidden folder", Kind::Folder, {}, 0700},
        {"prefs.js", Kind::File, "user_pref(\"mail.server.server1.name\", \"Local\");\n", 0644},
        {".parentlock", Kind::File, {}, 0600},
        {"key4.db", Kind::File, RandomBytes(4096, 7), 0600},
        {"big.sqlite", Kind::File, RandomBytes((3 << 20) + 1, 7), 0644},
        {"run.sh", Kind::File, "#!/bin/sh\n", 0755},
        {"Mail/Local Folders/Inbox", Kind::File, "From - Mon\r\nSubject: local\r\n\r\n", 0600},
        {"Mail/Local Folders/Inbox.msf", Kind::File, "// <!-- <mdb:mork:z v=\"1.4\"/> -->", 0600},
        {"Mail/Local Folders/Sent", Kind::File, "From - Tue\r\n", 0600},
        {"Mail/Local Folders/Entw\xc3\xbc"
         "rfe",
         Kind::File, "draft", 0600},
        {"Mail/a/Inbox", Kind::File, "From - a\r\n", 0600},
        {"Mail/a/Inbox.msf", Kind::File, "index of a", 0600},
        {"Mail/b/Inbox", Kind::File, "From - b, a longer one\r\n", 0600},
        {"Mail/b/Inbox.msf", Kind::File, "index of b", 0600},
        {"Mail/deep/er/est/Trash", Kind::File, "deleted", 0600},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.msf", Kind::File, "nihongo", 0600},
        {"latin1-\xe9t\xe9", Kind::File, "not UTF-8", 0600},
        {"back\\slash", Kind::File, "b", 0600},
        {"co:lon", Kind::File, "c", 0600},
        {"trailing blank ", Kind::File, "t", 0600},
        {"linkToFile", Kind::Link, "prefs.js", 0},
        {"linkToFolder", Kind::Link, "Mail", 0},
        {"dangling", Kind::Link, "no/such/target", 0},
        {"Mail/a/absolute", Kind::Link, "/nonexistent/pelliwick-target", 0},
    };
    return items;
}

// Seconds and nanoseconds differ per item, so a copy that mixes them up or drops either shows.
timespec TimeOf(qsizetype Index) {
    // Example: index 3 gives 1500003000 s and 100000021 ns. BuildProfile passes i + 1 for items
    // and 0 for the root, so no two items share a time.
    return {1500000000 + Index * 1000, 100000000 + long(Index) * 7};
}

bool WriteAll(const QByteArray& Path, const QByteArray& Data, mode_t Mode) {
    // O_EXCL refuses an existing path, so a name collision fails instead of overwriting.
    const int fd = open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (fd < 0)
        return false;
    const bool written = write(fd, Data.constData(), size_t(Data.size())) == Data.size();
    // chmod after creation because the mode given to open is reduced by the process umask; close
    // runs even when the single write fell short.
    return close(fd) == 0 && written && chmod(Path.constData(), Mode) == 0;
}

bool BuildProfile(const QByteArray& Root) {
    // The root must not exist yet.
    if (mkdir(Root.constData(), 0700) != 0)
        return false;
    const QList<Item>& items = Profile();
    for (const Item& item : items) {
        const QByteArray path = Root + '/' + item.path;
        // Folders also get chmod after mkdir for the same umask reason, so modes such as 0755 and
        // 0750 come out exact.
        const bool made =
            item.kind == Kind::Folder
                ? mkdir(path.constData(), item.mode) == 0 && chmod(path.constData(), item.mode) == 0
            : item.kind == Kind::File ? WriteAll(path, item.data, item.mode)
                                      : symlink(item.data.constData(), path.constData()) == 0;
        if (!made)
            return false;
    }
    // Folders last, deepest first, the root at the very end: a folder's time must be given after
    // its contents are in place.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const timespec times[2] = {TimeOf(i + 1), TimeOf(i + 1)};
        // AT_SYMLINK_NOFOLLOW stamps the link itself, which also works for the dangling link that
        // has no target.
        if (items[i].kind != Kind::Folder &&
            utimensat(AT_FDCWD, (Root + '/' + items[i].path).constData(), times,
                      AT_SYMLINK_NOFOLLOW) != 0)
            return false;
    }
    // Runs from the last item down to i = -1, which stands for the root and gets TimeOf(0); flag 0
    // is enough because none of these folders is a link.
    for (qsizetype i = items.size() - 1; i >= -1; --i) {
        const timespec times[2] = {TimeOf(i + 1), TimeOf(i + 1)};
        const QByteArray path = i < 0 ? Root : Root + '/' + items[i].path;
        if ((i < 0 || items[i].kind == Kind::Folder) &&
            utimensat(AT_FDCWD, path.constData(), times, 0) != 0)
            return false;
    }
    return true;
}

QByteArray ReadAll(const QByteArray& Path) {
    // A failed open yields a marker text instead of an empty array, so a missing file does not
    // match an empty one.
    const int fd = open(Path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<unreadable>";
    QByteArray data;
    char block[65536];
    ssize_t got;
    // Reads 64 KiB at a time until end of file or an error.
    while ((got = read(fd, block, sizeof block)) > 0)
        data.append(block, got);
    close(fd);
    return data;
}

QByteArray LinkTarget(const QByteArray& Path) {
    char target[4096];
    // readlink adds no terminator, so the returned length bounds the bytes taken.
    const ssize_t length = readlink(Path.constData(), target, sizeof target);
    return length < 0 ? QByteArray("<unreadable>") : QByteArray(target, length);
}

QSet<QByteArray> Names(const QByteArray& Folder) {
    QSet<QByteArray> names;
    const std::unique_ptr<DIR, DirCloser> dir(opendir(Folder.constData()));
    // An unreadable folder yields a one-element marker set, so it differs from an empty folder.
    if (!dir)
        return {"<unreadable>"};
    while (const dirent* entry = readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.insert(name);
    }
    return names;
}

// Every difference between the item From and its copy To, as "relative path: what". Items whose
// relative path is in Skipped are left out on both sides.
void CompareTrees(const QByteArray& From, const QByteArray& To, const QByteArray& Relative,
                  const QSet<QByteArray>& Skipped, QStringList& Differences) {
    const auto differ = [&](const char* what) {
        Differences << QString::fromUtf8(Relative) + QStringLiteral(": ") + QLatin1String(what);
    };
    struct stat from {};
    struct stat to {};
    // lstat examines a link as itself, never its target; if either side is missing, nothing more
    // is compared for this item.
    if (lstat(From.constData(), &from) != 0 || lstat(To.constData(), &to) != 0)
        return differ("missing");
    // Type comes before every other check, since a file and a folder of the same name have nothing
    // more to compare.
    if ((from.st_mode & S_IFMT) != (to.st_mode & S_IFMT))
        return differ("type");
    // Both seconds and nanoseconds must match.
    if (from.st_mtim.tv_sec != to.st_mtim.tv_sec || from.st_mtim.tv_nsec != to.st_mtim.tv_nsec)
        differ("modification time");
    // For links only the target text is compared: reading one would give the target's content.
    if (S_ISLNK(from.st_mode)) {
        if (LinkTarget(From) != LinkTarget(To))
            differ("link target");
        return;
    }
    // 07777 keeps the permission bits plus setuid, setgid and sticky, dropping the type bits
    // checked above.
    if ((from.st_mode & 07777) != (to.st_mode & 07777))
        differ("mode");
    if (S_ISREG(from.st_mode) && ReadAll(From) != ReadAll(To))
        differ("content");
    if (!S_ISDIR(from.st_mode))
        return;
    // Skipped names are taken out of both listings before comparing, so a skipped item may be
    // absent, extra or different on either side.
    QSet<QByteArray> names = Names(From);
    const auto skipped = [&](const QByteArray& Name) {
        return Skipped.contains(Relative.isEmpty() ? Name : Relative + '/' + Name);
    };
    QSet<QByteArray> copies = Names(To);
    names.removeIf(skipped);
    copies.removeIf(skipped);
    if (names != copies)
        differ("different entries");
    // Recursion follows the source's names, so a name missing from the copy is also reported as
    // "missing" by the child call. Example: Relative "Mail" and name "a" give "Mail/a", while at
    // the root Relative is empty and the child is just "a".
    for (const QByteArray& name : names) {
        const QByteArray child = Relative.isEmpty() ? name : Relative + '/' + name;
        CompareTrees(From + '/' + name, To + '/' + name, child, Skipped, Differences);
    }
}

QStringList Differences(const QString& From, const QString& To,
                        const QSet<QByteArray>& Skipped = {}) {
    QStringList differences;
    // encodeName gives the bytes the file system uses for these paths, which the POSIX calls need.
    CompareTrees(QFile::encodeName(From), QFile::encodeName(To), {}, Skipped, differences);
    return differences;
}

// Removes by descriptor, which also reaches paths longer than the system's path limit.
void RemoveTreeAt(int Parent, const char* Name) {
    // O_NOFOLLOW keeps the removal from descending through a link to a folder; such a link is
    // removed by the unlinkat below like any file.
    const int fd = openat(Parent, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        const std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
        while (const dirent* entry = dir ? readdir(dir.get()) : nullptr) {
            const QByteArray name(entry->d_name);
            // unlinkat without AT_REMOVEDIR removes files and links; on Linux it fails with EISDIR
            // for a folder, which the recursive call then empties and removes.
            if (name != "." && name != ".." && unlinkat(fd, entry->d_name, 0) != 0 &&
                errno == EISDIR)
                RemoveTreeAt(fd, entry->d_name);
        }
    }
    // Runs even when the folder could not be opened; fdopendir took ownership of fd, so the
    // deleter's closedir closes it.
    unlinkat(Parent, Name, AT_REMOVEDIR);
}

} // namespace

class TestFolderTreeCopy : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void copiesWholeProfileFaithfully();
    void followsOnlyTheRootLink();
    void fifoOrSocketIsReportedNotOpened_data();
    void fifoOrSocketIsReportedNotOpened();
    void failedFileIsCountedAndTheRestCopied();
    void uncreatableSubFolderIsOneFailure();
    void missingSourceIsOneFailure();
    void destinationInsideSourceIsNotCopiedIntoItself();
    void uncreatableDestinationThrows();
    void pathsBeyondTheSystemLimitAreCopied();

private:
    QString path(const QString& Name) const { return FDir->filePath(Name); }
    // Runs CopyFolderTree with an onFailure handler that records each reported path and reason.
    // CopyFile is passed on as options.copyFile, the seam a test uses to make chosen files fail.
    TreeCopyResult copy(const QString& From, const QString& To,
                        std::function<QString(const QString&, const QString&)> CopyFile = {}) {
        TreeCopyOptions options;
        options.onFailure = [this](const QString& Path, const QString& Reason) {
            // A path reported twice keeps only its last reason.
            FFailures.insert(Path, Reason);
        };
        options.copyFile = std::move(CopyFile);
        return CopyFolderTree(From, To, options);
    }

    std::unique_ptr<QTemporaryDir> FDir;
    QString FProfile;
    QMap<QString, QString> FFailures; // source path -> reason
};

void TestFolderTreeCopy::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FProfile = path(QStringLiteral("profile"));
    QVERIFY(BuildProfile(QFile::encodeName(FProfile)));
    // Cleared here because one test object runs every test function in turn.
    FFailures.clear();
}

void TestFolderTreeCopy::cleanup() {
    // Opens the parent of the temporary folder and removes the folder by name through descriptors,
    // which reaches the over-long paths made by the deep test.
    const QByteArray dir = QFile::encodeName(FDir->path());
    const qsizetype slash = dir.lastIndexOf('/');
    const int parent = open(dir.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    RemoveTreeAt(parent, dir.mid(slash + 1).constData());
    close(parent);
    FDir.reset();
}

void TestFolderTreeCopy::copiesWholeProfileFaithfully() {
    // The destination's parent folders do not exist yet, so the copy must make them.
    const QString backup = path(QStringLiteral("backups/Pelliwick/Backup 0001"));
    const TreeCopyResult result = copy(FProfile, backup);

    QCOMPARE(FFailures, (QMap<QString, QString>()));
    QCOMPARE(result.failed, 0);
    QCOMPARE(Differences(FProfile, backup), QStringList());
    // Expected counts come from the Profile table: foldersCopied matches the Folder items alone,
    // so the copied root is not counted, and links are counted apart from files.
    qint64 files = 0, bytes = 0, folders = 0, links = 0;
    for (const Item& item : Profile()) {
        files += item.kind == Kind::File;
        bytes += item.kind == Kind::File ? item.data.size() : 0;
        folders += item.kind == Kind::Folder;
        links += item.kind == Kind::Link;
    }
    QCOMPARE(result.filesCopied, files);
    QCOMPARE(result.bytesCopied, bytes);
    QCOMPARE(result.foldersCopied, folders);
    QCOMPARE(result.linksCopied, links);
}

void TestFolderTreeCopy::followsOnlyTheRootLink() {
    // Only the start path is a link. Differences compares the copy with the real profile through
    // lstat, so links inside must still come out as links.
    QVERIFY(QFile::link(FProfile, path(QStringLiteral("profile link"))));
    const QString backup = path(QStringLiteral("backup"));
    const TreeCopyResult result = copy(path(QStringLiteral("profile link")), backup);

    QCOMPARE(FFailures, (QMap<QString, QString>()));
    QCOMPARE(result.failed, 0);
    QCOMPARE(Differences(FProfile, backup), QStringList());
}

void TestFolderTreeCopy::fifoOrSocketIsReportedNotOpened_data() {
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QString>("reason");
    // A FIFO opened for reading would block the copy for ever: a hang here is the failure.
    QTest::newRow("FIFO") << true << QStringLiteral("Special file (FIFO) not copied");
    QTest::newRow("socket") << false << QStringLiteral("Special file (socket) not copied");
}

void TestFolderTreeCopy::fifoOrSocketIsReportedNotOpened() {
    QFETCH(bool, fifo);
    QFETCH(QString, reason);
    const QString oddFile = FProfile + QStringLiteral("/Mail/a/pipe");
    const QByteArray name = QFile::encodeName(oddFile);
    if (fifo) {
        QCOMPARE(mkfifo(name.constData(), 0600), 0);
    } else {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path must hold the name plus a terminator, which the zeroed address already supplies
        // after memcpy.
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        memcpy(address.sun_path, name.constData(), size_t(name.size()));
        // bind leaves a socket file at the path; it stays after close, which is all the test
        // needs.
        const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        QVERIFY(bound);
    }

    const QString backup = path(QStringLiteral("backup"));
    const TreeCopyResult result = copy(FProfile, backup);

    QCOMPARE(FFailures, (QMap<QString, QString>{{oddFile, reason}}));
    QCOMPARE(result.failed, 1);
    // Skipping the special file on both sides shows that everything else was copied as usual.
    QCOMPARE(Differences(FProfile, backup, {"Mail/a/pipe"}), QStringList());
}

void TestFolderTreeCopy::failedFileIsCountedAndTheRestCopied() {
    const QString broken = FProfile + QStringLiteral("/Mail/b/Inbox.msf");
    const QString backup = path(QStringLiteral("backup"));
    const TreeCopyResult result =
        copy(FProfile, backup, [&broken](const QString& Source, const QString& Dest) {
            return Source == broken ? QStringLiteral("Read error: Input/output error")
                                    : CopyRegularFile(Source, Dest, false);
        });

    // The name that is not UTF-8 has no text form to hand to the seam: failed too, not guessed.
    QMap<QString, QString> expected{{broken, QStringLiteral("Read error: Input/output error")}};
    // In the reported path each byte that is not valid UTF-8 appears as U+FFFD, so the expected
    // key is built the same way.
    expected.insert(FProfile + QLatin1String("/latin1-") + QChar(0xFFFD) + QLatin1Char('t') +
                        QChar(0xFFFD),
                    QStringLiteral("The name is not valid text, so it cannot be passed on"));
    QCOMPARE(FFailures, expected);
    QCOMPARE(result.failed, 2);
    // A failed file leaves no partial copy behind.
    QVERIFY(!QFile::exists(backup + QStringLiteral("/Mail/b/Inbox.msf")));
    QCOMPARE(Differences(FProfile, backup, {"Mail/b/Inbox.msf", "latin1-\xe9t\xe9"}),
             QStringList());
    qint64 files = 0;
    for (const Item& item : Profile())
        files += item.kind == Kind::File;
    // filesCopied counts only successes: every File item less the two failures.
    QCOMPARE(result.filesCopied, files - 2);
}

void TestFolderTreeCopy::uncreatableSubFolderIsOneFailure() {
    // A file already standing where the copy of Mail should go: the folder cannot be made, and
    // nothing of Mail's contents is reached or reported.
    const QString backup = path(QStringLiteral("backup"));
    QVERIFY(QDir().mkdir(backup));
    QVERIFY(WriteAll(QFile::encodeName(backup + QStringLiteral("/Mail")), "in the way", 0600));

    const TreeCopyResult result = copy(FProfile, backup);

    // Only Mail itself is reported, keyed by its source path.
    QCOMPARE(FFailures.keys(), QStringList{FProfile + QStringLiteral("/Mail")});
    QVERIFY2(FFailures.first().startsWith(QLatin1String("Cannot create the folder: ")),
             qPrintable(FFailures.first()));
    QCOMPARE(result.failed, 1);
    // With Mail skipped on both sides, every other item was still copied.
    QCOMPARE(Differences(FProfile, backup, {"Mail"}), QStringList());
}

void TestFolderTreeCopy::missingSourceIsOneFailure() {
    const QString nowhere = path(QStringLiteral("nowhere"));
    const TreeCopyResult result = copy(nowhere, path(QStringLiteral("backup")));

    // A missing source is reported through onFailure, keyed by the source path, rather than
    // thrown; the reason carries the system's error text.
    QCOMPARE(FFailures.keys(), QStringList{nowhere});
    QVERIFY2(FFailures.first().contains(QLatin1String("No such file")),
             qPrintable(FFailures.first()));
    QCOMPARE(result.failed, 1);
    QCOMPARE(result.filesCopied, 0);
}

void TestFolderTreeCopy::destinationInsideSourceIsNotCopiedIntoItself() {
    // The destination lies inside the source, so a plain walk would meet the fresh copy while
    // copying.
    const QString backup = FProfile + QStringLiteral("/backups/Backup 0001");
    const TreeCopyResult result = copy(FProfile, backup);

    // The single failure is keyed by the destination path, as met during the walk of the source.
    QCOMPARE(FFailures.keys(), QStringList{backup});
    QCOMPARE(result.failed, 1);
    // The copy's own backups folder stays empty: nothing was copied from the copy into itself.
    QCOMPARE(Names(QFile::encodeName(backup + QStringLiteral("/backups"))), QSet<QByteArray>());
    // With backups skipped, the rest of the profile matches.
    QCOMPARE(Differences(FProfile, backup, {"backups"}), QStringList());
}

void TestFolderTreeCopy::uncreatableDestinationThrows() {
    // A file stands where the destination's parent should be, so the destination cannot be made.
    QVERIFY(WriteAll(QFile::encodeName(path(QStringLiteral("blocker"))), "a file", 0600));
    const QString backup = path(QStringLiteral("blocker/Backup 0001"));
    const QString prefix =
        QStringLiteral("Cannot create folder: ") + backup + QStringLiteral("\r\n");

    QString message;
    try {
        copy(FProfile, backup);
    } catch (const Exception& error) {
        message = error.message();
    }
    // The message must go on past the line break, giving a reason after the path.
    QVERIFY2(message.startsWith(prefix) && message.size() > prefix.size(), qPrintable(message));
    // This case throws instead of reporting through onFailure.
    QCOMPARE(FFailures, (QMap<QString, QString>()));
}

void TestFolderTreeCopy::pathsBeyondTheSystemLimitAreCopied() {
    // 30 levels of 200-character names: about 6000 bytes, above PATH_MAX (4096).
    constexpr int Levels = 30;
    // Each level name is 200 'x' plus the level number, 201 or 202 characters.
    const auto levelName = [](int Level) {
        return QByteArray(200, 'x') + QByteArray::number(Level);
    };
    const QByteArray deep = QFile::encodeName(path(QStringLiteral("deep")));
    QCOMPARE(mkdir(deep.constData(), 0700), 0);
    // Built with mkdirat and openat relative to the previous level, so no single call sees a path
    // longer than one name.
    int fd = open(deep.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Each descriptor is closed once the next level is open; a failure sets fd to -1 and ends the
    // loop.
    for (int level = 0; level < Levels && fd >= 0; ++level) {
        const int next = mkdirat(fd, levelName(level).constData(), 0700) == 0
                             ? openat(fd, levelName(level).constData(), O_RDONLY | O_DIRECTORY)
                             : -1;
        close(fd);
        fd = next;
    }
    QVERIFY(fd >= 0);
    const int file = openat(fd, "Inbox", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool written = file >= 0 && write(file, "deep mail", 9) == 9;
    close(file);
    close(fd);
    QVERIFY(written);

    const TreeCopyResult result = copy(path(QStringLiteral("deep")), path(QStringLiteral("copy")));

    QCOMPARE(FFailures, (QMap<QString, QString>()));
    QCOMPARE(result.failed, 0);
    // Levels counts the folders below the start, which itself is not counted, as in the profile
    // test.
    QCOMPARE(result.foldersCopied, qint64(Levels));
    fd = open(QFile::encodeName(path(QStringLiteral("copy"))).constData(),
              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Reads the copy back the same way, one level at a time.
    for (int level = 0; level < Levels && fd >= 0; ++level) {
        const int next = openat(fd, levelName(level).constData(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    QVERIFY(fd >= 0);
    const int copied = openat(fd, "Inbox", O_RDONLY | O_CLOEXEC);
    char content[16] = {};
    const ssize_t got = copied >= 0 ? read(copied, content, sizeof content) : -1;
    close(copied);
    close(fd);
    QCOMPARE(QByteArray(content, int(got)), QByteArray("deep mail"));
}

// Generates main with a core application only; the moc include supplies the meta-object code for
// the class declared in this file.
QTEST_GUILESS_MAIN(TestFolderTreeCopy)
#include "TestFolderTreeCopy.moc"
