/*
 * Exercises ListFilesOf and CopyFolderFiles against real files in a fresh temporary folder for
 * each test function and data row. Each test builds a small tree with MakeFile or
 * MakeFolderOfLength, calls the listing or copy function, and then checks one of three things: the
 * returned list, the message of any thrown Exception (caught by MessageOf), or the files left
 * behind. Together they pin down the 248-character path limit, how semicolon-separated masks are
 * split and matched, the order of results and exclusion by folder path text. They also cover how a
 * flat copy counts failures and lets later files replace earlier ones.
 */
#include "EAssertionFailed.h"
#include "Exception.h"
#include "FileListing.h"
#include "TDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Creates every missing parent folder first, taken as the text before the last '/', so callers can
// name files several levels deep. Fails if the folder cannot be made, the file cannot be opened
// for writing or not every byte is written; an existing file is truncated.
bool MakeFile(const QString& path, const QByteArray& content = "x") {
    if (!QDir().mkpath(path.section(u'/', 0, -2)))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// An empty array also stands for a file that cannot be opened.
QByteArray ContentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates a folder below `base` whose path text is exactly `length` characters long, using as
// many nested levels as the file system's name limit requires. Empty when that cannot be done.
QString MakeFolderOfLength(const QString& base, qsizetype length, QChar fill) {
    // Caps each level's name; with the +1 below, a full-length name is chosen only while at least
    // one character is left over for a further level.
    constexpr qsizetype longestName = 200;
    QString path = base;
    while (path.size() < length) {
        const qsizetype room = length - path.size() - 1;
        if (room < 1)
            return {};
        // Example: a 20-character base and length 247 give room 226, so a 200-character level is
        // added (path 221); then room 25 takes the last level, ending at exactly 247.
        const qsizetype name = room > longestName + 1 ? longestName : room;
        path += u'/' + QString(name, fill);
    }
    // A base already longer than length skips the loop and fails the size check; mkpath creates
    // all levels in one call.
    return path.size() == length && QDir().mkpath(path) ? path : QString();
}

// Takes a copy and sorts it case-sensitively, so results whose order is not fixed can be compared.
QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

// Returns the message of an Exception thrown by action, or an empty string when it returns
// normally; other exception types pass through to the test.
QString MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestFileListing : public QObject {
    Q_OBJECT

private slots:
    void init();
    void folderLengthLimit_data();
    void folderLengthLimit();
    void subFolderLengthLimit_data();
    void subFolderLengthLimit();
    void missingFolderRaises_data();
    void missingFolderRaises();
    void masksSelectFiles_data();
    void masksSelectFiles();
    void invalidMaskRaises();
    void topFilesFirstThenSubFoldersInWalkOrder();
    void fullPathsUseOneDelimiter_data();
    void fullPathsUseOneDelimiter();
    void withoutDiggingOnlyTopFiles();
    void bareNamesKeepDuplicates();
    void folderEndingInSpaceSkippedButNotItsSubFolders();
    void exclusionList_data();
    void exclusionList();
    void copyFlattensAndLaterFileWins();
    void copySelectsByMask();
    void copyOverwrite_data();
    void copyOverwrite();
    void copyCountsFailureAndGoesOn();
    void copyFromMissingFolderRaisesAfterCreatingDestination();
    void copyToEmptyFolderIsAssertionFailure();

private:
    // Recreated in init for every test function and data row; replacing the pointer deletes the
    // previous folder with its contents.
    std::unique_ptr<QTemporaryDir> temp;
    // Path of the current temporary folder, the base of every tree built below.
    QString root;
};

void TestFileListing::init() {
    temp = std::make_unique<QTemporaryDir>();
    QVERIFY(temp->isValid());
    root = temp->path();
}

// The limit counts the text as passed, so 247 characters plus a trailing '/' make 248 and are
// rejected just like a 248-character folder.
void TestFileListing::folderLengthLimit_data() {
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("listed");

    QTest::newRow("247 characters") << qsizetype(247) << QString() << true;
    QTest::newRow("248 characters") << qsizetype(248) << QString() << false;
    QTest::newRow("247 plus a delimiter") << qsizetype(247) << u"/"_s << false;
}

void TestFileListing::folderLengthLimit() {
    QFETCH(qsizetype, length);
    QFETCH(QString, suffix);
    QFETCH(bool, listed);
    const QString folder = MakeFolderOfLength(root, length, u'p');
    QVERIFY(!folder.isEmpty());
    QVERIFY(MakeFile(folder + u"/a.txt"_s));

    QStringList files;
    // Third argument false asks for bare names and fourth false for no sub-folders, as the
    // expected "a.txt" shows; on rejection files stays empty because the assignment never runs.
    const QString message =
        MessageOf([&] { files = ListFilesOf(folder + suffix, u"*"_s, false, false); });

    QCOMPARE(message, listed ? QString() : u"Path is longer than 248 characters!"_s);
    QCOMPARE(files, listed ? QStringList{u"a.txt"_s} : QStringList());
}

void TestFileListing::subFolderLengthLimit_data() {
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<QStringList>("expected");

    // "deeper" lies below the long folder, so its path is over the limit in both cases.
    QTest::newRow("248 characters") << qsizetype(248) << QStringList{u"sub.txt"_s, u"top.txt"_s};
    // A sub-folder gets a looser rule than the starting folder: at 248 characters it is still
    // listed, at 249 it is skipped without an exception, since the call below is not wrapped in
    // MessageOf and a throw would fail the test.
    QTest::newRow("249 characters") << qsizetype(249) << QStringList{u"top.txt"_s};
}

void TestFileListing::subFolderLengthLimit() {
    QFETCH(qsizetype, length);
    QFETCH(QStringList, expected);
    const QString top = root + u"/top"_s;
    const QString sub = MakeFolderOfLength(top, length, u's');
    QVERIFY(!sub.isEmpty());
    QVERIFY(MakeFile(top + u"/top.txt"_s));
    QVERIFY(MakeFile(sub + u"/sub.txt"_s));
    QVERIFY(MakeFile(sub + u"/deeper/deeper.txt"_s));

    QCOMPARE(Sorted(ListFilesOf(top, u"*"_s, false, true)), expected);
}

void TestFileListing::missingFolderRaises_data() {
    QTest::addColumn<QString>("name");

    QTest::newRow("nothing there") << u"missing"_s;
    QTest::newRow("a file") << u"file.txt"_s;
    QTest::newRow("empty path") << QString();
}

void TestFileListing::missingFolderRaises() {
    QFETCH(QString, name);
    QVERIFY(MakeFile(root + u"/file.txt"_s));
    // The empty row passes an empty path rather than the bare root, which exists.
    const QString folder = name.isEmpty() ? QString() : root + u'/' + name;

    const QString message = MessageOf([&] { ListFilesOf(folder, u"*"_s, true, true); });

    // The message joins a fixed text, a CR LF pair and the folder as given, so for an empty path
    // it ends right after the line break.
    QCOMPARE(message, u"Folder does not exist! \r\n"_s + folder);
}

void TestFileListing::masksSelectFiles_data() {
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QStringList>("expected");

    // Listed in case-sensitive sort order: the leading blank and the dot come first, then upper
    // case, then lower case.
    const QStringList all{u" x.b"_s,  u".profile"_s, u"Inbox"_s, u"README"_s,
                          u"a.txt"_s, u"b.TXT"_s,    u"c.a"_s,   u"y.b"_s};
    QTest::newRow("every name") << u"*"_s << all;
    QTest::newRow("names with a dot")
        << u"*.*"_s
        << QStringList{u" x.b"_s, u".profile"_s, u"a.txt"_s, u"b.TXT"_s, u"c.a"_s, u"y.b"_s};
    // Matching ignores case, so "*.TXT" also takes a.txt.
    QTest::newRow("upper-case mask") << u"*.TXT"_s << QStringList{u"a.txt"_s, u"b.TXT"_s};
    // The text is split at ';' without trimming: the second mask is " *.b", which takes " x.b" but
    // not "y.b".
    QTest::newRow("blank after the separator stays")
        << u"*.a; *.b"_s << QStringList{u" x.b"_s, u"c.a"_s};
    QTest::newRow("empty text selects nothing") << QString() << QStringList();
    QTest::newRow("trailing separator adds nothing") << u"*.a;"_s << QStringList{u"c.a"_s};
    QTest::newRow("only empty masks") << u";"_s << QStringList();
    QTest::newRow("names without a dot")
        << u"README;Inbox"_s << QStringList{u"Inbox"_s, u"README"_s};
    QTest::newRow("a file taken by two masks is listed once")
        << u"*.a;c.*"_s << QStringList{u"c.a"_s};
}

void TestFileListing::masksSelectFiles() {
    QFETCH(QString, fileType);
    QFETCH(QStringList, expected);
    for (const QString& name : {u"README"_s, u"Inbox"_s, u"a.txt"_s, u"b.TXT"_s, u".profile"_s,
                                u" x.b"_s, u"y.b"_s, u"c.a"_s})
        QVERIFY(MakeFile(root + u'/' + name));
    // A folder whose name matches "*.txt" must not appear in the upper-case row, so only files are
    // listed.
    QVERIFY(QDir().mkpath(root + u"/folder.txt"_s));

    QCOMPARE(Sorted(ListFilesOf(root, fileType, false, false)), expected);
}

void TestFileListing::invalidMaskRaises() {
    QVERIFY(MakeFile(root + u"/a.txt"_s));

    // The bad mask must be reached: a.txt is not taken by the first one.
    const QString message = MessageOf([&] { ListFilesOf(root, u"*.bin;[a"_s, false, false); });

    // Only the prefix is fixed; the rest of the message is not checked.
    QVERIFY2(message.startsWith(u"Invalid mask: "_s), qPrintable(message));
}

void TestFileListing::topFilesFirstThenSubFoldersInWalkOrder() {
    for (const QString& file : {u"/f1.txt"_s, u"/f0.txt"_s, u"/A/f2.txt"_s, u"/A/B/f3.txt"_s,
                                u"/C/f4.txt"_s, u"/.hidden/f5.txt"_s, u"/A/B/D/f6.txt"_s})
        QVERIFY(MakeFile(root + file));
    // The expected order is taken from TDirectory rather than written out: first the top folder's
    // files, then the files of each folder GetDirectories yields. The count of 7 shows that those
    // folders include nested and hidden ones.
    QStringList expected = TDirectory::GetFiles(root, [](const QString&) { return true; });
    QCOMPARE(expected.size(), 2);
    for (const QString& folder : TDirectory::GetDirectories(root))
        expected += TDirectory::GetFiles(folder, [](const QString&) { return true; });
    QCOMPARE(expected.size(), 7);

    // Compared without sorting, so ListFilesOf must return exactly this walk order, with full
    // paths.
    QCOMPARE(ListFilesOf(root, u"*.txt"_s, true, true), expected);
}

void TestFileListing::fullPathsUseOneDelimiter_data() {
    QTest::addColumn<QString>("suffix");

    QTest::newRow("without trailing delimiter") << QString();
    QTest::newRow("with trailing delimiter") << u"/"_s;
}

void TestFileListing::fullPathsUseOneDelimiter() {
    QFETCH(QString, suffix);
    QVERIFY(MakeFile(root + u"/top.txt"_s));
    QVERIFY(MakeFile(root + u"/sub/sub.txt"_s));

    const QStringList files = ListFilesOf(root + suffix, u"*"_s, true, true);

    // With a trailing '/' on the start folder each result still holds a single delimiter, and the
    // top file comes before the sub-folder's.
    QCOMPARE(files, (QStringList{root + u"/top.txt"_s, root + u"/sub/sub.txt"_s}));
}

void TestFileListing::withoutDiggingOnlyTopFiles() {
    QVERIFY(MakeFile(root + u"/top.txt"_s));
    QVERIFY(MakeFile(root + u"/sub/sub.txt"_s));

    QCOMPARE(ListFilesOf(root, u"*"_s, true, false), QStringList{root + u"/top.txt"_s});
}

void TestFileListing::bareNamesKeepDuplicates() {
    for (const QString& file : {u"/x.txt"_s, u"/a/x.txt"_s, u"/b/x.txt"_s, u"/b/y.txt"_s})
        QVERIFY(MakeFile(root + file));

    const QStringList files = ListFilesOf(root, u"*"_s, false, true);

    // Names are not made unique: x.txt appears once for each folder that holds it.
    QCOMPARE(Sorted(files), (QStringList{u"x.txt"_s, u"x.txt"_s, u"x.txt"_s, u"y.txt"_s}));
}

void TestFileListing::folderEndingInSpaceSkippedButNotItsSubFolders() {
    // Only the files directly in a folder whose name ends in a blank are left out; the walk still
    // enters its sub-folders.
    QVERIFY(MakeFile(root + u"/trailing /left-out.txt"_s));
    QVERIFY(MakeFile(root + u"/trailing /inner/listed.txt"_s));

    const QStringList files = ListFilesOf(root, u"*"_s, true, true);

    QCOMPARE(files, QStringList{root + u"/trailing /inner/listed.txt"_s});
}

void TestFileListing::exclusionList_data() {
    QTest::addColumn<bool>("hasList");
    QTest::addColumn<QStringList>("excluded");
    QTest::addColumn<QStringList>("expected");

    // The tree holds one file per folder: t in the top, a in A, b in A/B, c in A/B/C, bx in A/BX,
    // o in A/Other, ab in AB and z in Z. '@' stands for the top folder, '^' for its upper case.
    const QStringList all{u"a"_s, u"ab"_s, u"b"_s, u"bx"_s, u"c"_s, u"o"_s, u"t"_s, u"z"_s};
    // A/B with its tree, A above it, and A/BX whose path begins with A/B's text.
    const QStringList withoutAB{u"ab"_s, u"o"_s, u"t"_s, u"z"_s};
    // A null pointer and a pointer to an empty list must both exclude nothing.
    QTest::newRow("no list") << false << QStringList() << all;
    QTest::newRow("empty list") << true << QStringList() << all;
    QTest::newRow("folder outside the tree") << true << QStringList{u"/elsewhere"_s} << all;
    QTest::newRow("inner folder") << true << QStringList{u"@/A/B"_s} << withoutAB;
    QTest::newRow("with trailing delimiter") << true << QStringList{u"@/A/B/"_s} << withoutAB;
    QTest::newRow("other ascii case") << true << QStringList{u"^/a/b"_s} << withoutAB;
    // Excluding A also drops AB, whose path text begins with A's, leaving only the top file and
    // Z's.
    QTest::newRow("prefix of a sibling")
        << true << QStringList{u"@/A"_s} << QStringList{u"t"_s, u"z"_s};
    // Excluding A/Other also drops a, the file in its parent A, while the rest of A's tree stays.
    QTest::newRow("several folders") << true << QStringList{u"@/Z"_s, u"@/A/Other"_s}
                                     << QStringList{u"ab"_s, u"b"_s, u"bx"_s, u"c"_s, u"t"_s};
}

void TestFileListing::exclusionList() {
    QFETCH(bool, hasList);
    QFETCH(QStringList, excluded);
    QFETCH(QStringList, expected);
    const QString top = root + u"/top"_s;
    for (const QString& file : {u"/t"_s, u"/A/a"_s, u"/A/B/b"_s, u"/A/B/C/c"_s, u"/A/BX/bx"_s,
                                u"/A/Other/o"_s, u"/AB/ab"_s, u"/Z/z"_s})
        QVERIFY(MakeFile(top + file));
    // Turns the placeholders into real paths: '@' into top, '^' into top in upper case, so the
    // case row differs from the real path only in letter case.
    for (QString& folder : excluded)
        folder.replace(u'@', top).replace(u'^', top.toUpper());

    const QStringList files = ListFilesOf(top, u"*"_s, false, true, hasList ? &excluded : nullptr);

    QCOMPARE(Sorted(files), expected);
}

// Every matched file goes straight into destination, without the source's sub-folders, so both
// x.txt files land on one path.
void TestFileListing::copyFlattensAndLaterFileWins() {
    const QString source = root + u"/source"_s;
    const QString destination = root + u"/new/destination"_s;
    QVERIFY(MakeFile(source + u"/a/x.txt"_s, "from a"));
    QVERIFY(MakeFile(source + u"/b/x.txt"_s, "from b"));
    QVERIFY(MakeFile(source + u"/b/deep/y.txt"_s, "y"));
    const QStringList listed = ListFilesOf(source, u"*"_s, true, true);
    // Which x.txt comes later depends on the walk order, so the expected winner is worked out from
    // ListFilesOf instead of fixed.
    const QString later =
        listed.indexOf(source + u"/a/x.txt"_s) > listed.indexOf(source + u"/b/x.txt"_s)
            ? source + u"/a/x.txt"_s
            : source + u"/b/x.txt"_s;

    // The result is the count of files not copied; destination and its missing parent "new" must
    // be made by the call, or the listing below would be empty.
    QCOMPARE(CopyFolderFiles(source, destination, true, u"*"_s), 0);

    // AllEntries would also show any sub-folder, so this proves that only files were made.
    QCOMPARE(Sorted(QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)),
             (QStringList{u"x.txt"_s, u"y.txt"_s}));
    QCOMPARE(ContentOf(destination + u"/x.txt"_s), ContentOf(later));
}

void TestFileListing::copySelectsByMask() {
    const QString source = root + u"/source"_s;
    // The trailing '/' on destination must not break the copy.
    const QString destination = root + u"/destination/"_s;
    for (const QString& name : {u"README"_s, u"Inbox"_s, u"a.txt"_s, u".profile"_s})
        QVERIFY(MakeFile(source + u'/' + name));

    // "*.*" takes only names with a dot, hidden .profile included; overwrite false does not matter
    // here, since destination starts empty.
    QCOMPARE(CopyFolderFiles(source, destination, false, u"*.*"_s), 0);

    // Hidden is needed for entryList to show .profile.
    QCOMPARE(Sorted(QDir(destination).entryList(QDir::Files | QDir::Hidden)),
             (QStringList{u".profile"_s, u"a.txt"_s}));
}

void TestFileListing::copyOverwrite_data() {
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QByteArray>("kept");

    QTest::newRow("replaces") << true << 0 << QByteArray("new");
    // Without overwrite the existing x.txt is kept and counted as one failure, while y.txt is
    // still copied.
    QTest::newRow("keeps and counts") << false << 1 << QByteArray("old");
}

void TestFileListing::copyOverwrite() {
    QFETCH(bool, overwrite);
    QFETCH(int, failed);
    QFETCH(QByteArray, kept);
    const QString source = root + u"/source"_s;
    const QString destination = root + u"/destination"_s;
    QVERIFY(MakeFile(source + u"/x.txt"_s, "new"));
    QVERIFY(MakeFile(source + u"/y.txt"_s, "y"));
    QVERIFY(MakeFile(destination + u"/x.txt"_s, "old"));

    QCOMPARE(CopyFolderFiles(source, destination, overwrite, u"*"_s), failed);

    QCOMPARE(ContentOf(destination + u"/x.txt"_s), kept);
    QCOMPARE(ContentOf(destination + u"/y.txt"_s), QByteArray("y"));
}

void TestFileListing::copyCountsFailureAndGoesOn() {
    const QString source = root + u"/source"_s;
    const QString destination = root + u"/destination"_s;
    for (const QString& name : {u"p.txt"_s, u"q.txt"_s, u"r.txt"_s})
        QVERIFY(MakeFile(source + u'/' + name, name.toUtf8()));
    // A folder where q.txt should go makes that one copy fail, even for root.
    QVERIFY(QDir().mkpath(destination + u"/q.txt"_s));

    // The failed copy is counted and the loop goes on to r.txt; the folder in the way is left
    // untouched.
    QCOMPARE(CopyFolderFiles(source, destination, true, u"*"_s), 1);

    QCOMPARE(ContentOf(destination + u"/p.txt"_s), QByteArray("p.txt"));
    QCOMPARE(ContentOf(destination + u"/r.txt"_s), QByteArray("r.txt"));
    QVERIFY(QFileInfo(destination + u"/q.txt"_s).isDir());
}

void TestFileListing::copyFromMissingFolderRaisesAfterCreatingDestination() {
    const QString source = root + u"/missing"_s;
    const QString destination = root + u"/made/on/the/way"_s;

    const QString message = MessageOf([&] { CopyFolderFiles(source, destination, true, u"*"_s); });

    // The destination chain is made before the source is checked, so it exists even though the
    // call throws.
    QCOMPARE(message, u"Folder does not exist! \r\n"_s + source);
    QVERIFY(QFileInfo(destination).isDir());
}

void TestFileListing::copyToEmptyFolderIsAssertionFailure() {
    QVERIFY(MakeFile(root + u"/a.txt"_s));

    // An empty destination must raise EAssertionFailed rather than the message-bearing Exception
    // used for a missing folder.
    QVERIFY_THROWS_EXCEPTION(EAssertionFailed, CopyFolderFiles(root, QString(), true, u"*"_s));
}

// Generates main with a core application only, since no test needs a GUI; the moc include supplies
// the meta-object code for the class declared in this file.
QTEST_GUILESS_MAIN(TestFileListing)
#include "TestFileListing.moc"
