/*
 * Tests a backup command against a fake view and a real profile tree built in a temporary folder.
 * Each test gets a fresh tree from init, runs the command, then checks the outcome, the captions
 * and progress the fake view recorded, any message boxes, the backup number and the copied tree.
 * The tree includes a hidden file, a non-ASCII name, an empty folder and a dangling link. Refusal
 * cases also check that nothing under the temporary folder changed.
 */
#include "BackupCommand.h"
#include "BackupView.h"
#include "FixtureFiles.h"
#include "RecordingMessageBoxPresenter.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include <sys/stat.h>

namespace {

// Answers the command's questions from public fields and records every report it gets, so tests
// can set inputs before a run and inspect the fields after it.
class FakeBackupView final : public BackupView {
public:
    QString input;
    QString root;
    int number = 0;
    QStringList captions;
    bool reminderShown = false;
    QStringList notCopied;
    QList<qint64> progressFiles;
    qint64 progressBytes = 0;

    QString inputFolder() const override { return input; }
    QString backupRoot() const override { return root; }
    int backupNumber() const override { return number; }
    // Clamps to 0..99999, so a command that raises 99999 by one finds 99999 stored again.
    void setBackupNumber(int value) override { number = qBound(0, value, 99999); }
    void setCaption(const QString& caption) override { captions.append(caption); }
    void showReminder() override { reminderShown = true; }
    QStringList notKept;
    QStringList infos;

    void reportNotCopied(const QString& path, const QString&) override { notCopied.append(path); }
    // Joins path and reason as "path: what" in one string.
    void reportNotKept(const QString& path, const QString& what) override {
        notKept.append(path + QStringLiteral(": ") + what);
    }
    void reportInfo(const QString& text) override { infos.append(text); }
    // Keeps each file count in order but only the latest byte total.
    void showProgress(qint64 files, qint64 bytes) override {
        progressFiles.append(files);
        progressBytes = bytes;
    }
};

// Every entry below root, links not followed, as relative paths.
QStringList EntriesBelow(const QString& root) {
    QStringList entries;
    // Hidden brings in ".hidden", and System brings in the dangling lock link and fifos. Without
    // Subdirectories only the top level would be listed.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    // Sorting makes two listings comparable regardless of iteration order.
    entries.sort();
    return entries;
}

// The link's own target text, not resolved against its folder.
std::string LinkText(const QString& path) {
    // read_symlink returns the stored target without resolving it, so a link pointing nowhere can
    // still be compared.
    return std::filesystem::read_symlink(QFile::encodeName(path).toStdString()).string();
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

private:
    // A new temporary folder is made in every init, and the previous one goes away when it is
    // replaced.
    std::unique_ptr<QTemporaryDir> FTemp;
    QString FProfile;
    QString FRoot;
    // Owns the view, and FView is a plain alias to it for the tests.
    std::unique_ptr<FakeBackupView> FViewHolder;
    FakeBackupView* FView = nullptr;

    void compareTrees(const QString& source, const QString& copy);
};

void TestBackupCommand::init() {
    // The error box caption checked in refusals is built from this display name.
    QApplication::setApplicationDisplayName(QStringLiteral("Pelliwick"));
    FTemp = std::make_unique<QTemporaryDir>();
    QVERIFY(FTemp->isValid());
    // Trailing slashes let later code append relative entries with a plain +.
    FProfile = FTemp->filePath(QStringLiteral("profile")) + u'/';
    FRoot = FTemp->filePath(QStringLiteral("backups")) + u'/';
    WriteFile(FProfile + QStringLiteral("prefs.js"), "user_pref(1);");
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Inbox"), "From a\n");
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Inbox.msf"), "index a");
    WriteFile(FProfile + QStringLiteral("Mail/pop.example/Inbox"), "From b\n");
    WriteFile(FProfile + QStringLiteral("Mail/pop.example/Inbox.msf"), "index b");
    WriteFile(FProfile + QStringLiteral("Mail/pop.example/msgFilterRules.dat"), "rules b");
    WriteFile(FProfile + QStringLiteral("ImapMail/imap.example/msgFilterRules.dat"), "rules c");
    // A non-ASCII name checks that file names survive the copy.
    WriteFile(FProfile + QStringLiteral("Mail/Local Folders/Entwürfe"), "Entwurf");
    WriteFile(FProfile + QStringLiteral(".hidden"), "hidden");
    // An empty folder has no files, so only the entry comparison proves it was copied.
    QVERIFY(QDir().mkpath(FProfile + QStringLiteral("Mail/Empty")));
    // The target does not exist, so the copy must reproduce the link itself rather than follow it.
    QVERIFY(QFile::link(QStringLiteral("127.0.0.1:+4242"), FProfile + QStringLiteral("lock")));
    FViewHolder = std::make_unique<FakeBackupView>();
    FView = FViewHolder.get();
    FView->input = FProfile;
    FView->root = FRoot;
    // With 7, a successful run is expected to fill the folder numbered 7 and leave the number at
    // 8.
    FView->number = 7;
}

// Both trees must list the same sorted entries, each of the same kind. Links must match by target
// text and files by contents and modification time.
void TestBackupCommand::compareTrees(const QString& source, const QString& copy) {
    const QStringList entries = EntriesBelow(source);
    QCOMPARE(EntriesBelow(copy), entries);
    for (const QString& entry : entries) {
        const QFileInfo from(source + entry);
        const QFileInfo to(copy + entry);
        QCOMPARE(to.isSymLink(), from.isSymLink());
        QCOMPARE(to.isDir(), from.isDir());
        if (from.isSymLink())
            QCOMPARE(LinkText(copy + entry), LinkText(source + entry));
        else if (from.isFile())
            QCOMPARE(Contents(copy + entry), Contents(source + entry));
        // Folder times are skipped because writing children changes them, and link times are not
        // compared.
        if (!from.isSymLink() && !from.isDir())
            QCOMPARE(to.lastModified(), from.lastModified());
    }
}

void TestBackupCommand::copiesTheWholeProfile() {
    RecordingMessageBoxPresenter boxes;
    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Ok);

    QCOMPARE(FView->captions,
             QStringList({QStringLiteral("Backing up..."), QStringLiteral("Backup ok")}));
    QVERIFY(FView->reminderShown);
    QVERIFY(boxes.boxes().isEmpty());
    QVERIFY(FView->notCopied.isEmpty());
    // The number advances by one after a successful backup.
    QCOMPARE(FView->number, 8);
    compareTrees(FProfile, FRoot + QStringLiteral("Thunderbird7/"));
    // One progress call per regular file, counting up, with the bytes of all of them at the end.
    QList<qint64> expectedProgress;
    qint64 expectedBytes = 0;
    for (const QString& entry : EntriesBelow(FProfile)) {
        const QFileInfo info(FProfile + entry);
        if (info.isFile() && !info.isSymLink()) {
            // The nine regular files from init give an expected list of 1 through 9. The lock link
            // is excluded by the isSymLink test.
            expectedProgress.append(expectedProgress.size() + 1);
            expectedBytes += info.size();
        }
    }
    QCOMPARE(FView->progressFiles, expectedProgress);
    QCOMPARE(FView->progressBytes, expectedBytes);
    // Only the one numbered folder may appear in the root, with no leftovers beside it.
    QCOMPARE(QDir(FRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Thunderbird7")});
}

// The first run at 99999 succeeds and the clamp keeps the number at 99999. The second run then
// targets the same folder and is refused.
void TestBackupCommand::numberStopsAtTheTop() {
    RecordingMessageBoxPresenter boxes;
    FView->number = 99999;
    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Ok);
    QCOMPARE(FView->number, 99999);
    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::Refused);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].text, QStringLiteral("Folder already exists - ") + FRoot +
                                        QStringLiteral("Thunderbird99999/"));
}

// Each row names a setup applied in refusals and the start of the single error message expected.
void TestBackupCommand::refusals_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("messageStart");
    QTest::newRow("existing backup folder") << "existing"
                                            << "Folder already exists - ";
    QTest::newRow("file in the way") << "file"
                                     << "A file already stands where";
    // The expected start includes the carriage return and newline.
    QTest::newRow("missing input") << "missing"
                                   << "Folder does not exist! \r\n";
    QTest::newRow("empty root") << "empty"
                                << "No backup folder specified!";
    QTest::newRow("relative root") << "relative"
                                   << "The backup folder must be a full path";
    QTest::newRow("root inside input") << "inside"
                                       << "The backup folder must not be inside";
}

void TestBackupCommand::refusals() {
    QFETCH(QString, kind);
    QFETCH(QString, messageStart);
    // Switching the current folder to the temporary one makes the relative root resolve inside the
    // snapshot area.
    const QString previousCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(FTemp->path()));
    if (kind == u"existing")
        QVERIFY(QDir().mkpath(FRoot + QStringLiteral("Thunderbird7")));
    else if (kind == u"file")
        WriteFile(FRoot + QStringLiteral("Thunderbird7"), "not a folder");
    else if (kind == u"missing")
        FView->input = FTemp->filePath(QStringLiteral("no-profile/"));
    else if (kind == u"empty")
        FView->root.clear();
    else if (kind == u"relative")
        FView->root = QStringLiteral("backups/");
    else if (kind == u"inside")
        FView->root = FProfile + QStringLiteral("Backups/");
    // The snapshot is taken after setup, so the refused run must not create or remove anything.
    const QStringList before = EntriesBelow(FTemp->path());

    RecordingMessageBoxPresenter boxes;
    const BackupCommand::Outcome outcome = BackupCommand(*FView).run();
    // This is restored before any QCOMPARE, because a failed check returns early and would skip
    // it.
    QDir::setCurrent(previousCurrent);

    QCOMPARE(outcome, BackupCommand::Outcome::Refused);
    QCOMPARE(FView->captions,
             QStringList({QStringLiteral("Backing up..."), QStringLiteral("Backup abborted")}));
    QCOMPARE(boxes.boxes().size(), 1);
    QVERIFY2(boxes.boxes()[0].text.startsWith(messageStart), qPrintable(boxes.boxes()[0].text));
    QCOMPARE(boxes.boxes()[0].caption, QStringLiteral("Pelliwick - Error"));
    // A refused run leaves the number untouched.
    QCOMPARE(FView->number, 7);
    QCOMPARE(EntriesBelow(FTemp->path()), before);
}

void TestBackupCommand::specialFileIsCountedAndReported() {
    const QString fifo = FProfile + QStringLiteral("Mail/pipe");
    // mkfifo returns 0 on success, and the pipe sits among the mail folders.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    RecordingMessageBoxPresenter boxes;
    // The pipe counts as one failed file and shows no box, yet the number still advances.
    QCOMPARE(BackupCommand(*FView).run(), BackupCommand::Outcome::FilesFailed);
    QCOMPARE(FView->captions.last(), QStringLiteral("Failed to copy 1 files!"));
    QCOMPARE(FView->notCopied, QStringList{fifo});
    QCOMPARE(FView->number, 8);
    QVERIFY(boxes.boxes().isEmpty());
    // The pipe is removed because it was not copied, so the rest of the tree must match exactly.
    QVERIFY(QFile::remove(fifo));
    compareTrees(FProfile, FRoot + QStringLiteral("Thunderbird7/"));
}

QTEST_MAIN(TestBackupCommand)
#include "TestBackupCommand.moc"
