/*
 * Runs BackupCommand end to end on a real temporary profile and backup root. init fills a small
 * profile with mail files, a hidden file, an empty folder, a non-ASCII name and a dangling "lock"
 * link, and sets up a RecordingBackupView with number 7. Each test runs
 * BackupCommand(*FView).run() and checks the Outcome against what the view recorded: captions,
 * errors, infos, progress, questions and the number. It then checks what lies in the root, which
 * is either the finished folder with its three companion files, or the staging folder with its
 * journal. The view's copySeam, flushSeam and onProgress let tests fail, cancel or change files at
 * chosen points mid-backup.
 */
#include "BackupCommand.h"
#include "BackupFiles.h"
#include "BackupManifest.h"
#include "BackupRecord.h"
#include "BackupView.h"
#include "Exception.h"
#include "FileAccessChecks.h"
#include "FileCopy.h"
#include "FixtureFiles.h"
#include "HeldProfileLock.h"
#include "RandomBytes.h"
#include "RecordingBackupView.h"
#include "TreeDifferences.h"
#include "UniqueFd.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The copy that every replacement copySeam still ends with, so that the finished tree matches the
// profile. It returns the failure text, which is empty on success.
QString CopyThroughSeam(const QString& source, const QString& dest) {
    return CopyRegularFile(source, dest, false);
}

// What a finished backup of number 7 leaves in the root: its folder, record and manifest.
const QStringList FinishedBackup7{
    QStringLiteral("Thunderbird7"), QStringLiteral("Thunderbird7.json"),
    QStringLiteral("Thunderbird7.sha256"), QStringLiteral("Thunderbird7.sources")};

// What an unfinished backup of number 7 leaves: its staging folder and the journal of what it
// finished.
const QStringList UnfinishedBackup7{QStringLiteral("Thunderbird7.partial"),
                                    QStringLiteral("Thunderbird7.partial.journal")};

// The regular files below Folder, one for each name; by the system's own walk, since a name that
// is not valid text is not listed by QDirIterator.
qint64 FileNamesBelow(const QString& Folder) {
    // A static counter, because nftw takes a plain function pointer and a lambda passed as one
    // cannot capture a local. It is reset here before each walk.
    static qint64 files = 0;
    files = 0;
    // FTW_PHYS keeps links unfollowed, so the dangling "lock" link is not counted. A hard link is
    // counted once for each name, and 16 is the most descriptors the walk may hold open at once.
    nftw(
        QFile::encodeName(Folder).constData(),
        [](const char*, const struct stat* Status, int Type, struct FTW*) {
            files += Type == FTW_F && S_ISREG(Status->st_mode) ? 1 : 0;
            return 0;
        },
        16, FTW_PHYS);
    return files;
}

// Every entry below root, links not followed, as relative paths.
QStringList EntriesBelow(const QString& root) {
    // Hidden and system entries are included, so ".hidden" and a FIFO are listed. The list is
    // sorted, so two snapshots compare equal when nothing changed.
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

} // namespace

class TestBackupCommand : public QObject {
    Q_OBJECT

private slots:
    void init();
    void copiesTheWholeProfile();
    void numberStopsAtTheTop();
    void refusals_data();
    void refusals();
    void specialFileIsCountedAndReported();
    void interruptedBackupIsResumed();
    void renameNeverReplacesAFolderThatAppeared();
    void newItemsArePrivateWhileCopying();
    void cancelInsideABigFileKeepsThePartialFolder();
    void runningThunderbirdIsAskedAbout_data();
    void runningThunderbirdIsAskedAbout();
    void manifestAndRecordDescribeTheBackup();
    void backupTooBigForTheDiskIsRefused();
    void writeErrorStopsTheBackupForResumeLater();
    void cancelWhileWritingToDiskKeepsThePartialFolder();
    void resumeCopiesAgainWhatChangedUnseen_data();
    void resumeCopiesAgainWhatChangedUnseen();
    void fileWrittenThroughAMapWhileThunderbirdRunsIsCopiedAgain();
    void nonProfileIsAskedAbout_data();
    void nonProfileIsAskedAbout();

private:
    // The backup was refused when asked, before anything was made: the number stays at 7.
    void refusedBeforeAnythingWasMade();
    // A new temporary folder for each test, so the root never holds an earlier test's backup.
    std::unique_ptr<QTemporaryDir> FTemp;
    QString FProfile;
    QString FRoot;
    std::unique_ptr<RecordingBackupView> FViewHolder;
    // A raw pointer to the held view, for use by the seam lambdas.
    RecordingBackupView* FView = nullptr;

    void compareTrees(const QString& source, const QString& copy);
};

void TestBackupCommand::init() {
    QApplication::setApplicationDisplayName(QStringLiteral("Pelliwick"));
    FTemp = std::make_unique<QTemporaryDir>();
    QVERIFY(FTemp->isValid());
    // Both paths end in a slash; names are joined straight onto them, and messages show them that
    // way.
    FProfile = FTemp->filePath(QStringLiteral("profile")) + u'/';
    FRoot = FTemp->filePath(QStringLiteral("backups")) + u'/';
    WriteFile(FProfile + QStringLiteral("prefs.js"), "user_pref(1);");
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Inbox"), "From a\n");
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Inbox.msf"), "index a");
    WriteFile(FProfile + QStringLiteral("Mail/pop.example/Inbox"), "From b\n");
    WriteFile(FProfile + QStringLiteral("Mail/pop.example/Inbox.msf"), "index b");
    WriteFile(FProfile + QStringLiteral("Mail/pop.example/msgFilterRules.dat"), "rules b");
    WriteFile(FProfile + QStringLiteral("ImapMail/imap.example/msgFilterRules.dat"), "rules c");
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Entwürfe"), "Entwurf");
    WriteFile(FProfile + QStringLiteral(".hidden"), "hidden");
    QVERIFY(QDir().mkpath(FProfile + QStringLiteral("Mail/Empty")));
    // A link whose target does not exist; the file totals skip it, since they count only regular
    // files that are not links.
    QVERIFY(QFile::link(QStringLiteral("127.0.0.1:+4242"), FProfile + QStringLiteral("lock")));
    FViewHolder = std::make_unique<RecordingBackupView>();
    FView = FViewHolder.get();
    FView->input = FProfile;
    FView->root = FRoot;
    // Every test starts at number 7, so the expected folder is "Thunderbird7" and a refused backup
    // leaves the number at 7.
    FView->number = 7;
}

void TestBackupCommand::compareTrees(const QString& source, const QString& copy) {
    QCOMPARE(TreeDifferences(source, copy), QStringList());
}

void TestBackupCommand::copiesTheWholeProfile() {
    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Ok);

    QCOMPARE(FView->captions,
             QStringList({QStringLiteral("Backing up..."), QStringLiteral("Backup ok")}));
    QVERIFY(FView->reminderShown);
    QVERIFY(FView->errors.isEmpty());
    QVERIFY(FView->notCopied.isEmpty());
    // A finished backup moves the number on by one.
    QCOMPARE(FView->number, 8);
    compareTrees(FProfile, FRoot + QStringLiteral("Thunderbird7/"));
    // The totals come first, before anything is copied, and the last report reaches them.
    qint64 files = 0;
    qint64 bytes = 0;
    for (const QString& entry : EntriesBelow(FProfile)) {
        const QFileInfo info(FProfile + entry);
        if (info.isFile() && !info.isSymLink()) {
            ++files;
            bytes += info.size();
        }
    }
    QVERIFY(!FView->progress.isEmpty());
    QCOMPARE(FView->progress.first().filesDone(), qint64(0));
    QCOMPARE(FView->progress.first().totalFiles, files);
    QCOMPARE(FView->progress.first().totalBytes, bytes);
    QCOMPARE(FView->progress.last().filesDone(), files);
    QCOMPARE(FView->progress.last().bytesDone(), bytes);
    // entryList sorts by name, matching the order of FinishedBackup7.
    QCOMPARE(QDir(FRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), FinishedBackup7);
}

void TestBackupCommand::numberStopsAtTheTop() {
    // At 99999 a successful backup leaves the number where it is, so the next run aims at the same
    // folder and is refused because it exists.
    FView->number = 99999;
    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Ok);
    QCOMPARE(FView->number, 99999);
    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Refused);
    QCOMPARE(FView->errors.size(), 1);
    QCOMPARE(FView->errors[0], QStringLiteral("Folder already exists - ") + FRoot +
                                   QStringLiteral("Thunderbird99999/"));
}

// kind chooses the setup in refusals(), and messageStart is matched as a prefix of the one error.
void TestBackupCommand::refusals_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("messageStart");
    QTest::newRow("existing backup folder") << "existing"
                                            << "Folder already exists - ";
    QTest::newRow("file in the way") << "file"
                                     << "A file already stands where";
    QTest::newRow("empty input") << "empty-input"
                                 << "No input folder specified!\r\nChoose the Thunderbird profile";
    QTest::newRow("missing input") << "missing"
                                   << "Folder does not exist! \r\n";
    QTest::newRow("empty root") << "empty"
                                << "No backup folder specified!";
    QTest::newRow("relative root") << "relative"
                                   << "The backup folder must be a full path";
    QTest::newRow("root inside input") << "inside"
                                       << "The backup folder must not be inside";
    QTest::newRow("root inside input through a link and ..")
        << "link-dotdot"
        << "The backup folder must not be inside";
    QTest::newRow("link as the staging folder") << "staging-link"
                                                << "A file already stands where";
    QTest::newRow("staging folder held by another backup")
        << "staging-locked"
        << "Another backup is being written into ";
    QTest::newRow("unreadable input") << "unreadable"
                                      << "Cannot read the input folder: ";
    // Every backup root is inside it.
    QTest::newRow("the root folder as input") << "root-folder"
                                              << "The backup folder must not be inside";
}

void TestBackupCommand::refusals() {
    QFETCH(QString, kind);
    QFETCH(QString, messageStart);
    const QString previousCurrent = QDir::currentPath();
    // With the current folder set to FTemp, the relative root "backups/" would name the same place
    // as FRoot, so its refusal rests on its being relative.
    QVERIFY(QDir::setCurrent(FTemp->path()));
    // Should a refusal be missed, the backup stops here before copying anything.
    FView->backUpNonProfileAnswer = false;
    if (kind == u"existing")
        QVERIFY(QDir().mkpath(FRoot + QStringLiteral("Thunderbird7")));
    else if (kind == u"file")
        WriteFile(FRoot + QStringLiteral("Thunderbird7"), "not a folder");
    else if (kind == u"empty-input")
        FView->input.clear();
    else if (kind == u"missing")
        FView->input = FTemp->filePath(QStringLiteral("no-profile/"));
    else if (kind == u"empty")
        FView->root.clear();
    else if (kind == u"relative")
        FView->root = QStringLiteral("backups/");
    else if (kind == u"inside")
        FView->root = FProfile + QStringLiteral("Backups/");
    else if (kind == u"root-folder")
        FView->input = QStringLiteral("/");
    // The link leads into the profile; ".." after it is the profile itself, not FTemp.
    if (kind == u"link-dotdot") {
        QVERIFY(QFile::link(FProfile + QStringLiteral("Mail"),
                            FTemp->filePath(QStringLiteral("into-profile"))));
        // As text this path cleans up to FTemp/Backups, but through the link ".." is the profile,
        // so the check must resolve the link first.
        FView->root = FTemp->filePath(QStringLiteral("into-profile/../Backups/"));
    }
    if (kind == u"staging-link") {
        QVERIFY(QDir().mkpath(FTemp->filePath(QStringLiteral("elsewhere"))));
        QVERIFY(QDir().mkpath(FRoot));
        // The staging name is a link to a real folder elsewhere; the command must refuse it rather
        // than follow it.
        QVERIFY(QFile::link(FTemp->filePath(QStringLiteral("elsewhere")),
                            FRoot + QStringLiteral("Thunderbird7.partial")));
    }
    UniqueFd held;
    if (kind == u"staging-locked") {
        QVERIFY(QDir().mkpath(FRoot + QStringLiteral("Thunderbird7.partial")));
        // An exclusive non-blocking flock on the staging folder, as a running backup would hold.
        // held keeps the descriptor open until the test ends.
        held = UniqueFd(
            open(QFile::encodeName(FRoot + QStringLiteral("Thunderbird7.partial")).constData(),
                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QCOMPARE(flock(held.get(), LOCK_EX | LOCK_NB), 0);
    }
    const QByteArray profile = QFile::encodeName(FProfile);
    if (kind == u"unreadable")
        QCOMPARE(chmod(profile.constData(), 0), 0);
    const auto readable = qScopeGuard([&] { chmod(profile.constData(), 0700); });
    // A refusal must leave every entry below FTemp as it was; the root must not even be created.
    const QStringList before = EntriesBelow(FTemp->path());

    BackupCommand::Outcome outcome;
    {
        const FileAccessChecks enforced;
        outcome = BackupCommand(*FView).run();
    }
    // The current folder is put back before any check, since a failing QCOMPARE returns at once.
    QDir::setCurrent(previousCurrent);

    QCOMPARE(outcome, BackupCommand::Outcome::Refused);
    QCOMPARE(FView->captions,
             QStringList({QStringLiteral("Backing up..."), QStringLiteral("Backup abborted")}));
    QCOMPARE(FView->errors.size(), 1);
    QVERIFY2(FView->errors[0].startsWith(messageStart), qPrintable(FView->errors[0]));
    QCOMPARE(FView->number, 7);
    QCOMPARE(EntriesBelow(FTemp->path()), before);
}

void TestBackupCommand::specialFileIsCountedAndReported() {
    const QString fifo = FProfile + QStringLiteral("Mail/pipe");
    // A FIFO cannot be copied as a file; the backup still finishes and moves the number on.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::FilesFailed);
    QCOMPARE(FView->captions.last(), QStringLiteral("Failed to copy 1 files!"));
    QCOMPARE(FView->notCopied, QStringList{fifo});
    QCOMPARE(FView->number, 8);
    QVERIFY(FView->errors.isEmpty());
    // The backup keeps its name, but its record says what it lacks.
    const BackupRecord record = RecordOf(FRoot, 7);
    QVERIFY(!record.complete());
    QCOMPARE(record.notCopied.size(), 1);
    QCOMPARE(record.notCopied[0].path, fifo);
    QVERIFY(record.notCopied[0].reason.contains(QStringLiteral("FIFO")));
    QCOMPARE(StandardToolCheck(FRoot, 7), QString());
    // The third argument leaves the FIFO out of the comparison.
    QCOMPARE(TreeDifferences(FProfile, FRoot + QStringLiteral("Thunderbird7/"), {"Mail/pipe"}),
             QStringList());
}

void TestBackupCommand::interruptedBackupIsResumed() {
    // The first backup stops after three files, as if the program were killed.
    QStringList finishedFirst;
    // The fourth copy throws, so finishedFirst holds exactly the three files copied in full before
    // the stop.
    FView->copySeam = [&finishedFirst](const QString& source, const QString& dest) {
        if (finishedFirst.size() == 3)
            throw Exception(QStringLiteral("stopped"));
        finishedFirst << source;
        return CopyThroughSeam(source, dest);
    };
    // A thrown Exception ends the run as Refused, keeping the staging folder and journal shown by
    // UnfinishedBackup7.
    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Refused);
    QCOMPARE(FView->number, 7);
    QCOMPARE(QDir(FRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), UnfinishedBackup7);

    // Mail moves on before the next try: one finished file changes, one goes, one arrives.
    const QString changed = finishedFirst[0];
    const QString removed = finishedFirst[1];
    WriteFile(changed, "rewritten since the first try");
    QVERIFY(QFile::remove(removed));
    WriteFile(FProfile + QStringLiteral("Mail/New/Inbox"), "From new\n");

    QStringList copiedNow;
    FView->copySeam = [&copiedNow](const QString& source, const QString& dest) {
        copiedNow << source;
        return CopyThroughSeam(source, dest);
    };
    FView->captions.clear();
    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Ok);

    const QString staging = FRoot + QStringLiteral("Thunderbird7.partial/");
    QCOMPARE(FView->captions,
             QStringList({QStringLiteral("Backing up..."),
                          QStringLiteral("Backing up... (resuming an interrupted backup)"),
                          QStringLiteral("Backup ok")}));
    QCOMPARE(FView->infos.size(), 3);
    QCOMPARE(FView->infos[0], QStringLiteral("Resuming the interrupted backup in ") + staging);
    QVERIFY2(FView->infos[1].contains(QStringLiteral(": 1 file was already copied")),
             qPrintable(FView->infos[1]));
    QVERIFY2(FView->infos[2].startsWith(QStringLiteral("Backed up ")), qPrintable(FView->infos[2]));
    QVERIFY(FView->notCopied.isEmpty());
    QCOMPARE(FView->number, 8);
    compareTrees(FProfile, FRoot + QStringLiteral("Thunderbird7/"));
    QCOMPARE(QDir(FRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), FinishedBackup7);
    // Only the one file that was finished and is unchanged is not copied again.
    QStringList expected;
    for (const QString& entry : EntriesBelow(FProfile)) {
        const QFileInfo info(FProfile + entry);
        if (info.isFile() && !info.isSymLink() && info.filePath() != finishedFirst[2])
            expected << info.filePath();
    }
    copiedNow.sort();
    QCOMPARE(copiedNow, expected);
    // The manifest covers the kept files as well as those copied now.
    QCOMPARE(ManifestOf(FRoot, 7).size(), FileNamesBelow(FProfile));
    QCOMPARE(StandardToolCheck(FRoot, 7), QString());
    QVERIFY(RecordOf(FRoot, 7).resumed);
}

void TestBackupCommand::renameNeverReplacesAFolderThatAppeared() {
    const QString final = FRoot + QStringLiteral("Thunderbird7/");
    // On the first copy the final folder does not exist yet, so it is made once, holding a foreign
    // file; later copies see it and skip this.
    FView->copySeam = [&final](const QString& source, const QString& dest) {
        if (!QFileInfo::exists(final))
            WriteFile(final + QStringLiteral("made meanwhile"), "not ours");
        return CopyThroughSeam(source, dest);
    };
    // The finished staging folder must not be renamed onto the folder that appeared, so the run is
    // refused and the number stays.
    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Refused);

    QCOMPARE(FView->captions.last(), QStringLiteral("Backup abborted"));
    QCOMPARE(FView->errors.size(), 1);
    QVERIFY2(FView->errors[0].startsWith(QStringLiteral("Folder already exists - ") + final),
             qPrintable(FView->errors[0]));
    QCOMPARE(FView->number, 7);
    QCOMPARE(QDir(final).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("made meanwhile")});
    // The finished copy waits under its staging name.
    compareTrees(FProfile, FRoot + QStringLiteral("Thunderbird7.partial/"));
}

void TestBackupCommand::newItemsArePrivateWhileCopying() {
    // The fixture's files and folders are readable by others (0644, 0755); the copy must not be
    // until it is whole, since its folders are what keep finished files out of reach.
    const QString staging = FRoot + QStringLiteral("Thunderbird7.partial/");
    QStringList exposed;
    int looks = 0;
    // Runs after each progress report and looks at every folder in the staging tree.
    FView->onProgress = [&] {
        // Once the copy is whole and only written to the disk, the folders have their modes.
        if (FView->progress.last().writingToDisk)
            return;
        ++looks;
        // The empty name stands for the staging folder itself.
        QStringList folders{QString()};
        QDirIterator it(staging, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            folders << QDir(staging).relativeFilePath(it.next());
        // A folder gets the profile's mode once it is complete, and the staging folder keeps
        // the unfinished ones out of reach meanwhile.
        for (const QString& folder : folders) {
            struct stat copy {};
            struct stat original {};
            // A folder missing on either side is reported as gone.
            if (lstat(QFile::encodeName(staging + folder).constData(), &copy) != 0 ||
                lstat(QFile::encodeName(FProfile + folder).constData(), &original) != 0)
                exposed << folder + QStringLiteral(" (gone)");
            else if ((copy.st_mode & 077) != 0 &&
                     (folder.isEmpty() || copy.st_mtim.tv_nsec != original.st_mtim.tv_nsec ||
                      copy.st_mtim.tv_sec != original.st_mtim.tv_sec))
                exposed << folder;
        }
    };
    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Ok);

    // More than three looks means the checks ran during copying, not only at its end.
    QVERIFY(looks > 3);
    QCOMPARE(exposed, QStringList());
    compareTrees(FProfile, FRoot + QStringLiteral("Thunderbird7/"));
}

void TestBackupCommand::cancelInsideABigFileKeepsThePartialFolder() {
    const QString big = FProfile + QStringLiteral("Mail/Local Folders/Archive");
    // 24 MiB of random bytes, enough for several progress reports inside the one file.
    WriteFile(big, RandomBytes(24 << 20, 3));
    // Cancelled at the first report from inside the big file (a block of it, before the file is
    // done), as a click on "Cancel" would.
    qint64 before = -1;
    int insideBigFile = 0;
    FView->onProgress = [&] {
        const TreeCopyResult& now = FView->progress.last();
        const qint64 filesDone = now.filesDone();
        // Two reports with the same file count, and at least 1 MiB more bytes since the previous
        // one, can only come from inside a file. before of -1 means there is no previous report
        // yet, which also keeps progress[size - 2] in range.
        if (before >= 0 && filesDone == FView->progress[FView->progress.size() - 2].filesDone() &&
            now.bytesDone() - before >= (1 << 20)) {
            ++insideBigFile;
            FView->requestCancel();
        }
        before = now.bytesDone();
    };

    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Cancelled);

    // Exactly one such report means no report followed from inside a file once the cancel was
    // asked.
    QCOMPARE(insideBigFile, 1);
    const QString staging = FRoot + QStringLiteral("Thunderbird7.partial/");
    QCOMPARE(FView->captions.last(), QStringLiteral("Backup abborted"));
    QCOMPARE(FView->infos, QStringList{QStringLiteral("Backup cancelled: the unfinished copy "
                                                      "stays in ") +
                                       staging +
                                       QStringLiteral(" and is resumed by the next backup of "
                                                      "this number.")});
    QVERIFY(FView->errors.isEmpty());
    QCOMPARE(FView->number, 7);
    QCOMPARE(QDir(FRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), UnfinishedBackup7);

    // With the hook gone and the cancel cleared, the next run of the same number resumes the
    // staging folder and finishes.
    FView->onProgress = {};
    FView->clearCancel();
    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Ok);
    compareTrees(FProfile, FRoot + QStringLiteral("Thunderbird7/"));
}

void TestBackupCommand::runningThunderbirdIsAskedAbout_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("outcome");
    QTest::newRow("not running: no question")
        << false << false << 0 << int(BackupCommand::Outcome::Ok);
    QTest::newRow("running, yes") << true << true << 1 << int(BackupCommand::Outcome::Ok);
    QTest::newRow("running, no") << true << false << 1 << int(BackupCommand::Outcome::Refused);
}

void TestBackupCommand::runningThunderbirdIsAskedAbout() {
    QFETCH(bool, running);
    QFETCH(bool, answer);
    QFETCH(int, questions);
    QFETCH(int, outcome);
    // Holding the profile's lock for as long as it lives makes the profile look in use.
    std::unique_ptr<HeldProfileLock> thunderbird;
    if (running) {
        thunderbird = std::make_unique<HeldProfileLock>(FProfile);
        QVERIFY(thunderbird->isHeld());
    }
    // The answer the view gives when asked whether to back up the profile while it is in use.
    FView->backUpWhileThunderbirdRunsAnswer = answer;

    QCOMPARE(int(BackupCommand(*FView).run()), outcome);

    QCOMPARE(FView->thunderbirdQuestions, questions);
    QVERIFY(FView->errors.isEmpty());
    if (outcome == int(BackupCommand::Outcome::Refused)) {
        refusedBeforeAnythingWasMade();
    } else {
        QCOMPARE(FView->captions.last(), QStringLiteral("Backup ok"));
        QCOMPARE(FView->number, 8);
    }
}

void TestBackupCommand::manifestAndRecordDescribeTheBackup() {
    // Names that the manifest must escape, or that are not valid text at all, and a hard link.
    for (const QByteArray& name :
         {QByteArray("new\nline"), QByteArray("back\\slash"), QByteArray("carriage\rreturn"),
          QByteArray("Latin-1 \xe9t\xe9")}) {
        // Written with raw open and write, because a QString cannot carry the Latin-1 name's bytes
        // as they are; O_EXCL makes sure each name is new.
        const QByteArray path = QFile::encodeName(FProfile) + "Mail/" + name;
        const UniqueFd file(open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644));
        QVERIFY(file.valid());
        QCOMPARE(write(file.get(), name.constData(), size_t(name.size())), ssize_t(name.size()));
    }
    // Qt removes a folder by names as text, which the Latin-1 one has not.
    const auto removeLatin1 = qScopeGuard([this] {
        for (const QString& folder : {FProfile, FRoot + QStringLiteral("Thunderbird7/")})
            unlink((QFile::encodeName(folder) + "Mail/Latin-1 \xe9t\xe9").constData());
    });
    // A hard link to prefs.js makes one file under two names; both the manifest and record.files
    // are expected to count it twice, once per name.
    QCOMPARE(link(QFile::encodeName(FProfile + QStringLiteral("prefs.js")).constData(),
                  QFile::encodeName(FProfile + QStringLiteral("prefs-link.js")).constData()),
             0);
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Archive"), RandomBytes(3 << 20, 5));
    // One second of slack below the start, for comparing with the started time in the record.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Ok);

    QCOMPARE(QDir(FRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), FinishedBackup7);
    QCOMPARE(StandardToolCheck(FRoot, 7), QString());
    QCOMPARE(ManifestOf(FRoot, 7).size(), FileNamesBelow(FProfile));
    const BackupRecord record = RecordOf(FRoot, 7);
    QCOMPARE(record.number, 7);
    QVERIFY(record.complete());
    QCOMPARE(record.profile, FProfile);
    QCOMPARE(record.files, FileNamesBelow(FProfile));
    // The bytes in the record equal the last progress report's byte count.
    QCOMPARE(record.bytes, FView->progress.last().bytesDone());
    QCOMPARE(record.manifest, QStringLiteral("Thunderbird7.sha256"));
    QVERIFY(record.started >= before && record.started <= record.ended);
    QVERIFY(!record.resumed);
    // An invalid verified time means no verification of the backup has run yet.
    QVERIFY(!record.verified.isValid());
}

void TestBackupCommand::backupTooBigForTheDiskIsRefused() {
    // A file with a hole: it claims more bytes than the disk has free, and takes none of them.
    struct statvfs disk {};
    QCOMPARE(statvfs(QFile::encodeName(FTemp->path()).constData(), &disk), 0);
    const qint64 free = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    const QString huge = FProfile + QStringLiteral("Mail/Local Folders/Huge");
    WriteFile(huge, "x");
    // Resized with a hole to the free space plus 1 GiB, so the file claims more than the disk
    // holds without using it.
    QVERIFY(QFile::resize(huge, free + (qint64(1) << 30)));

    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Refused);

    QCOMPARE(FView->captions.last(), QStringLiteral("Backup abborted"));
    QCOMPARE(FView->errors.size(), 1);
    QVERIFY2(FView->errors[0].startsWith(QStringLiteral("Not enough space on ")) &&
                 FView->errors[0].contains(QStringLiteral("for the backup: it needs ")) &&
                 FView->errors[0].contains(QStringLiteral(" free.")),
             qPrintable(FView->errors[0]));
    QCOMPARE(FView->number, 7);
    // The root does not exist afterwards, so the space check runs on file sizes before anything is
    // created.
    QVERIFY(!QFileInfo::exists(FRoot));
}

void TestBackupCommand::writeErrorStopsTheBackupForResumeLater() {
    // A file-size limit makes the backup's writes fail part-way, as a full disk does; the
    // signal it would send instead is ignored, as a shell's ulimit leaves it.
    const QString big = FProfile + QStringLiteral("Mail/Local Folders/Archive");
    WriteFile(big, RandomBytes(1 << 20, 9));
    struct rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // 256 KiB, well below the 1 MiB archive, so writing its copy fails part-way.
    limited.rlim_cur = 256 << 10;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const BackupCommand::Outcome outcome = BackupCommand(*FView).run();
    // The limit and signal handler are restored before any check, so a failing check cannot leave
    // the test process limited.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    QCOMPARE(outcome, BackupCommand::Outcome::Refused);
    QCOMPARE(FView->captions.last(), QStringLiteral("Backup abborted"));
    QCOMPARE(FView->errors.size(), 1);
    // The message names both the source file and a path in the staging folder.
    QVERIFY2(FView->errors[0].startsWith(QStringLiteral("A file is too large for ")) &&
                 FView->errors[0].contains(big) &&
                 FView->errors[0].contains(QStringLiteral("Thunderbird7.partial/")),
             qPrintable(FView->errors[0]));
    QCOMPARE(FView->number, 7);
    QCOMPARE(QDir(FRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), UnfinishedBackup7);

    // With room again, the next backup of the number finishes what was begun.
    FView->errors.clear();
    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Ok);
    QVERIFY(FView->errors.isEmpty());
    QCOMPARE(FView->number, 8);
    compareTrees(FProfile, FRoot + QStringLiteral("Thunderbird7/"));
    QCOMPARE(StandardToolCheck(FRoot, 7), QString());
}

void TestBackupCommand::cancelWhileWritingToDiskKeepsThePartialFolder() {
    // The flush cannot be broken off: a cancel while it runs takes effect once it returns.
    int flushes = 0;
    // Called once the copy is whole; the cancel asked here takes effect after the flush returns.
    FView->flushSeam = [&](int) {
        ++flushes;
        FView->requestCancel();
        return 0;
    };

    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Cancelled);

    // A single flush shows the run stopped at its first one.
    QCOMPARE(flushes, 1);
    QVERIFY(FView->progress.last().writingToDisk);
    QCOMPARE(FView->captions.last(), QStringLiteral("Backup abborted"));
    QCOMPARE(FView->number, 7);
    QCOMPARE(QDir(FRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), UnfinishedBackup7);
    compareTrees(FProfile, FRoot + QStringLiteral("Thunderbird7.partial/"));
}

void TestBackupCommand::resumeCopiesAgainWhatChangedUnseen_data() {
    QTest::addColumn<bool>("inProfile");
    // Either the profile file or its staged copy gets its first byte replaced, keeping the size.
    // Then the times are set back to what they were, so size and modification time look unchanged.
    QTest::newRow("profile file rewritten, its time set back") << true;
    QTest::newRow("copy altered, its size and time kept") << false;
}

void TestBackupCommand::resumeCopiesAgainWhatChangedUnseen() {
    QFETCH(bool, inProfile);
    // The first backup stops once every file is copied, while the copy is written to the disk.
    FView->flushSeam = [this](int) {
        FView->requestCancel();
        return 0;
    };
    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Cancelled);
    FView->flushSeam = {};
    FView->clearCancel();
    const QString staging = FRoot + QStringLiteral("Thunderbird7.partial/");
    const QString inbox = QStringLiteral("Mail/pop.example/Inbox");
    const QByteArray changed = QFile::encodeName((inProfile ? FProfile : staging) + inbox);
    struct stat before {};
    QCOMPARE(lstat(changed.constData(), &before), 0);
    {
        const UniqueFd file(open(changed.constData(), O_WRONLY | O_CLOEXEC));
        QVERIFY(file.valid());
        // Overwrites one byte at offset 0, so the size does not change.
        QCOMPARE(pwrite(file.get(), "X", 1, 0), ssize_t(1));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(futimens(file.get(), times), 0);
    }
    FView->infos.clear();

    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Ok);

    const qint64 files = FileNamesBelow(FProfile);
    // Every file counted by name is kept except the changed Inbox, which is copied again.
    QVERIFY2(FView->infos.join(u'\n').contains(
                 QStringLiteral("%1 files were already copied, 1 copied now").arg(files - 1)),
             qPrintable(FView->infos.join(u'\n')));
    compareTrees(FProfile, FRoot + QStringLiteral("Thunderbird7/"));
    QCOMPARE(StandardToolCheck(FRoot, 7), QString());
    QCOMPARE(QDir(FRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), FinishedBackup7);
}

void TestBackupCommand::fileWrittenThroughAMapWhileThunderbirdRunsIsCopiedAgain() {
    const QString archive = FProfile + QStringLiteral("Mail/Local Folders/Archive");
    WriteFile(archive, RandomBytes(1 << 20, 4));
    const HeldProfileLock thunderbird(FProfile);
    QVERIFY(thunderbird.isHeld());
    FView->backUpWhileThunderbirdRunsAnswer = true;
    // A write through a shared map to a page dirty since before the backup: the file's times stay
    // as they are.
    const UniqueFd file(open(QFile::encodeName(archive).constData(), O_RDWR | O_CLOEXEC));
    QVERIFY(file.valid());
    const size_t size = 1 << 20;
    // A shared map of the whole 1 MiB file; writes through it reach the file without a write call.
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
    QVERIFY(map != MAP_FAILED);
    const auto unmap = qScopeGuard([map, size] { munmap(map, size); });
    char* bytes = static_cast<char*>(map);
    // The first byte is flipped before the backup starts, so the page is already dirty.
    bytes[0] = char(~bytes[0]);
    int archiveCopies = 0;
    FView->copySeam = [&](const QString& source, const QString& dest) {
        const QString failure = CopyThroughSeam(source, dest);
        // Only after the first copy of the archive is a second byte changed, so the command must
        // copy it once more, and the second copy sees no further change.
        if (source == archive && ++archiveCopies == 1)
            bytes[1] = char(~bytes[1]);
        return failure;
    };

    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Ok);

    QCOMPARE(FView->thunderbirdQuestions, 1);
    QCOMPARE(archiveCopies, 2);
    compareTrees(FProfile, FRoot + QStringLiteral("Thunderbird7/"));
    QCOMPARE(StandardToolCheck(FRoot, 7), QString());
}

void TestBackupCommand::nonProfileIsAskedAbout_data() {
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("outcome");
    // Either prefs.js or times.json alone makes the folder pass as a profile without a question.
    QTest::newRow("prefs.js") << "prefs.js" << false << false << int(BackupCommand::Outcome::Ok);
    QTest::newRow("times.json") << "times.json" << false << false
                                << int(BackupCommand::Outcome::Ok);
    QTest::newRow("neither, yes") << "" << true << true << int(BackupCommand::Outcome::Ok);
    QTest::newRow("neither, no") << "" << false << true << int(BackupCommand::Outcome::Refused);
}

void TestBackupCommand::nonProfileIsAskedAbout() {
    QFETCH(QString, marker);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(int, outcome);
    // The fixture's prefs.js is removed first, so the marker written by the row is the only one
    // present.
    QVERIFY(QFile::remove(FProfile + QStringLiteral("prefs.js")));
    if (!marker.isEmpty())
        WriteFile(FProfile + marker, "{}");
    FView->backUpNonProfileAnswer = answer;

    QCOMPARE(int(BackupCommand(*FView).run()), outcome);

    // When asked, the question names the input folder and both marker files.
    QCOMPARE(FView->nonProfileQuestions,
             asked ? QStringList{FProfile + QStringLiteral(" does not look like a Thunderbird "
                                                           "profile: it holds neither prefs.js "
                                                           "nor times.json.")}
                   : QStringList());
    QVERIFY(FView->errors.isEmpty());
    if (outcome == int(BackupCommand::Outcome::Refused)) {
        refusedBeforeAnythingWasMade();
    } else {
        compareTrees(FProfile, FRoot + QStringLiteral("Thunderbird7/"));
    }
}

void TestBackupCommand::refusedBeforeAnythingWasMade() {
    QCOMPARE(FView->captions.last(), QStringLiteral("Backup abborted"));
    // A missing root shows that nothing was created before the refusal.
    QVERIFY(!QFileInfo::exists(FRoot));
    QCOMPARE(FView->number, 7);
}

QTEST_MAIN(TestBackupCommand)
#include "TestBackupCommand.moc"
