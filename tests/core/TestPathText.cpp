/*
 * Data-driven tests for the string helpers in PathText: adding a trailing delimiter, comparing and
 * nesting folder paths, character and colon checks, splitting off the folder and the base name,
 * and finding where a path begins after a long-path prefix. Every case is a fixed string, and each
 * test function compares one helper's result with the expected column. The rows pin down the
 * rules: only the forward slash acts as a delimiter, and backslash and colon are ordinary
 * characters, yet some checks still reject characters that Windows forbids, and the prefix and
 * colon helpers parse Windows path forms.
 */
#include "Exception.h"
#include "PathText.h"

#include <QTest>

class TestPathText : public QObject {
    Q_OBJECT

private slots:
    void withTrailingDelimiter_data();
    void withTrailingDelimiter();
    void sameFolder_data();
    void sameFolder();
    void foldersNested_data();
    void foldersNested();
    void pathCharsValid_data();
    void pathCharsValid();
    void extractFolder_data();
    void extractFolder();
    void extractFolderRaisesOnInvalidName();
    void fileNameWithoutExt_data();
    void fileNameWithoutExt();
    void pathStartAfterPrefix_data();
    void pathStartAfterPrefix();
    void colonPlacementValid_data();
    void colonPlacementValid();
};

void TestPathText::withTrailingDelimiter_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // Empty input gets no delimiter, so an empty path never turns into the root.
    QTest::newRow("empty stays empty") << ""
                                       << "";
    QTest::newRow("adds one") << "/data"
                              << "/data/";
    QTest::newRow("keeps existing") << "/data/"
                                    << "/data/";
    QTest::newRow("root") << "/"
                          << "/";
    // Backslash is not a delimiter, so a slash is still appended after it.
    QTest::newRow("backslash is ordinary") << "/data\\"
                                           << "/data\\/";
}

void TestPathText::withTrailingDelimiter() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(WithTrailingDelimiter(path), expected);
}

void TestPathText::sameFolder_data() {
    QTest::addColumn<QString>("path1");
    QTest::addColumn<QString>("path2");
    QTest::addColumn<bool>("expected");
    // Case is folded for ASCII letters only, and a trailing delimiter is ignored.
    QTest::newRow("ascii case and delimiter") << "/home/data"
                                              << "/HOME/DATA/" << true;
    // É and é differ because non-ASCII letters are compared exactly.
    QTest::newRow("non-ascii case differs") << "/données/É"
                                            << "/données/é" << false;
    QTest::newRow("different") << "/data"
                               << "/data2" << false;
    // Two empty paths count as the same folder.
    QTest::newRow("both empty") << ""
                                << "" << true;
}

void TestPathText::sameFolder() {
    QFETCH(QString, path1);
    QFETCH(QString, path2);
    QFETCH(bool, expected);
    QCOMPARE(SameFolder(path1, path2), expected);
}

void TestPathText::foldersNested_data() {
    QTest::addColumn<QString>("path1");
    QTest::addColumn<QString>("path2");
    QTest::addColumn<bool>("expected");
    // The order of the arguments does not matter: either one may be the parent.
    QTest::newRow("parent first") << "/data"
                                  << "/data/sub" << true;
    QTest::newRow("child first") << "/data/sub/"
                                 << "/data" << true;
    // Matching is on plain prefixes, so /data counts as nested with /database even though no
    // delimiter separates them.
    QTest::newRow("no delimiter boundary") << "/data"
                                           << "/database" << true;
    QTest::newRow("ascii case") << "/DATA/"
                                << "/data/sub" << true;
    // Equal folders count as nested.
    QTest::newRow("equal") << "/data"
                           << "/data/" << true;
    QTest::newRow("siblings") << "/data/a"
                              << "/data/b" << false;
    // An empty path nests with nothing, even though SameFolder treats two empty paths as the same.
    QTest::newRow("first empty") << ""
                                 << "/data" << false;
    QTest::newRow("second empty") << "/data"
                                  << "" << false;
}

void TestPathText::foldersNested() {
    QFETCH(QString, path1);
    QFETCH(QString, path2);
    QFETCH(bool, expected);
    QCOMPARE(FoldersNested(path1, path2), expected);
}

void TestPathText::pathCharsValid_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");
    // An empty path is invalid.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("plain") << "/home/user/Mail" << true;
    // Non-ASCII letters are allowed.
    QTest::newRow("accented") << "/home/zoë/Éléments" << true;
    // Colon and backslash are accepted by this check.
    QTest::newRow("colon and backslash") << "/a:b\\c" << true;
    // Each character rejected in the rows below is one that Windows forbids in names.
    QTest::newRow("vertical bar") << "/a|b" << false;
    QTest::newRow("double quote") << "/a\"b" << false;
    QTest::newRow("asterisk") << "/a*" << false;
    QTest::newRow("less than") << "/a<b" << false;
    QTest::newRow("greater than") << "/a>b" << false;
    QTest::newRow("question mark") << "/a?" << false;
}

void TestPathText::pathCharsValid() {
    QFETCH(QString, path);
    QFETCH(bool, expected);
    QCOMPARE(PathCharsValid(path), expected);
}

void TestPathText::extractFolder_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");
    // The result keeps the trailing slash of the folder.
    QTest::newRow("file in folder") << "/a/b.txt"
                                    << "/a/";
    // For a file in the root, the result is the root itself.
    QTest::newRow("root keeps delimiter") << "/b.txt"
                                          << "/";
    // A bare name has no folder part, so the result is empty.
    QTest::newRow("no folder part") << "b.txt"
                                    << "";
    // A path that ends in a delimiter is returned whole.
    QTest::newRow("folder path") << "/a/b/"
                                 << "/a/b/";
    QTest::newRow("empty") << ""
                           << "";
    // Unlike PathCharsValid, ExtractFolder does not reject the characters that Windows forbids.
    QTest::newRow("Windows characters are ordinary here") << "/a|b?/c*.txt"
                                                          << "/a|b?/";
    // With the second argument true, an invalid name such as one holding NUL returns an empty
    // string instead of raising.
    QTest::newRow("invalid, empty on error")
        << QStringLiteral("/a") + QChar(0) + QStringLiteral("b/c.txt") << "";
}

void TestPathText::extractFolder() {
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    QCOMPARE(ExtractFolder(fileName, true), expected);
}

void TestPathText::extractFolderRaisesOnInvalidName() {
    try {
        // With false, the same NUL name raises Exception, and its message puts the bad path on a
        // second line after CR LF.
        ExtractFolder(QStringLiteral("/a") + QChar(0) + QStringLiteral("b/c.txt"), false);
        // Reached only if no exception was thrown.
        QFAIL("no exception");
    } catch (const Exception& e) {
        QCOMPARE(e.message(), QStringLiteral("The path is invalid!\r\n/a") + QChar(0) +
                                  QStringLiteral("b/c.txt"));
    }
}

void TestPathText::fileNameWithoutExt_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // Only the last extension is removed, so b.tar.gz gives b.tar.
    QTest::newRow("last dot only") << "/a/b.tar.gz"
                                   << "b.tar";
    // A leading dot counts as the start of an extension, so .profile leaves an empty name.
    QTest::newRow("hidden file") << "/a/.profile"
                                 << "";
    QTest::newRow("no dot") << "/a/README"
                            << "README";
    // Dots in folder names are ignored, because only the final component is examined.
    QTest::newRow("dot in folder only") << "/a.d/README"
                                        << "README";
    QTest::newRow("bare name") << "x.txt"
                               << "x";
}

void TestPathText::fileNameWithoutExt() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(FileNameWithoutExt(path), expected);
}

void TestPathText::pathStartAfterPrefix_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("expected");
    QTest::newRow("unc prefix") << "\\\\?\\UNC\\server\\share" << 9;
    QTest::newRow("long prefix") << "\\\\?\\C:\\data" << 5;
    QTest::newRow("plain") << "C:\\data" << 1;
    QTest::newRow("empty") << "" << 1;
}

void TestPathText::pathStartAfterPrefix() {
    QFETCH(QString, path);
    QFETCH(int, expected);
    QCOMPARE(PathStartAfterPrefix(path), expected);
}

void TestPathText::colonPlacementValid_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");
    // Empty and all-blank paths pass.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("blanks") << "   " << true;
    // A colon straight after a leading drive letter is allowed, and any further colon fails.
    QTest::newRow("drive") << "C:\\a" << true;
    QTest::newRow("colon after drive") << "C:\\a:b" << false;
    QTest::newRow("prefixed drive") << "\\\\?\\C:\\a" << true;
    QTest::newRow("prefixed stray colon") << "\\\\?\\C:\\a:b" << false;
    QTest::newRow("unc server") << "\\\\?\\UNC\\server\\share" << true;
    QTest::newRow("colon without drive") << "a:b" << true;
    // A digit before the colon is not a drive letter, so that colon is rejected.
    QTest::newRow("digit is no drive") << "1:\\a" << false;
}

void TestPathText::colonPlacementValid() {
    QFETCH(QString, path);
    QFETCH(bool, expected);
    QCOMPARE(ColonPlacementValid(path), expected);
}

QTEST_GUILESS_MAIN(TestPathText)
#include "TestPathText.moc"
