/*
 * Tests StagingJournal, which writes one line per path built from a source state and a digest. A
 * journal opened to resume must take over every whole line, drop a torn last line and append after
 * the whole ones, while one opened for a new backup must empty the file. init writes a small Inbox
 * file only so that its lstat gives real source data, and it names the journal file for backup 3
 * inside a fresh temporary folder.
 */
#include "FixtureFiles.h"
#include "Sha256.h"
#include "StagingJournal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Sha256::Size bytes all equal to Fill, so each entry's digest is easy to tell apart.
QByteArray Digest(char Fill) {
    return QByteArray(Sha256::Size, Fill);
}

struct stat StateOf(const QString& Path) {
    struct stat status {};
    // If lstat fails, the zero-filled status is returned.
    lstat(QFile::encodeName(Path).constData(), &status);
    return status;
}

} // namespace

class TestStagingJournal : public QObject {
    Q_OBJECT

private slots:
    void init();
    void resumeTakesOverAllButATornLastLine();
    void newBackupStartsEmpty();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QString FFile;
    struct stat FSource {};
};

void TestStagingJournal::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FFile = FDir->filePath(QString::fromLatin1(StagingJournal::FileName(3)));
    WriteFile(FDir->filePath(QStringLiteral("Inbox")), "From a\n");
    FSource = StateOf(FDir->filePath(QStringLiteral("Inbox")));
}

void TestStagingJournal::resumeTakesOverAllButATornLastLine() {
    {
        // The inner block closes the journal before the file is read and appended to.
        StagingJournal journal;
        QCOMPARE(journal.open(AT_FDCWD, QFile::encodeName(FFile), false), QString());
        journal.add("Mail/Inbox", FSource, Digest('a'));
        // A path holding a line break must survive the write and the read back.
        journal.add("Mail/new\nline", FSource, Digest('b'));
    }
    // Killed while it wrote the next line.
    const QByteArray whole = Contents(FFile);
    const QByteArray torn =
        StagingJournal::Line("Mail/Trash", BackupSources::State::Of(FSource), Digest('c')).left(30);
    QFile file(FFile);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(torn), qint64(torn.size()));
    file.close();

    StagingJournal resumed;
    // true opens the journal to resume a backup.
    QCOMPARE(resumed.open(AT_FDCWD, QFile::encodeName(FFile), true), QString());
    QCOMPARE(resumed.size(), 2);
    QVERIFY(resumed.entry("Mail/Inbox") != nullptr);
    QCOMPARE(resumed.entry("Mail/Inbox")->digest, Digest('a'));
    QVERIFY(resumed.entry("Mail/Inbox")->source == BackupSources::State::Of(FSource));
    QVERIFY(resumed.entry("Mail/new\nline") != nullptr);
    QCOMPARE(resumed.entry("Mail/new\nline")->digest, Digest('b'));
    // What is written from here on follows the whole lines, not the torn one.
    resumed.add("Mail/Trash", FSource, Digest('d'));
    // The file must be the whole lines plus the new one, so the torn bytes were cut away rather
    // than left in front of it.
    QCOMPARE(
        Contents(FFile),
        whole + StagingJournal::Line("Mail/Trash", BackupSources::State::Of(FSource), Digest('d')));
    StagingJournal again;
    QCOMPARE(again.open(AT_FDCWD, QFile::encodeName(FFile), true), QString());
    QCOMPARE(again.size(), 3);
    QCOMPARE(again.entry("Mail/Trash")->digest, Digest('d'));
}

void TestStagingJournal::newBackupStartsEmpty() {
    WriteFile(FFile,
              StagingJournal::Line("Mail/Inbox", BackupSources::State::Of(FSource), Digest('a')));

    StagingJournal journal;
    // false opens the journal for a new backup, which throws away whatever the file held.
    QCOMPARE(journal.open(AT_FDCWD, QFile::encodeName(FFile), false), QString());

    QCOMPARE(journal.size(), 0);
    QCOMPARE(Contents(FFile), QByteArray());
}

QTEST_GUILESS_MAIN(TestStagingJournal)
#include "TestStagingJournal.moc"
