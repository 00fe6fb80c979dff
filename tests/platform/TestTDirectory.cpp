/*
 * Exercises TDirectory::GetFiles and TDirectory::GetDirectories on real trees built in a fresh
 * temporary folder for each test. GetFiles must list only the folder's own regular files and links
 * to them, in file-system enumeration order, joined to the folder with exactly one "/", and must
 * ask its filter with bare names. GetDirectories must list every sub-folder depth first, each
 * before its children, without following folder links. Both calls must raise an Exception naming
 * the path and the system error text when the folder is missing.
 */
#include "Exception.h"
#include "TDirectory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Creates a one-byte file. Returns true only if both the open and the write of that byte succeed.
bool MakeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

bool MakeFolder(const QString& path) {
    return QDir().mkpath(path);
}

// On Unix QFile::link creates a symbolic link, and its target need not exist, which the
// dangling-link case relies on.
bool MakeLink(const QString& target, const QString& link) {
    return QFile::link(target, link);
}

// The folders below `folder` as the file system enumerates them, each before its own children.
// Built from QDirIterator without sorting, so it is independent of the code under test.
QStringList PreOrderFolders(const QString& folder) {
    QStringList result;
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    while (it.hasNext()) {
        const QString child = it.next();
        // Recursing right after appending the child is what puts each folder before its
        // descendants.
        result << child << PreOrderFolders(child);
    }
    return result;
}

QStringList SortedNames(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths)
        names << path.section(u'/', -1);
    names.sort();
    return names;
}

// A filter that keeps every name, for tests where filtering is not the point.
const auto TakeAll = [](const QString&) { return true; };

} // namespace

class TestTDirectory : public QObject {
    Q_OBJECT

private slots:
    void init();
    void getFilesTakesRegularFilesAndLinksToThem();
    void getFilesFollowsEnumerationOrder();
    void getFilesJoinsWithOneDelimiter_data();
    void getFilesJoinsWithOneDelimiter();
    void getFilesAsksTheFilterWithBareNames();
    void getDirectoriesIsDepthFirstPreOrder();
    void getDirectoriesDoesNotFollowFolderLinks();
    void missingFolderRaises_data();
    void missingFolderRaises();

private:
    std::unique_ptr<QTemporaryDir> temp;
    QString root;
};

// init runs before each test slot. Replacing the unique_ptr deletes the previous temporary folder,
// so every test starts from an empty root.
void TestTDirectory::init() {
    temp = std::make_unique<QTemporaryDir>();
    QVERIFY(temp->isValid());
    root = temp->path();
}

void TestTDirectory::getFilesTakesRegularFilesAndLinksToThem() {
    QVERIFY(MakeFile(root + u"/plain.txt"_s));
    QVERIFY(MakeFile(root + u"/.hidden"_s));
    QVERIFY(MakeFile(root + u"/Inbox"_s));
    QVERIFY(MakeFolder(root + u"/sub"_s));
    QVERIFY(MakeFolder(root + u"/.hiddenFolder"_s));
    QVERIFY(MakeFile(root + u"/sub/deeper.txt"_s));
    QVERIFY(MakeLink(root + u"/plain.txt"_s, root + u"/fileLink"_s));
    QVERIFY(MakeLink(root + u"/nowhere"_s, root + u"/danglingLink"_s));
    QVERIFY(MakeLink(root + u"/sub"_s, root + u"/folderLink"_s));
    // A named pipe is neither a regular file nor a folder, so GetFiles must skip it.
    QCOMPARE(mkfifo(QFile::encodeName(root + u"/pipe"_s).constData(), 0600), 0);

    const QStringList files = TDirectory::GetFiles(root, TakeAll);

    // The names are sorted because GetFiles follows enumeration order. The expected set keeps the
    // hidden file and the link to a file. It drops folders, the dangling link, the folder link,
    // the pipe and the file inside sub.
    QCOMPARE(SortedNames(files),
             (QStringList{u".hidden"_s, u"Inbox"_s, u"fileLink"_s, u"plain.txt"_s}));
}

void TestTDirectory::getFilesFollowsEnumerationOrder() {
    for (const QString& name : {u"m"_s, u"b"_s, u"z"_s, u"a"_s, u"k"_s, u"c"_s})
        QVERIFY(MakeFile(root + u'/' + name));
    QStringList enumerated;
    // Files with Hidden and no sorting gives the order the file system returns. The shuffled names
    // make a sorted result unlikely to pass by chance.
    QDirIterator it(root, QDir::Files | QDir::Hidden);
    while (it.hasNext())
        enumerated << it.next();

    QCOMPARE(TDirectory::GetFiles(root, TakeAll), enumerated);
}

void TestTDirectory::getFilesJoinsWithOneDelimiter_data() {
    QTest::addColumn<QString>("suffix");
    // With "/" appended, the root already ends in a delimiter, and the result must still hold a
    // single "/" between folder and name.
    QTest::newRow("without trailing delimiter") << QString();
    QTest::newRow("with trailing delimiter") << u"/"_s;
}

void TestTDirectory::getFilesJoinsWithOneDelimiter() {
    QFETCH(QString, suffix);
    QVERIFY(MakeFile(root + u"/a.txt"_s));

    QCOMPARE(TDirectory::GetFiles(root + suffix, TakeAll), QStringList{root + u"/a.txt"_s});
}

void TestTDirectory::getFilesAsksTheFilterWithBareNames() {
    QVERIFY(MakeFile(root + u"/keep.txt"_s));
    QVERIFY(MakeFile(root + u"/drop.bin"_s));
    QVERIFY(MakeFolder(root + u"/folder.txt"_s));
    QStringList asked;

    const QStringList files = TDirectory::GetFiles(root, [&asked](const QString& name) {
        asked << name;
        return name.endsWith(u".txt"_s);
    });

    asked.sort();
    // folder.txt is never offered to the filter, so folders are dropped before the filter is
    // asked.
    QCOMPARE(asked, (QStringList{u"drop.bin"_s, u"keep.txt"_s}));
    QCOMPARE(files, QStringList{root + u"/keep.txt"_s});
}

void TestTDirectory::getDirectoriesIsDepthFirstPreOrder() {
    for (const QString& folder : {u"/b/x/deep"_s, u"/b/a"_s, u"/a/y"_s, u"/.hidden/z"_s, u"/c"_s})
        QVERIFY(MakeFolder(root + folder));
    QVERIFY(MakeFile(root + u"/b/x/file"_s));
    const QStringList expected = PreOrderFolders(root);
    // The tree holds b, b/x, b/x/deep, b/a, a, a/y, .hidden, .hidden/z and c. That makes nine
    // folders, hidden ones included and the file ignored.
    QCOMPARE(expected.size(), 9);

    const QStringList folders = TDirectory::GetDirectories(root);

    QCOMPARE(folders, expected);
    // Each folder comes right before its own sub-folders, whatever the sibling order.
    const qsizetype b = folders.indexOf(root + u"/b"_s);
    // The three entries right after b must be its descendants a, x and deep, in any order.
    const QStringList underB = folders.mid(b + 1, 3);
    QCOMPARE(SortedNames(underB), (QStringList{u"a"_s, u"deep"_s, u"x"_s}));
    QVERIFY(folders.indexOf(root + u"/b/x"_s) < folders.indexOf(root + u"/b/x/deep"_s));
}

void TestTDirectory::getDirectoriesDoesNotFollowFolderLinks() {
    QVERIFY(MakeFolder(root + u"/real/inner"_s));
    QVERIFY(MakeFolder(root + u"/other"_s));
    QVERIFY(MakeLink(root + u"/other"_s, root + u"/real/linkToOther"_s));
    // A link back to root would recurse without end if followed. Neither link may appear, leaving
    // only real, real/inner and other.
    QVERIFY(MakeLink(root, root + u"/real/inner/loop"_s));

    const QStringList folders = TDirectory::GetDirectories(root);

    QCOMPARE(SortedNames(folders), (QStringList{u"inner"_s, u"other"_s, u"real"_s}));
    QVERIFY(folders.contains(root + u"/real/inner"_s));
}

void TestTDirectory::missingFolderRaises_data() {
    QTest::addColumn<bool>("listFiles");
    QTest::newRow("GetFiles") << true;
    QTest::newRow("GetDirectories") << false;
}

void TestTDirectory::missingFolderRaises() {
    QFETCH(bool, listFiles);
    const QString missing = root + u"/missing"_s;

    QString message;
    try {
        if (listFiles)
            TDirectory::GetFiles(missing, TakeAll);
        else
            TDirectory::GetDirectories(missing);
    } catch (const Exception& e) {
        message = e.message();
    }

    QVERIFY2(message.contains(missing), qPrintable(message));
    // strerror(ENOENT) is the system's text for a missing entry, decoded from the local 8-bit
    // encoding.
    QVERIFY2(message.contains(QString::fromLocal8Bit(strerror(ENOENT))), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestTDirectory)
#include "TestTDirectory.moc"
