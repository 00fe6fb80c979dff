#include "Exception.h"
#include "FileCopy.h"
#include "FileMetadata.h"
#include "FolderTreeCopy.h"
#include "RandomBytes.h"
#include "StagingJournal.h"
#include "TreeDifferences.h"
#include "TreeSize.h"
#include "UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

struct DirCloser {
    void operator()(DIR* Dir) const noexcept { closedir(Dir); }
};

enum class Kind { Folder, File, Link, HardLink };

struct Item {
    QByteArray path;
    Kind kind;
    QByteArray data; // file content, link target, or the first name of a hard-linked file
    mode_t mode;
};

// A small Thunderbird-like profile. Names are bytes: one is not even valid UTF-8. Parents come
// before their contents, a file before its other names. The hard-linked file keeps all its names
// out of Mail, so that a test that leaves Mail out still sees all three.
const QList<Item>& Profile() {
    static const QList<Item> items = {
        {"Mail", Kind::Folder, {}, 0700},
        {"Mail/Local Folders", Kind::Folder, {}, 0700},
        {"Mail/a", Kind::Folder, {}, 0755},
        {"Mail/b", Kind::Folder, {}, 0700},
        {"Mail/deep", Kind::Folder, {}, 0700},
        {"Mail/deep/er", Kind::Folder, {}, 0700},
        {"Mail/deep/er/est", Kind::Folder, {}, 0750},
        {"ImapMail", Kind::Folder, {}, 0700},
        {"ImapMail/imap.example.com", Kind::Folder, {}, 0700},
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
        {"ImapMail/imap.example.com/INBOX", Kind::File, "From - imap\r\nSubject: shared\r\n\r\n",
         0640},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.msf", Kind::File, "nihongo", 0600},
        {"latin1-\xe9t\xe9", Kind::File, "not UTF-8", 0600},
        {"back\\slash", Kind::File, "b", 0600},
        {"co:lon", Kind::File, "c", 0600},
        {"trailing blank ", Kind::File, "t", 0600},
        {".hidden folder/INBOX", Kind::HardLink, "ImapMail/imap.example.com/INBOX", 0},
        {"INBOX", Kind::HardLink, "ImapMail/imap.example.com/INBOX", 0},
        {"linkToFile", Kind::Link, "prefs.js", 0},
        {"linkToFolder", Kind::Link, "Mail", 0},
        {"dangling", Kind::Link, "no/such/target", 0},
        {"Mail/a/absolute", Kind::Link, "/nonexistent/pelliwick-target", 0},
    };
    return items;
}

const QByteArray NameWithoutText = "latin1-\xe9t\xe9";

qint64 CountOf(Kind Wanted) {
    qint64 count = 0;
    for (const Item& item : Profile())
        count += item.kind == Wanted;
    return count;
}

// Every name of the hard-linked file.
QSet<QByteArray> HardLinkedNames() {
    QSet<QByteArray> names;
    for (const Item& item : Profile())
        if (item.kind == Kind::HardLink)
            names << item.path << item.data;
    return names;
}

struct Attribute {
    QByteArray path;
    QByteArray name;
    QByteArray value;
};

const QList<Attribute>& Attributes() {
    static const QList<Attribute> attributes = {
        {"prefs.js", "user.pelliwick.origin", "fixture"},
        {"Mail/Local Folders", "user.pelliwick.flags", QByteArray("\0\1 binary", 9)},
    };
    return attributes;
}

// Owned by someone else, which only root can arrange: a file, a folder and a link.
const QList<QByteArray> ForeignItems = {"Mail/a/Inbox", "Mail/deep/er", "Mail/a/absolute"};
constexpr uid_t ForeignUser = 12345;
constexpr gid_t ForeignGroup = 23456;

// Seconds and nanoseconds differ per item, so a copy that mixes them up or drops either shows.
timespec TimeOf(qsizetype Index) {
    return {1500000000 + Index * 1000, 100000000 + long(Index) * 7};
}

// Writes the new file Name in the open folder Folder (AT_FDCWD: Name is a path).
bool WriteAt(int Folder, const char* Name, const QByteArray& Data, mode_t Mode) {
    UniqueFd file(openat(Folder, Name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode));
    return file.valid() &&
           write(file.get(), Data.constData(), size_t(Data.size())) == Data.size() &&
           fchmod(file.get(), Mode) == 0 && file.close() == 0;
}

bool WriteAll(const QByteArray& Path, const QByteArray& Data, mode_t Mode) {
    return WriteAt(AT_FDCWD, Path.constData(), Data, Mode);
}

bool SetTime(const QByteArray& Path, const timespec& Time) {
    const timespec times[2] = {Time, Time};
    return utimensat(AT_FDCWD, Path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool BuildProfile(const QByteArray& Root) {
    if (mkdir(Root.constData(), 0700) != 0)
        return false;
    const QList<Item>& items = Profile();
    for (const Item& item : items) {
        const QByteArray path = Root + '/' + item.path;
        bool made = false;
        switch (item.kind) {
        case Kind::Folder:
            made =
                mkdir(path.constData(), item.mode) == 0 && chmod(path.constData(), item.mode) == 0;
            break;
        case Kind::File:
            made = WriteAll(path, item.data, item.mode);
            break;
        case Kind::Link:
            made = symlink(item.data.constData(), path.constData()) == 0;
            break;
        case Kind::HardLink:
            made = link((Root + '/' + item.data).constData(), path.constData()) == 0;
            break;
        }
        if (!made)
            return false;
    }
    // A file system without extended attributes gets a profile without them.
    for (const Attribute& attribute : Attributes())
        if (setxattr((Root + '/' + attribute.path).constData(), attribute.name.constData(),
                     attribute.value.constData(), size_t(attribute.value.size()), 0) != 0 &&
            errno != ENOTSUP)
            return false;
    if (geteuid() == 0)
        for (const QByteArray& item : ForeignItems)
            if (lchown((Root + '/' + item).constData(), ForeignUser, ForeignGroup) != 0)
                return false;
    // Folders last, deepest first, the root at the very end: a folder's time must be given after
    // its contents are in place. A hard link shares its time with its first name.
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].kind != Kind::Folder && items[i].kind != Kind::HardLink &&
            !SetTime(Root + '/' + items[i].path, TimeOf(i + 1)))
            return false;
    for (qsizetype i = items.size() - 1; i >= -1; --i)
        if ((i < 0 || items[i].kind == Kind::Folder) &&
            !SetTime(i < 0 ? Root : Root + '/' + items[i].path, TimeOf(i + 1)))
            return false;
    return true;
}

// The content of Name in the open folder Folder (AT_FDCWD: Name is a path).
QByteArray ReadAt(int Folder, const char* Name) {
    const UniqueFd file(openat(Folder, Name, O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return "<unreadable>";
    QByteArray data;
    char block[65536];
    ssize_t got;
    while ((got = read(file.get(), block, sizeof block)) > 0)
        data.append(block, got);
    return data;
}

QByteArray ReadAll(const QByteArray& Path) {
    return ReadAt(AT_FDCWD, Path.constData());
}

// Removes by descriptor, which also reaches paths longer than the system's path limit, and
// read-only folders when not run as root.
void RemoveTreeAt(int Parent, const char* Name) {
    const int fd = openat(Parent, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        fchmod(fd, 0700);
        const std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
        while (const dirent* entry = dir ? readdir(dir.get()) : nullptr) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != ".." && unlinkat(fd, entry->d_name, 0) != 0 &&
                errno == EISDIR)
                RemoveTreeAt(fd, entry->d_name);
        }
    }
    unlinkat(Parent, Name, AT_REMOVEDIR);
}

// Removes whatever stands at Path, and makes its missing parents as an interrupted copy leaves
// them: private.
bool ClearForNew(const QByteArray& Path) {
    const qsizetype slash = Path.lastIndexOf('/');
    if (unlink(Path.constData()) != 0 && errno == EISDIR) {
        const UniqueFd parent(open(Path.left(slash).constData(), O_RDONLY | O_DIRECTORY));
        RemoveTreeAt(parent.get(), Path.mid(slash + 1).constData());
    }
    for (qsizetype at = Path.indexOf('/', 1); at > 0 && at <= slash; at = Path.indexOf('/', at + 1))
        if (mkdir(Path.left(at).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    return true;
}

// The copy seam's stand-in for the tree copy's own copy: owner and extended attributes come along
// too, so that the result can be held to the same standard by TreeDifferences.
QString CopyKeepingMetadata(const QString& Source, const QString& Dest) {
    UniqueFd in;
    struct stat status {};
    if (const QString failure =
            OpenRegularFileAt(AT_FDCWD, QFile::encodeName(Source).constData(), false, in, status);
        !failure.isEmpty())
        return failure;
    const QByteArray dest = QFile::encodeName(Dest);
    const qsizetype slash = dest.lastIndexOf('/');
    const UniqueFd folder(open(dest.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return QStringLiteral("Cannot open the destination folder");
    QStringList notKept;
    const QString failure =
        CopyOpenFileInto(in.get(), status, folder.get(), dest.mid(slash + 1).constData(),
                         KeepingMetadata(), &notKept);
    return failure.isEmpty() ? notKept.join(QStringLiteral("; ")) : failure;
}

// Copies the first half of Source, then rewrites Source in place with other bytes of the same
// size and the time NewTime, then copies the rest from the new version: a copy that mixes two
// versions, as a plain copier makes one while mail is being written.
QString TornCopy(const QString& Source, const QString& Dest, time_t NewTime) {
    const QByteArray source = QFile::encodeName(Source);
    const QByteArray old = ReadAll(source);
    QByteArray rewritten = old;
    for (char& byte : rewritten)
        byte = char(~byte);
    UniqueFd file(open(source.constData(), O_WRONLY | O_CLOEXEC));
    const timespec times[2] = {{NewTime, 0}, {NewTime, 0}};
    if (!file.valid() ||
        pwrite(file.get(), rewritten.constData(), size_t(rewritten.size()), 0) !=
            rewritten.size() ||
        futimens(file.get(), times) != 0 || file.close() != 0)
        return QStringLiteral("Cannot rewrite the source");
    const qsizetype half = old.size() / 2;
    if (!WriteAll(QFile::encodeName(Dest), old.left(half) + ReadAll(source).mid(half), 0600))
        return QStringLiteral("Cannot write the copy");
    return {};
}

// 30 levels of 200-character names: about 6000 bytes, above PATH_MAX (4096).
constexpr int DeepLevels = 30;

QByteArray LevelName(int Level) {
    return QByteArray(200, 'x') + QByteArray::number(Level);
}

// The deepest folder of the chain of DeepLevels folders in the open folder Root, made first with
// Create; invalid when it cannot be reached.
UniqueFd OpenDeepChain(int Root, bool Create) {
    UniqueFd folder(fcntl(Root, F_DUPFD_CLOEXEC, 0));
    for (int level = 0; level < DeepLevels && folder.valid(); ++level) {
        const QByteArray name = LevelName(level);
        if (Create && mkdirat(folder.get(), name.constData(), 0700) != 0)
            return {};
        folder =
            UniqueFd(openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    return folder;
}

QByteArray FirstListed(int Folder) {
    // A listing of its own: a duplicate descriptor would share, and move, Folder's position.
    const std::unique_ptr<DIR, DirCloser> dir(
        fdopendir(openat(Folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    while (const dirent* entry = dir ? readdir(dir.get()) : nullptr) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            return name;
    }
    return {};
}

mode_t ModeOf(const QByteArray& Path) {
    struct stat status {};
    return lstat(Path.constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

// The folders under To that others may enter although they are not yet a finished copy of their
// counterpart under From, as "relative path (mode)".
void ListOpenUnfinishedFolders(const QByteArray& From, const QByteArray& To,
                               const QByteArray& Relative, QStringList& Found) {
    struct stat status {};
    if (lstat((To + Relative).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return;
    if ((status.st_mode & 07777) != 0700 &&
        !TreeDifferences(QFile::decodeName(From + Relative), QFile::decodeName(To + Relative))
             .isEmpty())
        Found << QStringLiteral("%1 (%2)")
                     .arg(QFile::decodeName(Relative))
                     .arg(status.st_mode & 07777, 0, 8);
    for (const QByteArray& name : FolderNames(To + Relative))
        ListOpenUnfinishedFolders(From, To, Relative + '/' + name, Found);
}

} // namespace

class TestFolderTreeCopy : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void copiesWholeProfileFaithfully();
    void countGivesWhatTheCopyDoes();
    void followsOnlyTheRootLink();
    void fifoOrSocketIsReportedNotOpened_data();
    void fifoOrSocketIsReportedNotOpened();
    void failedFileIsCountedAndTheRestCopied();
    void uncreatableSubFolderIsOneFailure();
    void missingSourceIsOneFailure();
    void destinationInsideSourceIsNotCopiedIntoItself();
    void uncreatableDestinationThrows();
    void pathsBeyondTheSystemLimitAreCopied();
    void hardLinkThatCannotBeKeptIsAWarning();
    void fileChangedWhileCopiedIsCopiedAgain_data();
    void fileChangedWhileCopiedIsCopiedAgain();
    void foldersStayPrivateUntilFinished();
    void resumeKeepsAFinishedCopy();
    void resumeTakesMetadataChangedSince_data();
    void resumeTakesMetadataChangedSince();
    void newDestinationRootStaysPrivateUntilFinished();
    void resumeFinishesAnInterruptedCopy();
    void resumeKeepsOnlyWhatTheJournalVouchesFor_data();
    void resumeKeepsOnlyWhatTheJournalVouchesFor();
    void fileWrittenThroughAMapWhileCopiedIsCopiedAgain();
    void pseudoFileSystemIsNotGoneInto_data();
    void pseudoFileSystemIsNotGoneInto();

private:
    QString path(const QString& Name) const { return FDir->filePath(Name); }
    TreeCopyOptions options() {
        TreeCopyOptions options;
        options.onFailure = [this](const QString& Path, const QString& Reason) {
            FFailures.insert(Path, Reason);
        };
        options.onWarning = [this](const QString& Path, const QString& What) {
            FWarnings << Path + QStringLiteral(": ") + What;
        };
        options.onSkipped = [this](const QString& Path, const QString& Why) {
            FSkipped.insert(Path, Why);
        };
        return options;
    }
    TreeCopyResult copy(const QString& From, const QString& To,
                        std::function<QString(const QString&, const QString&)> CopyFile = {}) {
        TreeCopyOptions options = this->options();
        options.copyFile = std::move(CopyFile);
        return CopyFolderTree(From, To, options);
    }
    // The copy seam is handed text paths only, so tests of the seam leave the one name without a
    // text form out.
    bool dropNameWithoutText() const {
        return unlink((QFile::encodeName(FProfile) + '/' + NameWithoutText).constData()) == 0;
    }

    std::unique_ptr<QTemporaryDir> FDir;
    QString FProfile;
    QMap<QString, QString> FFailures; // source path -> reason
    QStringList FWarnings;            // "source path: what"
    QMap<QString, QString> FSkipped;  // source path -> why
};

void TestFolderTreeCopy::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FProfile = path(QStringLiteral("profile"));
    QVERIFY(BuildProfile(QFile::encodeName(FProfile)));
    FFailures.clear();
    FWarnings.clear();
    FSkipped.clear();
}

void TestFolderTreeCopy::cleanup() {
    const QByteArray dir = QFile::encodeName(FDir->path());
    const qsizetype slash = dir.lastIndexOf('/');
    const int parent = open(dir.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    RemoveTreeAt(parent, dir.mid(slash + 1).constData());
    close(parent);
    FDir.reset();
}

void TestFolderTreeCopy::copiesWholeProfileFaithfully() {
    const QString backup = path(QStringLiteral("backups/Pelliwick/Backup 0001"));
    const TreeCopyResult result = copy(FProfile, backup);

    QCOMPARE(FFailures, (QMap<QString, QString>()));
    QCOMPARE(FWarnings, QStringList());
    QCOMPARE(result.failed, 0);
    QCOMPARE(result.warnings, 0);
    // Extended attributes, owners and link counts are compared too.
    QCOMPARE(TreeDifferences(FProfile, backup), QStringList());
    qint64 bytes = 0;
    for (const Item& item : Profile())
        bytes += item.kind == Kind::File ? item.data.size() : 0;
    QCOMPARE(result.filesCopied, CountOf(Kind::File) + CountOf(Kind::HardLink));
    QCOMPARE(result.hardLinksMade, CountOf(Kind::HardLink));
    QCOMPARE(result.bytesCopied, bytes);
    QCOMPARE(result.foldersCopied, CountOf(Kind::Folder));
    QCOMPARE(result.linksCopied, CountOf(Kind::Link));
}

void TestFolderTreeCopy::countGivesWhatTheCopyDoes() {
    QList<TreeCopyResult> reports;
    TreeCopyOptions options = this->options();
    const TreeSize counted = MeasureTree(FProfile);
    options.totalFiles = counted.files;
    options.totalBytes = counted.bytes;
    options.onProgress = [&reports](const TreeCopyResult& SoFar) { reports << SoFar; };
    const TreeCopyResult result = CopyFolderTree(FProfile, path(QStringLiteral("backup")), options);

    QCOMPARE(result.failed, 0);
    // Every name of the hard-linked file is a file to copy; its bytes count once.
    QCOMPARE(result.totalFiles, result.filesCopied);
    QCOMPARE(result.totalBytes, result.bytesCopied);
    QVERIFY(!reports.isEmpty());
    QCOMPARE(reports.first().filesDone(), qint64(0));
    QCOMPARE(reports.first().totalFiles, result.totalFiles);
    // Bytes are reported as blocks are written, before the file they belong to counts as done.
    bool bytesWithinAFile = false;
    for (qsizetype i = 1; i < reports.size(); ++i)
        bytesWithinAFile |= reports[i].filesDone() == reports[i - 1].filesDone() &&
                            reports[i].bytesDone() > reports[i - 1].bytesDone();
    QVERIFY(bytesWithinAFile);
    for (qsizetype i = 1; i < reports.size(); ++i)
        QVERIFY(reports[i].bytesDone() >= reports[i - 1].bytesDone());
}

void TestFolderTreeCopy::followsOnlyTheRootLink() {
    QVERIFY(QFile::link(FProfile, path(QStringLiteral("profile link"))));
    const QString backup = path(QStringLiteral("backup"));
    const TreeCopyResult result = copy(path(QStringLiteral("profile link")), backup);

    QCOMPARE(FFailures, (QMap<QString, QString>()));
    QCOMPARE(result.failed, 0);
    QCOMPARE(TreeDifferences(FProfile, backup), QStringList());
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
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        QVERIFY(bound);
    }

    const QString backup = path(QStringLiteral("backup"));
    const TreeCopyResult result = copy(FProfile, backup);

    QCOMPARE(FFailures, (QMap<QString, QString>{{oddFile, reason}}));
    QCOMPARE(result.failed, 1);
    QCOMPARE(TreeDifferences(FProfile, backup, {"Mail/a/pipe"}), QStringList());
}

void TestFolderTreeCopy::failedFileIsCountedAndTheRestCopied() {
    const QString broken = FProfile + QStringLiteral("/Mail/b/Inbox.msf");
    const QString backup = path(QStringLiteral("backup"));
    const TreeCopyResult result =
        copy(FProfile, backup, [&broken](const QString& Source, const QString& Dest) {
            return Source == broken ? QStringLiteral("Read error: Input/output error")
                                    : CopyKeepingMetadata(Source, Dest);
        });

    // The name that is not UTF-8 has no text form to hand to the seam: failed too, not guessed.
    QMap<QString, QString> expected{{broken, QStringLiteral("Read error: Input/output error")}};
    expected.insert(FProfile + QLatin1String("/latin1-") + QChar(0xFFFD) + QLatin1Char('t') +
                        QChar(0xFFFD),
                    QStringLiteral("The name is not valid text, so it cannot be passed on"));
    QCOMPARE(FFailures, expected);
    QCOMPARE(result.failed, 2);
    QVERIFY(!QFile::exists(backup + QStringLiteral("/Mail/b/Inbox.msf")));
    QCOMPARE(TreeDifferences(FProfile, backup, {"Mail/b/Inbox.msf", NameWithoutText}),
             QStringList());
    QCOMPARE(result.filesCopied, CountOf(Kind::File) + CountOf(Kind::HardLink) - 2);
}

void TestFolderTreeCopy::uncreatableSubFolderIsOneFailure() {
    // A file already standing where the copy of Mail should go: the folder cannot be made, and
    // nothing of Mail's contents is reached or reported.
    const QString backup = path(QStringLiteral("backup"));
    QVERIFY(QDir().mkdir(backup));
    QVERIFY(WriteAll(QFile::encodeName(backup + QStringLiteral("/Mail")), "in the way", 0600));

    const TreeCopyResult result = copy(FProfile, backup);

    QCOMPARE(FFailures.keys(), QStringList{FProfile + QStringLiteral("/Mail")});
    QVERIFY2(FFailures.first().startsWith(QLatin1String("Cannot create the folder: ")),
             qPrintable(FFailures.first()));
    QCOMPARE(result.failed, 1);
    // A folder's link count counts its sub-folders, and the root's copy has one fewer.
    QCOMPARE(TreeDifferences(FProfile, backup, {"Mail"}),
             QStringList{QStringLiteral(": link count")});
}

void TestFolderTreeCopy::missingSourceIsOneFailure() {
    const QString nowhere = path(QStringLiteral("nowhere"));
    const TreeCopyResult result = copy(nowhere, path(QStringLiteral("backup")));

    QCOMPARE(FFailures.keys(), QStringList{nowhere});
    QVERIFY2(FFailures.first().contains(QLatin1String("No such file")),
             qPrintable(FFailures.first()));
    QCOMPARE(result.failed, 1);
    QCOMPARE(result.filesCopied, 0);
}

void TestFolderTreeCopy::destinationInsideSourceIsNotCopiedIntoItself() {
    const QString backup = FProfile + QStringLiteral("/backups/Backup 0001");
    const TreeCopyResult result = copy(FProfile, backup);

    QCOMPARE(FFailures.keys(), QStringList{backup});
    QCOMPARE(result.failed, 1);
    QCOMPARE(FolderNames(QFile::encodeName(backup + QStringLiteral("/backups"))),
             QSet<QByteArray>());
    QCOMPARE(TreeDifferences(FProfile, backup, {"backups"}), QStringList());
}

void TestFolderTreeCopy::uncreatableDestinationThrows() {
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
    QVERIFY2(message.startsWith(prefix) && message.size() > prefix.size(), qPrintable(message));
    QCOMPARE(FFailures, (QMap<QString, QString>()));
}

void TestFolderTreeCopy::pathsBeyondTheSystemLimitAreCopied() {
    const QByteArray deep = QFile::encodeName(path(QStringLiteral("deep")));
    QCOMPARE(mkdir(deep.constData(), 0700), 0);
    {
        const UniqueFd top(open(deep.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const UniqueFd bottom = OpenDeepChain(top.get(), true);
        QVERIFY(bottom.valid());
        QVERIFY(WriteAt(bottom.get(), "Inbox", "deep mail", 0600));
    }

    const TreeCopyResult result = copy(path(QStringLiteral("deep")), path(QStringLiteral("copy")));

    QCOMPARE(FFailures, (QMap<QString, QString>()));
    QCOMPARE(result.failed, 0);
    QCOMPARE(result.foldersCopied, qint64(DeepLevels));
    const UniqueFd copy(open(QFile::encodeName(path(QStringLiteral("copy"))).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const UniqueFd bottom = OpenDeepChain(copy.get(), false);
    QVERIFY(bottom.valid());
    QCOMPARE(ReadAt(bottom.get(), "Inbox"), QByteArray("deep mail"));
}

void TestFolderTreeCopy::hardLinkThatCannotBeKeptIsAWarning() {
    // One file with a name at the top and one beyond the path limit. Copied first, the deep name
    // cannot be linked to by a path from the destination's root, so the other becomes a file of
    // its own.
    const QString tree = path(QStringLiteral("tree"));
    QCOMPARE(mkdir(QFile::encodeName(tree).constData(), 0700), 0);
    const UniqueFd top(
        open(QFile::encodeName(tree).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QVERIFY(top.valid());
    QByteArray name = "INBOX";
    {
        const UniqueFd bottom = OpenDeepChain(top.get(), true);
        QVERIFY(bottom.valid());
        QVERIFY(WriteAt(bottom.get(), "Inbox", "linked mail", 0600));
        QCOMPARE(linkat(bottom.get(), "Inbox", top.get(), name.constData(), 0), 0);
    }
    // Listing order follows the names' hashes on most file systems: a few names are tried for
    // one listed after the deep folder, so that the walk most likely meets the deep name first.
    // The checks below hold for either order.
    for (int attempt = 1; attempt < 32 && FirstListed(top.get()) != LevelName(0); ++attempt) {
        const QByteArray next = "INBOX-" + QByteArray::number(attempt);
        QCOMPARE(renameat(top.get(), name.constData(), top.get(), next.constData()), 0);
        name = next;
    }

    const QString copyPath = path(QStringLiteral("copy"));
    const TreeCopyResult result = copy(tree, copyPath);

    QCOMPARE(FFailures, (QMap<QString, QString>()));
    QCOMPARE(result.failed, 0);
    QCOMPARE(result.filesCopied, qint64(2));
    const UniqueFd copyTop(
        open(QFile::encodeName(copyPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const UniqueFd copyBottom = OpenDeepChain(copyTop.get(), false);
    QVERIFY(copyBottom.valid());
    QCOMPARE(ReadAt(copyTop.get(), name.constData()), QByteArray("linked mail"));
    QCOMPARE(ReadAt(copyBottom.get(), "Inbox"), QByteArray("linked mail"));
    struct stat shallow {};
    struct stat deep {};
    QCOMPARE(fstatat(copyTop.get(), name.constData(), &shallow, AT_SYMLINK_NOFOLLOW), 0);
    QCOMPARE(fstatat(copyBottom.get(), "Inbox", &deep, AT_SYMLINK_NOFOLLOW), 0);
    if (shallow.st_ino == deep.st_ino) {
        QCOMPARE(result.hardLinksMade, qint64(1));
        QCOMPARE(result.warnings, 0);
        QCOMPARE(FWarnings, QStringList());
    } else {
        // Only a link to the deep name can fail, so the name at the top came second.
        QCOMPARE(result.hardLinksMade, qint64(0));
        QCOMPARE(result.warnings, 1);
        QCOMPARE(FWarnings.size(), 1);
        QVERIFY2(FWarnings.first().startsWith(tree + QLatin1Char('/') + QString::fromLatin1(name) +
                                              QStringLiteral(": ")) &&
                     FWarnings.first().contains(QLatin1String("hard link")),
                 qPrintable(FWarnings.first()));
        QCOMPARE(shallow.st_nlink, nlink_t(1));
        QCOMPARE(deep.st_nlink, nlink_t(1));
    }
}

void TestFolderTreeCopy::fileChangedWhileCopiedIsCopiedAgain_data() {
    QTest::addColumn<int>("tornCopies");
    QTest::addColumn<int>("calls");
    QTest::addColumn<bool>("copied");
    QTest::newRow("rewritten during the first copy") << 1 << 2 << true;
    QTest::newRow("rewritten during every copy") << 3 << 3 << false;
}

void TestFolderTreeCopy::fileChangedWhileCopiedIsCopiedAgain() {
    QFETCH(int, tornCopies);
    QFETCH(int, calls);
    QFETCH(bool, copied);
    QVERIFY(dropNameWithoutText());
    const QString mailbox = FProfile + QStringLiteral("/key4.db");
    const QByteArray original = ReadAll(QFile::encodeName(mailbox));
    const QString backup = path(QStringLiteral("backup"));
    int mailboxCalls = 0;
    const TreeCopyResult result =
        copy(FProfile, backup, [&](const QString& Source, const QString& Dest) {
            if (Source != mailbox || ++mailboxCalls > tornCopies)
                return CopyKeepingMetadata(Source, Dest);
            // A time of its own for each rewrite: two writes within one clock tick may share it.
            return TornCopy(Source, Dest, 1600000000 + mailboxCalls);
        });

    QCOMPARE(mailboxCalls, calls);
    QCOMPARE(FWarnings, QStringList());
    const QByteArray copyName = QFile::encodeName(backup + QStringLiteral("/key4.db"));
    const qint64 files = CountOf(Kind::File) + CountOf(Kind::HardLink) - 1;
    if (copied) {
        QCOMPARE(FFailures, (QMap<QString, QString>()));
        QCOMPARE(result.failed, 0);
        QCOMPARE(result.filesCopied, files);
        QByteArray rewritten = original;
        for (char& byte : rewritten)
            byte = char(~byte);
        QCOMPARE(ReadAll(copyName), rewritten);
        QCOMPARE(TreeDifferences(FProfile, backup), QStringList());
    } else {
        QCOMPARE(FFailures.keys(), QStringList{mailbox});
        QVERIFY2(FFailures.first().contains(QLatin1String("changed while it was copied")),
                 qPrintable(FFailures.first()));
        QCOMPARE(result.failed, 1);
        QCOMPARE(result.filesCopied, files - 1);
        struct stat status {};
        QVERIFY(lstat(copyName.constData(), &status) != 0 && errno == ENOENT);
        QCOMPARE(TreeDifferences(FProfile, backup, {"key4.db"}), QStringList());
    }
}

void TestFolderTreeCopy::foldersStayPrivateUntilFinished() {
    // The root too has a mode of its own, so it shows whether it waits for its contents as well.
    QCOMPARE(chmod(QFile::encodeName(FProfile).constData(), 0755), 0);
    const QByteArray backup = QFile::encodeName(path(QStringLiteral("backup")));
    QCOMPARE(mkdir(backup.constData(), 0700), 0);
    const UniqueFd root(open(backup.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QVERIFY(root.valid());
    QStringList exposed;
    qint64 looks = 0;
    TreeCopyOptions options = this->options();
    options.onProgress = [&](const TreeCopyResult&) {
        ++looks;
        ListOpenUnfinishedFolders(QFile::encodeName(FProfile), backup, {}, exposed);
    };

    const TreeCopyResult result =
        CopyFolderTreeInto(FProfile, root.get(), QFile::decodeName(backup), options);

    QCOMPARE(FFailures, (QMap<QString, QString>()));
    QCOMPARE(result.failed, 0);
    QCOMPARE(exposed, QStringList());
    // At least once after every file (and more often: at the start, after blocks).
    QVERIFY(looks > result.filesCopied);
    QCOMPARE(TreeDifferences(FProfile, QFile::decodeName(backup)), QStringList());
}

void TestFolderTreeCopy::resumeKeepsAFinishedCopy() {
    const QString backup = path(QStringLiteral("backup"));
    QCOMPARE(copy(FProfile, backup).failed, 0);
    TreeCopyOptions again = options();
    again.resume = true;

    const TreeCopyResult result = CopyFolderTree(FProfile, backup, again);

    QCOMPARE(FFailures, (QMap<QString, QString>()));
    QCOMPARE(FWarnings, QStringList());
    QCOMPARE(result.failed, 0);
    // Every name of the hard-linked file is kept too: they are already one file.
    QCOMPARE(result.filesKept, CountOf(Kind::File) + CountOf(Kind::HardLink));
    QCOMPARE(result.filesCopied, qint64(0));
    QCOMPARE(result.entriesRemoved, qint64(0));
    QCOMPARE(result.linksCopied, CountOf(Kind::Link));
    QCOMPARE(TreeDifferences(FProfile, backup), QStringList());
}

void TestFolderTreeCopy::resumeTakesMetadataChangedSince_data() {
    QTest::addColumn<QString>("change");
    // Each of these moves only the change time, which a finished copy cannot be compared by.
    QTest::newRow("folder attribute removed") << "folder-attribute";
    QTest::newRow("file attribute changed") << "file-attribute";
    QTest::newRow("file mode changed") << "file-mode";
}

void TestFolderTreeCopy::resumeTakesMetadataChangedSince() {
    QFETCH(QString, change);
    const QString backup = path(QStringLiteral("backup"));
    QCOMPARE(copy(FProfile, backup).failed, 0);
    const QByteArray folder = QFile::encodeName(FProfile + QStringLiteral("/Mail/Local Folders"));
    const QByteArray file = QFile::encodeName(FProfile + QStringLiteral("/prefs.js"));
    if (change != u"file-mode" &&
        getxattr(file.constData(), "user.pelliwick.origin", nullptr, 0) < 0)
        QSKIP("No extended attributes in the temporary folder");
    if (change == u"folder-attribute")
        QCOMPARE(removexattr(folder.constData(), "user.pelliwick.flags"), 0);
    else if (change == u"file-attribute")
        QCOMPARE(setxattr(file.constData(), "user.pelliwick.origin", "changed", 7, 0), 0);
    else
        QCOMPARE(chmod(file.constData(), 0600), 0);
    QVERIFY(!TreeDifferences(FProfile, backup).isEmpty());

    TreeCopyOptions again = options();
    again.resume = true;
    const TreeCopyResult result = CopyFolderTree(FProfile, backup, again);

    QCOMPARE(FFailures, (QMap<QString, QString>()));
    QCOMPARE(result.failed, 0);
    QCOMPARE(TreeDifferences(FProfile, backup), QStringList());
}

void TestFolderTreeCopy::newDestinationRootStaysPrivateUntilFinished() {
    // Made with the umask's mode, the new root would show finished files to others meanwhile.
    const mode_t mask = umask(022);
    const QString backup = path(QStringLiteral("backups/Backup 0001"));
    QStringList exposed;
    TreeCopyOptions options = this->options();
    options.onProgress = [&](const TreeCopyResult&) {
        if (const mode_t mode = ModeOf(QFile::encodeName(backup)); mode != 0700)
            exposed << QString::number(mode, 8);
    };
    const TreeCopyResult result = CopyFolderTree(FProfile, backup, options);
    umask(mask);

    QCOMPARE(result.failed, 0);
    exposed.removeDuplicates();
    QCOMPARE(exposed, QStringList());
    QCOMPARE(TreeDifferences(FProfile, backup), QStringList());
}

void TestFolderTreeCopy::resumeFinishesAnInterruptedCopy() {
    QVERIFY(dropNameWithoutText());
    const QString backup = path(QStringLiteral("backup"));
    const QByteArray from = QFile::encodeName(FProfile);
    const QByteArray to = QFile::encodeName(backup);
    const auto relative = [this](const QString& Path) {
        return QFile::encodeName(Path.mid(FProfile.size() + 1));
    };

    // The first copy is killed after some files, whichever the walk reaches first.
    struct Killed {};
    QSet<QByteArray> finished;
    TreeCopyOptions first = options();
    first.copyFile = [&](const QString& Source, const QString& Dest) {
        const QString failure = CopyKeepingMetadata(Source, Dest);
        if (failure.isEmpty())
            finished << relative(Source);
        if (finished.size() == 8)
            throw Killed();
        return failure;
    };
    bool killed = false;
    try {
        CopyFolderTree(FProfile, backup, first);
    } catch (const Killed&) {
        killed = true;
    }
    QVERIFY(killed);

    // What the first copy left at each name below is replaced, so that what the second copy
    // finds there does not depend on where the first one was cut off.
    const auto source = [&](const QByteArray& Relative) { return from + '/' + Relative; };
    const auto dest = [&](const QByteArray& Relative) { return to + '/' + Relative; };
    const auto clear = [&](const QByteArray& Relative) { return ClearForNew(dest(Relative)); };
    const auto finishedCopy = [&](const QByteArray& Relative) {
        return clear(Relative) && CopyKeepingMetadata(QFile::decodeName(source(Relative)),
                                                      QFile::decodeName(dest(Relative)))
                                      .isEmpty();
    };
    struct stat status {};
    // A copy cut off once its space was taken: the size is right, the time is not.
    QCOMPARE(lstat(source("Mail/a/Inbox.msf").constData(), &status), 0);
    QVERIFY(clear("Mail/a/Inbox.msf"));
    QVERIFY(WriteAll(dest("Mail/a/Inbox.msf"), QByteArray(status.st_size, 0), 0600));
    QVERIFY(SetTime(dest("Mail/a/Inbox.msf"), {status.st_mtim.tv_sec, status.st_mtim.tv_nsec + 1}));
    // A copy cut off that already has the time: only the size tells.
    QCOMPARE(lstat(source("big.sqlite").constData(), &status), 0);
    QVERIFY(clear("big.sqlite"));
    QVERIFY(WriteAll(dest("big.sqlite"), ReadAll(source("big.sqlite")).left(1 << 20), 0644));
    QVERIFY(SetTime(dest("big.sqlite"), status.st_mtim));
    // A read-only folder with contents where the source has a file.
    QVERIFY(clear("Mail/b/Inbox"));
    QCOMPARE(mkdir(dest("Mail/b/Inbox").constData(), 0700), 0);
    QVERIFY(WriteAll(dest("Mail/b/Inbox/leftover"), "x", 0600));
    QCOMPARE(chmod(dest("Mail/b/Inbox").constData(), 0500), 0);
    // A link to a finished copy where the source has the file itself: followed, it would pass.
    const QString elsewhere = path(QStringLiteral("key4.db elsewhere"));
    QVERIFY(CopyKeepingMetadata(FProfile + QStringLiteral("/key4.db"), elsewhere).isEmpty());
    QVERIFY(clear("key4.db"));
    QCOMPARE(symlink(QFile::encodeName(elsewhere).constData(), dest("key4.db").constData()), 0);
    // A file where the source has a link, a link with another target, a file for a folder.
    QVERIFY(clear("linkToFolder") && WriteAll(dest("linkToFolder"), "not a link", 0600));
    QVERIFY(clear("linkToFile"));
    QCOMPARE(symlink("Mail", dest("linkToFile").constData()), 0);
    QVERIFY(clear("Mail/deep") && WriteAll(dest("Mail/deep"), "not a folder", 0600));
    // Mail that came in since the first copy, and mail deleted since.
    QVERIFY(finishedCopy("Mail/Local Folders/Inbox"));
    UniqueFd inbox(open(source("Mail/Local Folders/Inbox").constData(), O_WRONLY | O_APPEND));
    QVERIFY(inbox.valid());
    QCOMPARE(write(inbox.get(), "From - Wed\r\n", 12), ssize_t(12));
    QCOMPARE(inbox.close(), 0);
    QVERIFY(finishedCopy("Mail/Local Folders/Sent"));
    QCOMPARE(unlink(source("Mail/Local Folders/Sent").constData()), 0);
    // What the source never had: a file, and a read-only folder tree.
    QVERIFY(clear("Mail/Local Folders/Trash") &&
            WriteAll(dest("Mail/Local Folders/Trash"), "stray", 0600));
    QVERIFY(clear("Mail/a/Old.sbd/2019/Inbox"));
    QVERIFY(WriteAll(dest("Mail/a/Old.sbd/2019/Inbox"), "old mail", 0400) &&
            WriteAll(dest("Mail/a/Old.sbd/Archive"), "older mail", 0400));
    QCOMPARE(chmod(dest("Mail/a/Old.sbd/2019").constData(), 0500), 0);
    QCOMPARE(chmod(dest("Mail/a/Old.sbd").constData(), 0500), 0);
    // The names of the hard-linked file as separate copies: the one met first is kept, and the
    // others have to become links to it.
    const QSet<QByteArray> hardLinked = HardLinkedNames();
    for (const QByteArray& name : hardLinked)
        QVERIFY(finishedCopy(name));
    // A folder that looks finished, with the source's mode, and has to be filled again.
    QCOMPARE(chmod(dest("Mail/a").constData(), 0755), 0);

    const QList<QByteArray> redone = {"Mail/a/Inbox.msf", "big.sqlite", "Mail/b/Inbox",
                                      "key4.db",          "Mail/deep",  "Mail/Local Folders/Inbox"};
    QStringList expectedCalls;
    qint64 expectedKept = 1;
    qint64 expectedBytes = 0;
    for (const Item& item : Profile()) {
        if (item.kind != Kind::File || item.path == NameWithoutText ||
            item.path == "Mail/Local Folders/Sent" || hardLinked.contains(item.path))
            continue;
        const bool replaced =
            std::any_of(redone.begin(), redone.end(), [&](const QByteArray& Path) {
                return item.path == Path || item.path.startsWith(Path + '/');
            });
        if (!replaced && finished.contains(item.path)) {
            ++expectedKept;
        } else {
            expectedCalls << QString::fromUtf8(item.path);
            QCOMPARE(lstat(source(item.path).constData(), &status), 0);
            expectedBytes += status.st_size;
        }
    }

    QStringList calls;
    QStringList exposed;
    TreeCopyOptions second = options();
    second.resume = true;
    second.copyFile = [&](const QString& Source, const QString& Dest) {
        calls << QString::fromUtf8(relative(Source));
        // Each folder from the root down to this file is being filled just now.
        for (QByteArray folder = QFile::encodeName(Dest); folder.startsWith(to + '/');) {
            folder.truncate(folder.lastIndexOf('/'));
            if (ModeOf(folder) != 0700)
                exposed << QFile::decodeName(folder);
        }
        return CopyKeepingMetadata(Source, Dest);
    };
    const TreeCopyResult result = CopyFolderTree(FProfile, backup, second);

    QCOMPARE(FFailures, (QMap<QString, QString>()));
    QCOMPARE(FWarnings, QStringList());
    QCOMPARE(result.failed, 0);
    QCOMPARE(result.warnings, 0);
    calls.sort();
    expectedCalls.sort();
    QCOMPARE(calls, expectedCalls);
    QCOMPARE(exposed, QStringList());
    QCOMPARE(result.filesKept, expectedKept);
    QCOMPARE(result.hardLinksMade, qint64(hardLinked.size() - 1));
    QCOMPARE(result.filesCopied, qint64(expectedCalls.size() + hardLinked.size() - 1));
    QCOMPARE(result.bytesCopied, expectedBytes);
    QCOMPARE(result.linksCopied, CountOf(Kind::Link));
    QCOMPARE(result.entriesRemoved, qint64(3));
    QCOMPARE(TreeDifferences(FProfile, backup), QStringList());
}

void TestFolderTreeCopy::resumeKeepsOnlyWhatTheJournalVouchesFor_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("copiedAgain");
    QTest::newRow("nothing changed") << "none" << false;
    // Same size, same modification time: only the change time and the data tell.
    QTest::newRow("source rewritten, its time set back") << "source" << true;
    QTest::newRow("copy altered, its size and time kept") << "copy" << true;
}

void TestFolderTreeCopy::resumeKeepsOnlyWhatTheJournalVouchesFor() {
    QFETCH(QString, change);
    QFETCH(bool, copiedAgain);
    const QString backup = path(QStringLiteral("backup"));
    const QByteArray journalFile = QFile::encodeName(path(QStringLiteral("backup.journal")));
    {
        StagingJournal journal;
        QCOMPARE(journal.open(AT_FDCWD, journalFile, false), QString());
        TreeCopyOptions first = options();
        first.journal = &journal;
        QCOMPARE(CopyFolderTree(FProfile, backup, first).failed, 0);
    }
    // Every file was finished; the copy only had no final name yet.
    const QByteArray changed = change == u"copy"
                                   ? QFile::encodeName(backup + QStringLiteral("/key4.db"))
                                   : QFile::encodeName(FProfile + QStringLiteral("/key4.db"));
    struct stat before {};
    QCOMPARE(lstat(changed.constData(), &before), 0);
    if (change != u"none") {
        const UniqueFd file(open(changed.constData(), O_WRONLY | O_CLOEXEC));
        QVERIFY(file.valid());
        QCOMPARE(pwrite(file.get(), "rewritten", 9, 100), ssize_t(9));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(futimens(file.get(), times), 0);
    }

    StagingJournal journal;
    QCOMPARE(journal.open(AT_FDCWD, journalFile, true), QString());
    TreeCopyOptions again = options();
    again.resume = true;
    again.journal = &journal;
    const TreeCopyResult result = CopyFolderTree(FProfile, backup, again);

    QCOMPARE(FFailures, (QMap<QString, QString>()));
    QCOMPARE(result.failed, 0);
    const qint64 files = CountOf(Kind::File) + CountOf(Kind::HardLink);
    QCOMPARE(result.filesCopied, qint64(copiedAgain ? 1 : 0));
    QCOMPARE(result.filesKept, files - result.filesCopied);
    QCOMPARE(TreeDifferences(FProfile, backup), QStringList());
}

void TestFolderTreeCopy::fileWrittenThroughAMapWhileCopiedIsCopiedAgain() {
    // A write through a shared map moves the file's times only when it makes a clean page dirty:
    // to a page dirty since before the copy began, any number of writes go unseen by them.
    const QByteArray big = QFile::encodeName(FProfile + QStringLiteral("/big.sqlite"));
    const UniqueFd file(open(big.constData(), O_RDWR | O_CLOEXEC));
    struct stat status {};
    QVERIFY(file.valid() && fstat(file.get(), &status) == 0);
    const size_t size = size_t(status.st_size);
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
    QVERIFY(map != MAP_FAILED);
    const auto unmap = qScopeGuard([map, size] { munmap(map, size); });
    char* bytes = static_cast<char*>(map);
    bytes[0] = char(~bytes[0]);
    const QString backup = path(QStringLiteral("backup"));
    const QByteArray copyOfBig = QFile::encodeName(backup + QStringLiteral("/big.sqlite"));
    int writes = 0;
    TreeCopyOptions options = this->options();
    options.sourceMayChange = true;
    // Once the copy of the file has begun, between one of its blocks and the look at the source
    // after it.
    options.onProgress = [&](const TreeCopyResult&) {
        struct stat copy {};
        if (writes == 0 && lstat(copyOfBig.constData(), &copy) == 0) {
            ++writes;
            bytes[1] = char(~bytes[1]);
        }
    };

    const TreeCopyResult result = CopyFolderTree(FProfile, backup, options);

    QCOMPARE(writes, 1);
    QCOMPARE(FFailures, (QMap<QString, QString>()));
    QCOMPARE(result.failed, 0);
    QCOMPARE(ReadAll(copyOfBig), ReadAll(big));
    QCOMPARE(TreeDifferences(FProfile, backup), QStringList());
}

void TestFolderTreeCopy::pseudoFileSystemIsNotGoneInto_data() {
    QTest::addColumn<QString>("mount");
    QTest::addColumn<bool>("itself");
    QTest::newRow("proc mounted in the tree") << "proc" << false;
    QTest::newRow("/proc bound into the tree") << "bind" << false;
    QTest::newRow("the folder itself is proc") << "proc" << true;
}

void TestFolderTreeCopy::pseudoFileSystemIsNotGoneInto() {
    QFETCH(QString, mount);
    QFETCH(bool, itself);
    if (geteuid() != 0)
        QSKIP("Only root can mount a file system");
    const QString mountPoint = FProfile + QStringLiteral("/Mail/proc");
    const QByteArray point = QFile::encodeName(mountPoint);
    QCOMPARE(mkdir(point.constData(), 0700), 0);
    const bool mounted = mount == u"bind"
                             ? ::mount("/proc", point.constData(), nullptr, MS_BIND, nullptr) == 0
                             : ::mount("proc", point.constData(), "proc", 0, nullptr) == 0;
    if (!mounted)
        QSKIP(qPrintable(QStringLiteral("Cannot mount proc here: ") + SystemErrorText(errno)));
    // Gone before the temporary folder is removed, which would otherwise reach into it.
    const auto unmount = qScopeGuard([&point] { umount2(point.constData(), MNT_DETACH); });
    const QString from = itself ? mountPoint : FProfile;
    const QString backup = path(QStringLiteral("backup"));

    const TreeCopyResult result = CopyFolderTree(from, backup, options());

    QCOMPARE(FFailures, (QMap<QString, QString>()));
    QCOMPARE(result.failed, 0);
    QCOMPARE(FSkipped.keys(), QStringList{mountPoint});
    QVERIFY2(FSkipped.first().contains(QLatin1String("A proc file system")),
             qPrintable(FSkipped.first()));
    // The mount point is not made in the copy: Mail has one sub-folder fewer there.
    if (itself)
        QCOMPARE(FolderNames(QFile::encodeName(backup)), QSet<QByteArray>());
    else
        QCOMPARE(TreeDifferences(FProfile, backup, {"Mail/proc"}),
                 QStringList{QStringLiteral("Mail: link count")});
}

QTEST_GUILESS_MAIN(TestFolderTreeCopy)
#include "TestFolderTreeCopy.moc"
