/*
 * Checks StringToFile, StringFromFile, StringFromFileTSL and SplitIntoLines on real files in a
 * temporary folder. init makes that folder anew before every test function and data row.
 * writeBytes and readBytes work on raw bytes, so encodings and the leading mark are compared byte
 * for byte without the functions under test. Writes are checked for the mark choice, overwrite
 * against append, folder creation, kept permissions and links. Failures are checked for the
 * exception type, its message, and leaving the folder untouched.
 */
#include "EAssertionFailed.h"
#include "EFOpenError.h"
#include "Exception.h"
#include "TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestTextFiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void stringToFile_data();
    void stringToFile();
    void stringToFileCreatesFolderChain();
    void overwriteKeepsPermissions();
    void overwriteThroughLinkWritesItsTarget();
    void stringToFileFailure_data();
    void stringToFileFailure();
    void stringToFileNeedsAFolder();
    void stringFromFile_data();
    void stringFromFile();
    void stringFromFileFailure_data();
    void stringFromFileFailure();
    void splitIntoLines_data();
    void splitIntoLines();
    void stringFromFileTSL();

private:
    // Replaced by init for every row, so rows that make "folder" or expect an exact listing start
    // from an empty folder.
    std::unique_ptr<QTemporaryDir> FTemp;
    QString path(const QString& relative) const { return FTemp->filePath(relative); }
    static void writeBytes(const QString& fileName, const QByteArray& bytes);
    static QByteArray readBytes(const QString& fileName);
};

using namespace Qt::StringLiterals;

namespace {

// The three bytes StringToFile puts before UTF-8 text and StringFromFile skips, as the rows below
// expect.
const QByteArray Mark = QByteArrayLiteral("\xEF\xBB\xBF");

} // namespace

void TestTextFiles::writeBytes(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray TestTextFiles::readBytes(const QString& fileName) {
    QFile file(fileName);
    // A marker equal to no expected content, so an unreadable file cannot pass for an empty one
    // such as the "append nothing creates an empty file" row expects.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

void TestTextFiles::init() {
    FTemp = std::make_unique<QTemporaryDir>();
    QVERIFY(FTemp->isValid());
}

void TestTextFiles::stringToFile_data() {
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("writeBom");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray none;
    // With wbAuto the mark is written only when the text holds a character outside ASCII. é and
    // the surrogate pair both trigger it, the pair as four UTF-8 bytes.
    QTest::newRow("auto, ascii: no mark") << false << none << "abc\r\n"
                                          << true << int(wbAuto) << QByteArray("abc\r\n");
    QTest::newRow("auto, e acute: mark")
        << false << none << "café" << true << int(wbAuto) << Mark + "caf\xC3\xA9";
    QTest::newRow("auto, surrogate pair: mark")
        << false << none << "😀" << true << int(wbAuto) << Mark + "\xF0\x9F\x98\x80";
    QTest::newRow("never") << false << none << "café" << true << int(wbNever)
                           << QByteArray("caf\xC3\xA9");
    QTest::newRow("always, ascii")
        << false << none << "abc" << true << int(wbAlways) << Mark + "abc";
    QTest::newRow("always, empty text") << false << none << "" << true << int(wbAlways) << Mark;
    QTest::newRow("overwrite replaces a longer file")
        << true << QByteArray("old and longer") << "new" << true << int(wbAuto)
        << QByteArray("new");
    // Appending never writes a mark, even with wbAlways and even when the file does not exist yet.
    QTest::newRow("append at the end, no mark")
        << true << QByteArray("one\r\n") << "two é" << false << int(wbAlways)
        << QByteArray("one\r\ntwo \xC3\xA9");
    QTest::newRow("append to a missing file, no mark")
        << false << none << "é" << false << int(wbAlways) << QByteArray("\xC3\xA9");
    // An empty append still creates a missing file, as the isFile check in stringToFile requires.
    QTest::newRow("append nothing leaves the file")
        << true << QByteArray("keep") << "" << false << int(wbAuto) << QByteArray("keep");
    QTest::newRow("append nothing creates an empty file")
        << false << none << "" << false << int(wbAuto) << QByteArray("");
}

void TestTextFiles::stringToFile() {
    QFETCH(bool, existing);
    QFETCH(QByteArray, before);
    QFETCH(QString, content);
    QFETCH(bool, overwrite);
    QFETCH(int, writeBom);
    QFETCH(QByteArray, expected);
    const QString fileName = path(QStringLiteral("out.txt"));
    if (existing)
        writeBytes(fileName, before);
    // The mode travels through the data table as an int and is cast back to TWriteBom here.
    StringToFile(fileName, content, overwrite, static_cast<TWriteBom>(writeBom));
    QVERIFY(QFileInfo(fileName).isFile());
    QCOMPARE(readBytes(fileName), expected);
}

void TestTextFiles::stringToFileCreatesFolderChain() {
    const QString fileName = path(QStringLiteral("a/b/c/log.txt"));
    // The missing folders a, b and c on the way to the file are created.
    StringToFile(fileName, QStringLiteral("x"), true, wbNever);
    QCOMPARE(readBytes(fileName), QByteArray("x"));
}

void TestTextFiles::overwriteKeepsPermissions() {
    const QString fileName = path(QStringLiteral("private.txt"));
    writeBytes(fileName, "old");
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ReadUser | QFileDevice::WriteUser |
                             QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(fileName, permissions));
    StringToFile(fileName, QStringLiteral("new"), true, wbNever);
    QCOMPARE(readBytes(fileName), QByteArray("new"));
    // Overwriting keeps the file's own permissions rather than giving it those of a new file.
    QCOMPARE(QFile::permissions(fileName), permissions);
}

void TestTextFiles::overwriteThroughLinkWritesItsTarget() {
    const QString target = path(QStringLiteral("target.txt"));
    const QString link = path(QStringLiteral("link.txt"));
    writeBytes(target, "old");
    QVERIFY(QFile::link(target, link));
    StringToFile(link, QStringLiteral("new"), true, wbNever);
    // The link itself survives the overwrite, and its target gets the new text.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readBytes(target), QByteArray("new"));
}

void TestTextFiles::stringToFileFailure_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("overwrite a folder") << "folder" << true;
    QTest::newRow("append to a folder") << "folder" << false;
    // A folder part running through a file cannot be created, so the write fails just as writing
    // onto a folder does.
    QTest::newRow("folder part is a file") << "file.txt/sub/out.txt" << true;
    QTest::newRow("append below a file") << "file.txt/out.txt" << false;
}

void TestTextFiles::stringToFileFailure() {
    QFETCH(QString, relative);
    QFETCH(bool, overwrite);
    QVERIFY(QDir(FTemp->path()).mkdir(QStringLiteral("folder")));
    writeBytes(path(QStringLiteral("file.txt")), "keep");
    const QString fileName = path(relative);
    QString message;
    try {
        StringToFile(fileName, QStringLiteral("text"), overwrite, wbAlways);
    } catch (const Exception& e) {
        message = e.message();
    }
    const QString prefix = QStringLiteral("Error writing to file %1: ").arg(fileName);
    QVERIFY2(message.startsWith(prefix), qPrintable(message));
    // The message is the fixed prefix with the file name followed by a reason, so only its start
    // is compared.
    QVERIFY2(message.size() > prefix.size(), "the reason is missing");
    QVERIFY(QFileInfo(path(QStringLiteral("folder"))).isDir());
    QCOMPARE(readBytes(path(QStringLiteral("file.txt"))), QByteArray("keep"));
    // Hidden entries are listed too, so anything the failed write left behind makes the listing
    // differ.
    QCOMPARE(QDir(FTemp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{QStringLiteral("file.txt"), QStringLiteral("folder")}));
}

void TestTextFiles::stringToFileNeedsAFolder() {
    // Run where a wrongly written file would land in the temporary folder.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(FTemp->path()));
    QString message;
    try {
        StringToFile(QStringLiteral("bare.txt"), QStringLiteral("x"), true, wbNever);
    } catch (const EAssertionFailed& e) {
        message = e.message();
    }
    // Restored before the checks, since a failing QCOMPARE returns from the function at once.
    QDir::setCurrent(previous);
    // A bare file name has no folder part to create, and StringToFile stops with this
    // EAssertionFailed message instead of writing.
    QCOMPARE(message, QStringLiteral("ForceDirectories - Parameter is empty!"));
    QVERIFY(!QFile::exists(path(QStringLiteral("bare.txt"))));
}

void TestTextFiles::stringFromFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("hasEncoding");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("expected");
    // Goes with hasEncoding false; the encoding column is then unused and StringFromFile gets an
    // empty optional.
    const int noEncoding = -1;
    const QByteArray eightBit("caf\xE9");
    QTest::newRow("utf-8 mark skipped") << Mark + "caf\xC3\xA9" << false << noEncoding << "café";
    QTest::newRow("utf-16 le mark skipped") << QByteArrayLiteral("\xFF\xFE"
                                                                 "a\0\xE9\0")
                                            << false << noEncoding << "aé";
    QTest::newRow("utf-16 be mark skipped")
        << QByteArrayLiteral("\xFE\xFF\0a\0\xE9") << false << noEncoding << "aé";
    // Only the first mark is removed; a second one stays in the text as the character U+FEFF.
    QTest::newRow("only one mark skipped")
        << Mark + Mark + "a" << false << noEncoding << QString(QChar(0xFEFF)) + u'a';
    QTest::newRow("only a mark") << Mark << false << noEncoding << "";
    QTest::newRow("empty file") << QByteArray() << false << noEncoding << "";
    QTest::newRow("nul kept") << QByteArrayLiteral("a\0b") << false << noEncoding
                              << QString(u'a') + QChar(0) + u'b';
    // With no mark and no given encoding, the bytes are decoded with the system's local 8-bit
    // encoding, so the expectation is computed the same way.
    QTest::newRow("no mark: system 8-bit encoding")
        << eightBit << false << noEncoding << QString::fromLocal8Bit(eightBit);
    QTest::newRow("given utf-8 skips its mark")
        << Mark + "caf\xC3\xA9" << true << int(QStringConverter::Utf8) << "café";
    QTest::newRow("given utf-16 be skips its mark")
        << QByteArrayLiteral("\xFE\xFF\0a") << true << int(QStringConverter::Utf16BE) << "a";
    QTest::newRow("given latin-1 decodes a file without mark")
        << eightBit << true << int(QStringConverter::Latin1) << "café";
    // A given encoding skips only its own mark. Latin-1 has none, so the UTF-8 mark's three bytes
    // become three Latin-1 characters.
    QTest::newRow("given latin-1 keeps another encoding's mark")
        << Mark + "a" << true << int(QStringConverter::Latin1) << "ï»¿a";
}

void TestTextFiles::stringFromFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hasEncoding);
    QFETCH(int, encoding);
    QFETCH(QString, expected);
    const QString fileName = path(QStringLiteral("in.txt"));
    writeBytes(fileName, bytes);
    std::optional<QStringConverter::Encoding> given;
    if (hasEncoding)
        given = static_cast<QStringConverter::Encoding>(encoding);
    QCOMPARE(StringFromFile(fileName, given), expected);
}

void TestTextFiles::stringFromFileFailure_data() {
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing") << "missing.txt";
    QTest::newRow("folder") << "folder";
}

void TestTextFiles::stringFromFileFailure() {
    QFETCH(QString, relative);
    QVERIFY(QDir(FTemp->path()).mkdir(QStringLiteral("folder")));
    const QString fileName = path(relative);
    QString message;
    try {
        StringFromFile(fileName);
    } catch (const EFOpenError& e) {
        message = e.message();
    }
    // A missing file and a folder both raise EFOpenError naming the file, and StringFromFileTSL
    // raises the same.
    QVERIFY2(message.contains(fileName), qPrintable(message));
    QVERIFY_THROWS_EXCEPTION(EFOpenError, StringFromFileTSL(fileName));
}

void TestTextFiles::splitIntoLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("CR LF lines") << "a\r\nb\r\n" << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("no final break") << "a\r\nb" << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("lone LF") << "a\nb\n" << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("lone CR") << "a\rb\r" << QStringList{u"a"_s, u"b"_s};
    // CR LF, a lone LF and a lone CR each count as one break, but LF followed by CR is two,
    // leaving an empty line between.
    QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{u"a"_s, u""_s, u"b"_s};
    QTest::newRow("blank line kept") << "a\r\n\r\nb" << QStringList{u"a"_s, u""_s, u"b"_s};
    // A break at the very end starts no further line, while a blank line before it is kept; empty
    // text gives no lines at all.
    QTest::newRow("final blank line") << "a\r\n\r\n" << QStringList{u"a"_s, u""_s};
    QTest::newRow("single CR LF") << "\r\n" << QStringList{u""_s};
    QTest::newRow("two LF") << "\n\n" << QStringList{u""_s, u""_s};
    QTest::newRow("nul is ordinary") << QString(u'a') + QChar(0) + u"b\nc"_s
                                     << QStringList{QString(u'a') + QChar(0) + u'b', u"c"_s};
    QTest::newRow("one line") << "a" << QStringList{u"a"_s};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestTextFiles::splitIntoLines() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(SplitIntoLines(text), expected);
}

void TestTextFiles::stringFromFileTSL() {
    const QString fileName = path(QStringLiteral("lines.txt"));
    writeBytes(fileName, Mark + "a\r\nb\r\n");
    // The mark is skipped and the text split at its CR LF breaks, the final break adding no empty
    // line.
    QCOMPARE(StringFromFileTSL(fileName), (QStringList{u"a"_s, u"b"_s}));
}

QTEST_GUILESS_MAIN(TestTextFiles)
#include "TestTextFiles.moc"
