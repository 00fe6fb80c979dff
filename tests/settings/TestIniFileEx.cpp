/*
 * Tests TIniFileEx, an INI file bound to one section, with typed Read and Write overloads plus
 * helpers for fonts and dates. Each test gets a new CLocaleTempFolder and a settings.ini path
 * inside it. WriteRaw and ReadRaw bypass the class, so tests can plant exact bytes and compare
 * exact output. Several tests set the default QLocale because the date helpers' text follows it.
 * Failures show up as exceptions: Exception from the constructor when the folder chain cannot be
 * made, and EIniFileException when a later write fails.
 */
#include "CLocaleTempFolder.h"
#include "EIniFileException.h"
#include "Exception.h"
#include "TIniFileEx.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool WriteRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Also fails when fewer bytes were written than were given, not only when opening fails.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadRaw(const QString& path) {
    QFile file(path);
    // A missing file reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A character literal must not quietly become a bool.
template <typename F>
concept WritesCharPointer = requires(F& ini) {
    // Satisfied only if Write accepts a narrow string literal; the static_assert below requires
    // that such a call does not compile.
    ini.Write(QString(), "text");
};
template <typename F>
concept ReadsCharPointer = requires(const F& ini) {
    // The same check for Read with a UTF-16 literal as the default.
    ini.Read(QString(), u"text");
};
static_assert(!WritesCharPointer<TIniFileEx>);
static_assert(!ReadsCharPointer<TIniFileEx>);

} // namespace

// Lets FontStruct be a column type in fontReads_data.
Q_DECLARE_METATYPE(FontStruct)

class TestIniFileEx : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createMakesTheFolderChainButNoFile();
    void createRaisesWhenTheFolderCannotBeMade_data();
    void createRaisesWhenTheFolderCannotBeMade();
    void typedAccessUsesTheBoundSection();
    void fontWritesItsKeysInOrder();
    void fontReads_data();
    void fontReads();
    void dateTextKeepsTheDateOnly();
    void dateExStoresDaysSince1899_data();
    void dateExStoresDaysSince1899();
    void dateExReadsBadTextAsDefault_data();
    void dateExReadsBadTextAsDefault();
    void garbageFileGivesDefaults();
    void failedWriteRaises();

private:
    std::unique_ptr<CLocaleTempFolder> temp;
    QString file;
};

void TestIniFileEx::init() {
    temp = std::make_unique<CLocaleTempFolder>();
    QVERIFY(temp->isValid());
    file = temp->filePath(u"settings.ini"_s);
}

void TestIniFileEx::cleanup() {
    temp.reset();
}

void TestIniFileEx::createMakesTheFolderChainButNoFile() {
    const QString deep = temp->filePath(u"a/b/c/settings.ini"_s);
    TIniFileEx ini(u"S"_s, deep);
    QVERIFY(QFileInfo(temp->filePath(u"a/b/c"_s)).isDir());
    // The constructor makes a/b/c but leaves creating the file to the first write.
    QVERIFY(!QFile::exists(deep));
    QCOMPARE(ini.FileName(), deep);
    ini.Write(u"K"_s, 1);
    // The first write creates the file with its section header and the key.
    QCOMPARE(ReadRaw(deep), "[S]\nK=1\n");
}

void TestIniFileEx::createRaisesWhenTheFolderCannotBeMade_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QString() << u"Unable to create directory for \"\""_s;
    QTest::newRow("no folder part")
        << u"settings.ini"_s << u"Unable to create directory for \"settings.ini\""_s;
    const QString withNul = u"/tmp/a"_s + QChar(0) + u"b/settings.ini"_s;
    // The message carries the whole name, NUL included.
    QTest::newRow("NUL") << withNul << u"Unable to create directory for \""_s + withNul + u'"';
    // In this row the message names the folder part rather than the whole name; plain.txt is the
    // regular file written at the start of every row.
    QTest::newRow("under a regular file")
        << u"plain.txt/sub/settings.ini"_s << u"Unable to create directory \"plain.txt/sub/\""_s;
}

void TestIniFileEx::createRaisesWhenTheFolderCannotBeMade() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    QVERIFY(WriteRaw(temp->filePath(u"plain.txt"_s), "x"));
    // Relative names resolve against the temporary folder.
    const QString previous = QDir::currentPath();
    // The current folder is restored in both branches before QFAIL or QCOMPARE, because either one
    // returns from the test and would otherwise leave the process inside the temporary folder.
    QVERIFY(QDir::setCurrent(temp->path()));
    try {
        TIniFileEx ini(u"S"_s, name);
        QDir::setCurrent(previous);
        QFAIL("no exception");
    } catch (const Exception& e) {
        QDir::setCurrent(previous);
        QCOMPARE(e.message(), message);
    }
    // The failed constructor leaves untouched the file it could not descend into.
    QCOMPARE(ReadRaw(temp->filePath(u"plain.txt"_s)), "x");
}

void TestIniFileEx::typedAccessUsesTheBoundSection() {
    // The other section must keep its value and stay first in the file.
    QVERIFY(WriteRaw(file, "[Other]\nText=elsewhere\n"));
    TIniFileEx ini(u"Mine"_s, file);
    ini.Write(u"Text"_s, u"hello"_s);
    ini.Write(u"Int"_s, -5);
    ini.Write(u"Bool"_s, true);
    ini.Write(u"Float"_s, 2.5);
    // The new section is appended after a blank line, the bool is written as 1 and the double as
    // 2.5.
    QCOMPARE(ReadRaw(file),
             "[Other]\nText=elsewhere\n\n[Mine]\nText=hello\nInt=-5\nBool=1\nFloat=2.5\n");
    // Key lookup ignores case.
    QCOMPARE(ini.Read(u"text"_s, QString()), u"hello"_s);
    QCOMPARE(ini.Read(u"Int"_s, 0), -5);
    QCOMPARE(ini.Read(u"Bool"_s, false), true);
    QCOMPARE(ini.Read(u"Float"_s, 0.0), 2.5);
    QVERIFY(ini.ValueExists(u"INT"_s));
    QVERIFY(!ini.ValueExists(u"Missing"_s));
    // The two-argument forms reach sections other than the bound one.
    QVERIFY(ini.ValueExists(u"Other"_s, u"Text"_s));
    QCOMPARE(ini.ReadString(u"Other"_s, u"Text"_s, QString()), u"elsewhere"_s);
}

void TestIniFileEx::fontWritesItsKeysInOrder() {
    QVERIFY(WriteRaw(file, "[S]\nBefore=1\n"));
    TIniFileEx ini(u"S"_s, file);
    // The fields go in the order Name, Size, Style, Color, as the rows of fontReads_data show.
    const FontStruct font{u"DejaVu Sans"_s, 10, fsUnderline, -16777201};
    ini.Write(u"Font"_s, font);
    // An empty Font key marks the font, followed by name, color, size and style in that order;
    // fsUnderline is stored as 2.
    QCOMPARE(ReadRaw(file), "[S]\nBefore=1\nFont=\nFontName=DejaVu Sans\nFontColor=-16777201\n"
                            "FontSize=10\nFontStyle=2\n");
    QVERIFY(ini.ValueExists(u"Font"_s));
    QCOMPARE(ini.Read(u"Font"_s), font);
}

void TestIniFileEx::fontReads_data() {
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<FontStruct>("expected");
    // Without a FontName key, the whole default set Arial, 77, fsBold, 255 comes back.
    QTest::newRow("nothing stored") << QByteArray("") << FontStruct{u"Arial"_s, 77, fsBold, 255};
    // FontName alone decides: without it, the other keys present are ignored.
    QTest::newRow("no Name key, others ignored")
        << QByteArray("Font=\nFontColor=5\nFontSize=12\nFontStyle=3\n")
        << FontStruct{u"Arial"_s, 77, fsBold, 255};
    // Once FontName is found, missing keys take 8, fsBold and 0 instead.
    QTest::newRow("Name only") << QByteArray("FontName=Courier\n")
                               << FontStruct{u"Courier"_s, 8, fsBold, 0};
    QTest::newRow("empty Name counts")
        << QByteArray("FontName=\n") << FontStruct{QString(), 8, fsBold, 0};
    // FontColor accepts a $ hex prefix, so $FF gives 255, and style 1 is fsItalic.
    QTest::newRow("all keys") << QByteArray(
                                     "FontName=Mono\nFontColor=$FF\nFontSize=11\nFontStyle=1\n")
                              << FontStruct{u"Mono"_s, 11, fsItalic, 255};
    // 259 is 0x103, and its low byte 3 selects fsStrikeOut.
    QTest::newRow("style from the low byte")
        << QByteArray("FontName=Mono\nFontStyle=259\n") << FontStruct{u"Mono"_s, 8, fsStrikeOut, 0};
    // Key names match in any case, and text that is not a number falls back to 8 and 0.
    QTest::newRow("unparsable numbers")
        << QByteArray("fontname=Mono\nFONTSIZE=big\nFontColor=red\n")
        << FontStruct{u"Mono"_s, 8, fsBold, 0};
}

void TestIniFileEx::fontReads() {
    QFETCH(QByteArray, keys);
    QFETCH(FontStruct, expected);
    // The [T] section after the keys checks that reading stays inside the bound section.
    QVERIFY(WriteRaw(file, "[S]\n" + keys + "[T]\nFontName=Other\n"));
    const FontStruct font = TIniFileEx(u"S"_s, file).Read(u"Font"_s);
    QCOMPARE(font.Name, expected.Name);
    QCOMPARE(font.Size, expected.Size);
    QCOMPARE(font.Style, expected.Style);
    QCOMPARE(font.Color, expected.Color);
}

void TestIniFileEx::dateTextKeepsTheDateOnly() {
    QLocale::setDefault(QLocale(u"de_DE"_s));
    TIniFileEx ini(u"S"_s, file);
    // The time of day is dropped, and the date is written in the German default locale.
    ini.WriteDate_(u"D"_s, QDateTime(QDate(2024, 2, 29), QTime(18, 30)));
    QCOMPARE(ReadRaw(file), "[S]\nD=29.02.2024\n");
    QCOMPARE(ini.ReadDate_(u"D"_s, QDateTime()), QDate(2024, 2, 29).startOfDay());
    const QDateTime def = QDate(1999, 1, 1).startOfDay();
    QCOMPARE(ini.ReadDate_(u"Missing"_s, def), def);
}

void TestIniFileEx::dateExStoresDaysSince1899_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QByteArray>("stored");
    // Day zero is 30 December 1899.
    QTest::newRow("epoch") << u"C"_s << QDateTime(QDate(1899, 12, 30), QTime(0, 0))
                           << QByteArray("0");
    // 18:00 is 0.75 of a day after day 45351.
    QTest::newRow("evening") << u"C"_s << QDateTime(QDate(2024, 2, 29), QTime(18, 0))
                             << QByteArray("45351.75");
    // The decimal separator follows the default locale.
    QTest::newRow("German separator")
        << u"de_DE"_s << QDateTime(QDate(2024, 2, 29), QTime(18, 0)) << QByteArray("45351,75");
    // Before the epoch, the whole part counts days back while the fraction still counts forward
    // from midnight, so day -1 plus 6 hours is written as -1.25, not -0.75.
    QTest::newRow("before the epoch")
        << u"C"_s << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << QByteArray("-1.25");
    // 12:34:56.789 is 45296.789 seconds, which is 0.5242683912 of a day to ten places, and the
    // read must restore the milliseconds exactly.
    QTest::newRow("milliseconds") << u"C"_s << QDateTime(QDate(2023, 7, 1), QTime(12, 34, 56, 789))
                                  << QByteArray("45108.5242683912");
    // 2958465 is the value written for 31 December 9999.
    QTest::newRow("last day") << u"C"_s << QDateTime(QDate(9999, 12, 31), QTime(12, 0))
                              << QByteArray("2958465.5");
}

void TestIniFileEx::dateExStoresDaysSince1899() {
    QFETCH(QString, locale);
    QFETCH(QDateTime, value);
    QFETCH(QByteArray, stored);
    QLocale::setDefault(locale == u"C"_s ? QLocale::c() : QLocale(locale));
    TIniFileEx ini(u"S"_s, file);
    ini.WriteDateEx(u"D"_s, value);
    QCOMPARE(ReadRaw(file), "[S]\nD=" + stored + "\n");
    QCOMPARE(ini.ReadDateEx(u"D"_s, QDateTime()), value);
}

void TestIniFileEx::dateExReadsBadTextAsDefault_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("words") << QByteArray("yesterday");
    QTest::newRow("locale date") << QByteArray("29.02.2024");
    QTest::newRow("not a number") << QByteArray("NAN");
    QTest::newRow("infinite") << QByteArray("INF");
    // One day past 2958465, the value stored for 31 December 9999.
    QTest::newRow("after the year 9999") << QByteArray("2958466");
    QTest::newRow("before the year 1") << QByteArray("-693594");
    QTest::newRow("huge") << QByteArray("1E300");
}

void TestIniFileEx::dateExReadsBadTextAsDefault() {
    QFETCH(QByteArray, stored);
    QVERIFY(WriteRaw(file, "[S]\nD=" + stored + "\n"));
    // A default with a time part, so a read that dropped the time would not match it.
    const QDateTime def(QDate(2001, 9, 9), QTime(1, 46, 40));
    QCOMPARE(TIniFileEx(u"S"_s, file).ReadDateEx(u"D"_s, def), def);
}

void TestIniFileEx::garbageFileGivesDefaults() {
    QByteArray garbage;
    // Because 151 is odd, each byte value appears 16 times in the 4096 bytes, including NUL and
    // newline.
    for (int i = 0; i < 4096; ++i)
        garbage.append(static_cast<char>((i * 151 + 7) & 0xFF));
    QVERIFY(WriteRaw(file, garbage));
    const TIniFileEx ini(u"S"_s, file);
    QCOMPARE(ini.Read(u"K"_s, u"d"_s), u"d"_s);
    QCOMPARE(ini.Read(u"K"_s, 3), 3);
    QCOMPARE(ini.Read(u"K"_s, true), true);
    QCOMPARE(ini.Read(u"K"_s, 1.25), 1.25);
    // A file with no readable keys gives the same font default as a missing FontName key.
    QCOMPARE(ini.Read(u"Font"_s), (FontStruct{u"Arial"_s, 77, fsBold, 255}));
    const QDateTime def = QDate(2010, 10, 10).startOfDay();
    QCOMPARE(ini.ReadDate_(u"K"_s, def), def);
    QCOMPARE(ini.ReadDateEx(u"K"_s, def), def);
}

void TestIniFileEx::failedWriteRaises() {
    // The folder exists when the object is made, and is replaced by a file before the write.
    const QString folder = temp->filePath(u"gone"_s);
    const QString path = folder + u"/settings.ini"_s;
    // The constructor creates the gone folder here.
    TIniFileEx ini(u"S"_s, path);
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(WriteRaw(folder, "x"));
    try {
        // A font write of several keys raises EIniFileException naming the full file path.
        ini.Write(u"Font"_s, FontStruct{u"Mono"_s, 9, fsBold, 0});
        QFAIL("no exception");
    } catch (const EIniFileException& e) {
        QCOMPARE(e.message(), u"Unable to write to "_s + path);
    }
}

QTEST_GUILESS_MAIN(TestIniFileEx)
#include "TestIniFileEx.moc"
