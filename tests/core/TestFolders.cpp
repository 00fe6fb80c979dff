/*
 * Qt Test cases for the folder helpers FolderExists, ForceDirectories, CreateFolder, TempFolder
 * and DocumentsFolder, run against a real temporary tree. init runs before every test function and
 * rebuilds that tree, so each case sees a folder with a subfolder, a file inside it and a symbolic
 * link to the folder, and nothing left behind by an earlier case. The data-driven cases give paths
 * relative to the temporary root and resolve them through path().
 */
#include "EAssertionFailed.h"
#include "Folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFolders : public QObject {
    Q_OBJECT

private slots:
    void init();
    void folderExists_data();
    void folderExists();
    void forceDirectories_data();
    void forceDirectories();
    void forceDirectoriesAssertsOnEmptyPath();
    void createFolderResolvesRelativePaths();
    void knownFoldersEndInDelimiter();

private:
    // Held through a pointer so init can replace it with a fresh directory for each test;
    // resetting the pointer destroys the previous QTemporaryDir, which removes its tree.
    std::unique_ptr<QTemporaryDir> FTemp;
    // Joins a relative path onto the temporary root, so it is only usable after init has run.
    QString path(const QString& relative) const { return FTemp->filePath(relative); }
};

void TestFolders::init() {
    FTemp = std::make_unique<QTemporaryDir>();
    QVERIFY(FTemp->isValid());
    // mkpath creates both real and real/sub in one call.
    QVERIFY(QDir(FTemp->path()).mkpath(QStringLiteral("real/sub")));
    QFile file(path(QStringLiteral("real/file.txt")));
    // Opening for writing creates the empty file; the QFile closes it when it goes out of scope.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // On Unix-like systems QFile::link creates a symbolic link, which the link rows of
    // folderExists depend on.
    QVERIFY(QFile::link(path(QStringLiteral("real")), path(QStringLiteral("link"))));
}

void TestFolders::folderExists_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("followLink");
    QTest::addColumn<bool>("expected");
    QTest::newRow("folder") << "real" << true << true;
    QTest::newRow("folder with delimiter") << "real/" << true << true;
    // A trailing blank is not stripped, so "real " names a different folder that does not exist.
    QTest::newRow("trailing space") << "real " << true << false;
    QTest::newRow("file") << "real/file.txt" << true << false;
    QTest::newRow("missing") << "nothing" << true << false;
    QTest::newRow("link followed") << "link" << true << true;
    // With followLink false, a link that points to a folder does not count as a folder.
    QTest::newRow("link not followed") << "link" << false << false;
}

void TestFolders::folderExists() {
    QFETCH(QString, relative);
    QFETCH(bool, followLink);
    QFETCH(bool, expected);
    QCOMPARE(FolderExists(path(relative), followLink), expected);
    // An empty path is never a folder; this is checked once per row, with the second argument left
    // at its default.
    QVERIFY(!FolderExists(QString()));
}

void TestFolders::forceDirectories_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("existsAfter");
    // The integer result tells the outcomes apart, as these rows show: 0 when the folder already
    // exists, 1 when something was created, and -1 on failure.
    QTest::newRow("existing") << "real/sub" << 0 << true;
    QTest::newRow("new chain") << "new/a/b/" << 1 << true;
    // Legal in Linux names, though Windows forbids them.
    QTest::newRow("Windows-forbidden characters") << "a?b*c/\"d<e>|f\"" << 1 << true;
    // A NUL character cannot appear in a file name, so creation fails and nothing is left on disk.
    QTest::newRow("NUL") << QStringLiteral("bad") + QChar(0) + QStringLiteral("name") << -1
                         << false;
    // A path component that is a regular file blocks the chain, which gives -1.
    QTest::newRow("under a file") << "real/file.txt/sub" << -1 << false;
}

void TestFolders::forceDirectories() {
    QFETCH(QString, relative);
    QFETCH(int, expected);
    QFETCH(bool, existsAfter);
    QCOMPARE(ForceDirectories(path(relative)), expected);
    // isDir checks the result on disk, not just the returned value.
    QCOMPARE(QFileInfo(path(relative)).isDir(), existsAfter);
}

void TestFolders::forceDirectoriesAssertsOnEmptyPath() {
    // This check only proves the exception type; the try block below then reads its message.
    QVERIFY_THROWS_EXCEPTION(EAssertionFailed, ForceDirectories(QString()));
    try {
        ForceDirectories(QString());
    } catch (const EAssertionFailed& e) {
        QCOMPARE(e.message(), QStringLiteral("ForceDirectories - Parameter is empty!"));
    }
}

void TestFolders::createFolderResolvesRelativePaths() {
    const QString previous = QDir::currentPath();
    // CreateFolder gets a relative path, so the current directory is switched to the temporary
    // root and restored straight after the call, before any check could return early and leave it
    // changed.
    QVERIFY(QDir::setCurrent(FTemp->path()));
    const bool created = CreateFolder(QStringLiteral("relative/chain"));
    QDir::setCurrent(previous);
    QVERIFY(created);
    QVERIFY(QFileInfo(path(QStringLiteral("relative/chain"))).isDir());
}

void TestFolders::knownFoldersEndInDelimiter() {
    const QString temp = TempFolder();
    // TempFolder must end in a slash and must exist.
    QVERIFY(temp.endsWith(u'/'));
    QVERIFY(QFileInfo(temp).isDir());
    const QString documents = DocumentsFolder();
    // An empty DocumentsFolder result is accepted; any other result must end in a slash.
    QVERIFY(documents.isEmpty() || documents.endsWith(u'/'));
}

QTEST_GUILESS_MAIN(TestFolders)
#include "TestFolders.moc"
