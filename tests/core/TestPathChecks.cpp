/*
 * Tests DirectoryExistMsg, ForceDirectoriesMsg and FileExistMsg, checks that return a bool and
 * report the reason for a failure in one error box. A RecordingMessageBoxPresenter in each test
 * collects those boxes, so the tests compare both the result and the exact text, caption and icon.
 * initTestCase builds one temporary directory holding one file, shared by all cases; the data
 * functions can read its paths because Qt Test runs initTestCase before any _data function.
 */
#include "PathChecks.h"
#include "RecordingMessageBoxPresenter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPathChecks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void directoryExistMsg_data();
    void directoryExistMsg();
    void forceDirectoriesMsg();
    void fileExistMsg_data();
    void fileExistMsg();

private:
    // A plain member rather than a pointer: it lasts for the whole run and is removed when the
    // test object is destroyed.
    QTemporaryDir FTemp;
    QString FExistingFile;
};

void TestPathChecks::initTestCase() {
    QApplication::setApplicationDisplayName(QStringLiteral("Pelliwick"));
    QVERIFY(FTemp.isValid());
    FExistingFile = FTemp.filePath(QStringLiteral("present.txt"));
    QFile file(FExistingFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void TestPathChecks::directoryExistMsg_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("message");
    // An existing folder passes without a box, so the message column is not used for this row.
    QTest::newRow("existing") << FTemp.path() << true << "";
    QTest::newRow("empty") << "" << false << "DirectoryExistMsg: No folder specified!";
    QTest::newRow("missing full path")
        << "/no/such/folder" << false << "Folder does not exist:\r\n/no/such/folder";
    // A relative name is rejected with its own message, not the does-not-exist one.
    QTest::newRow("relative") << "Data" << false
                              << "A relative path was provided instead of a full path!\r\nData";
}

void TestPathChecks::directoryExistMsg() {
    QFETCH(QString, path);
    QFETCH(bool, expected);
    QFETCH(QString, message);
    RecordingMessageBoxPresenter boxes;
    QCOMPARE(DirectoryExistMsg(path), expected);
    if (expected) {
        QVERIFY(boxes.boxes().isEmpty());
        return;
    }
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].text, message);
    QCOMPARE(boxes.boxes()[0].caption, QStringLiteral("Pelliwick - Error"));
    // The icon is checked as well as the caption, so a failure needs both the error caption suffix
    // and the error icon.
    QCOMPARE(boxes.boxes()[0].icon(), MessageBoxPresenter::mbIconError);
}

void TestPathChecks::forceDirectoriesMsg() {
    RecordingMessageBoxPresenter boxes;
    // A missing two-level chain is created, and an existing folder also counts as success; neither
    // one shows a box.
    QVERIFY(ForceDirectoriesMsg(FTemp.filePath(QStringLiteral("made/here"))));
    QVERIFY(ForceDirectoriesMsg(FTemp.path()));
    QVERIFY(boxes.boxes().isEmpty());

    // A path below a regular file cannot be created, which is how this test reaches the failure
    // branch.
    const QString bad = FExistingFile + QStringLiteral("/below");
    QVERIFY(!ForceDirectoriesMsg(bad));
    QCOMPARE(boxes.boxes().size(), 1);
    // Only the start of the message is fixed here; the rest of the text is not checked.
    QVERIFY(boxes.boxes()[0].text.startsWith(QStringLiteral("Cannot create folder: ") + bad +
                                             QStringLiteral("\r\nProbably you are trying")));
}

void TestPathChecks::fileExistMsg_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("message");
    QTest::newRow("existing") << FExistingFile << true << "";
    QTest::newRow("empty") << "" << false << "No file specified!";
    QTest::newRow("missing") << "/no/such.txt" << false << "File does not exist!\r\n/no/such.txt";
    // A folder does not count as a file and gets the same message as a missing file.
    QTest::newRow("folder is no file")
        << FTemp.path() << false << QStringLiteral("File does not exist!\r\n") + FTemp.path();
}

void TestPathChecks::fileExistMsg() {
    QFETCH(QString, fileName);
    QFETCH(bool, expected);
    QFETCH(QString, message);
    RecordingMessageBoxPresenter boxes;
    QCOMPARE(FileExistMsg(fileName), expected);
    // Success must show no box, and failure exactly one.
    QCOMPARE(boxes.boxes().size(), expected ? 0 : 1);
    if (!expected)
        QCOMPARE(boxes.boxes()[0].text, message);
}

QTEST_MAIN(TestPathChecks)
#include "TestPathChecks.moc"
