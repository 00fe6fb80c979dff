/*
 * Tests TIniFile and TIniFileBatch against a real settings file: each test writes exact bytes into
 * a fresh temporary folder, drives the reader or writer, then compares returned values and the raw
 * file bytes. Data-driven tests pair a `_data` method that adds rows with a test method that
 * fetches one row at a time, and the float and date tests first set the process-wide default
 * QLocale. The helpers in the anonymous namespace write and read raw bytes and move file times, so
 * tests can build files the class did not write itself. FileEventCounter and stat results let the
 * tests check how often the file is opened or replaced.
 */
#include "CLocaleTempFolder.h"
#include "EAssertionFailed.h"
#include "EIniFileException.h"
#include "FileEventCounter.h"
#include "FileSizeCap.h"
#include "TIniFile.h"
#include "TIniFileBatch.h"
#include "UnprivilegedRerun.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Truncates any existing file and reports false on a failed open or a short write, so QVERIFY
// around it stops a test whose setup bytes never reached the disk.
bool WriteRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable or missing file yields an empty array, so comparing against expected non-empty
// content also catches a file that was never created.
QByteArray ReadRaw(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The result of stat is not checked; on failure the zero-initialized struct comes back, which is
// why it is value-initialized.
struct stat StatOf(const QString& path) {
    struct stat status {};
    stat(QFile::encodeName(path).constData(), &status);
    return status;
}

// Settings files are mostly written in an earlier session; so is a file whose time is set back.
bool SetTimeBack(const QString& path, int seconds) {
    // Access and modification time get the same value, the current wall-clock time minus the given
    // seconds, e.g. 3600 puts both one hour back, with nanoseconds kept from the clock.
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Copies both access and modification time, nanoseconds included, from another file's stat so two
// files can match in size and time.
bool SetTimeOf(const QString& path, const struct stat& like) {
    const timespec times[2] = {like.st_atim, like.st_mtim};
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

QLocale LocaleNamed(const QString& name) {
    // The name "C" is mapped to QLocale::c() explicitly; every other name goes through the QLocale
    // constructor.
    return name == u"C"_s ? QLocale::c() : QLocale(name);
}

} // namespace

// Qt runs init before and cleanup after every test function and every data row, so each run gets
// its own empty folder and file path.
class TestTIniFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsIntegers_data();
    void readsIntegers();
    void writesIntegers_data();
    void writesIntegers();
    void readsBooleans_data();
    void readsBooleans();
    void writesBooleans();
    void readsFloats_data();
    void readsFloats();
    void writesFloats_data();
    void writesFloats();
    void readsDates_data();
    void readsDates();
    void writesDates_data();
    void writesDates();
    void storesStringsAsWritten_data();
    void storesStringsAsWritten();
    void cutsReadsTo2047Characters_data();
    void cutsReadsTo2047Characters();
    void matchesNamesWithoutRegardToCase();
    void writeKeepsTheRestOfTheFile_data();
    void writeKeepsTheRestOfTheFile();
    void readsWideEncodingsWithByteOrderMark();
    void listsSectionsAndKeys();
    void erasesSectionsAndKeys();
    void missingFileGivesDefaultsAndIsNotCreated();
    void garbageGivesDefaults_data();
    void garbageGivesDefaults();
    void failedWriteRaises_data();
    void failedWriteRaises();
    void readOnlyFileRaises();
    void fullDiskKeepsTheOldFile();
    void replacementKeepsPermissionsAndLinks();
    void refusesKeyNamesThatCannotBeReadBack_data();
    void refusesKeyNamesThatCannotBeReadBack();
    void unchangedWritesLeaveTheFileUntouched();
    void readsParseTheFileOnce();
    void seesChangesOfOtherWriters_data();
    void seesChangesOfOtherWriters();
    void batchSavesOnce();
    void batchIsMadeAgainOnANewerFile();
    void failedBatchSaveRaises();
    void batchLeftByAnExceptionStillSaves();

private:
    // Hidden files are included so that a leftover temporary file from a save would show up next
    // to settings.ini.
    QStringList FilesInFolder() const;

    // Owns the temporary folder for the current test; resetting it in cleanup removes it before
    // the next init makes a new one.
    std::unique_ptr<CLocaleTempFolder> temp;
    // Path of settings.ini inside the folder; init does not create the file, so tests start with
    // it missing.
    QString file;
};

void TestTIniFile::init() {
    temp = std::make_unique<CLocaleTempFolder>();
    QVERIFY(temp->isValid());
    file = temp->filePath(u"settings.ini"_s);
}

void TestTIniFile::cleanup() {
    temp.reset();
}

void TestTIniFile::readsIntegers_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");
    // Must equal the default passed in readsIntegers; rows expecting it are texts the reader
    // rejects.
    const int def = -99;
    QTest::newRow("decimal") << QByteArray("42") << 42;
    QTest::newRow("negative") << QByteArray("-17") << -17;
    QTest::newRow("plus sign") << QByteArray("+5") << 5;
    QTest::newRow("blanks around") << QByteArray("  7\t") << 7;
    QTest::newRow("quoted") << QByteArray("\"12\"") << 12;
    // Hex after $ or 0x: 1F is 16 + 15 = 31.
    QTest::newRow("dollar hex") << QByteArray("$1F") << 31;
    QTest::newRow("0x hex") << QByteArray("0x1F") << 31;
    QTest::newRow("0X mixed case") << QByteArray("0X1f") << 31;
    QTest::newRow("0x alone") << QByteArray("0x") << def;
    QTest::newRow("dollar alone") << QByteArray("$") << def;
    QTest::newRow("trailing letters") << QByteArray("12abc") << def;
    QTest::newRow("empty") << QByteArray("") << def;
    QTest::newRow("fraction") << QByteArray("1.5") << def;
    QTest::newRow("max") << QByteArray("2147483647") << std::numeric_limits<int>::max();
    QTest::newRow("min") << QByteArray("-2147483648") << std::numeric_limits<int>::min();
    QTest::newRow("above max") << QByteArray("2147483648") << def;
    QTest::newRow("below min") << QByteArray("-2147483649") << def;
    // Hex up to 32 bits is taken as the bit pattern of an int: 4294967295 − 4294967296 = −1, and
    // 0xFF00000F is 4278190095 − 4294967296 = −16777201, while decimal text past the int range
    // falls back to the default.
    QTest::newRow("hex all ones") << QByteArray("$FFFFFFFF") << -1;
    QTest::newRow("hex sign bit") << QByteArray("0x80000000") << std::numeric_limits<int>::min();
    QTest::newRow("hex system colour") << QByteArray("$FF00000F") << -16777201;
    QTest::newRow("hex above 32 bits") << QByteArray("$100000000") << def;
    // Leading zeros do not count towards the 32-bit limit, so 11 hex digits here still give 1.
    QTest::newRow("hex leading zeros") << QByteArray("$00000000001") << 1;
    QTest::newRow("signed hex") << QByteArray("-$1F") << def;
    QTest::newRow("bad hex digit") << QByteArray("$1G") << def;
    QTest::newRow("arabic digits") << QByteArray("\xD9\xA3") << def;
}

void TestTIniFile::readsIntegers() {
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);
    // The value is written raw, so the reader sees blanks, quotes and prefixes exactly as in the
    // row.
    QVERIFY(WriteRaw(file, "[S]\nK=" + stored + "\n"));
    QCOMPARE(TIniFile(file).ReadInteger(u"S"_s, u"K"_s, -99), expected);
}

void TestTIniFile::writesIntegers_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("zero") << 0 << QByteArray("0");
    QTest::newRow("positive") << 123 << QByteArray("123");
    QTest::newRow("negative") << -17 << QByteArray("-17");
    QTest::newRow("min") << std::numeric_limits<int>::min() << QByteArray("-2147483648");
}

// A new file gets the section header and key from scratch; the read-back uses the same object with
// a default different from every value.
void TestTIniFile::writesIntegers() {
    QFETCH(int, value);
    QFETCH(QByteArray, stored);
    TIniFile ini(file);
    ini.WriteInteger(u"S"_s, u"K"_s, value);
    QCOMPARE(ReadRaw(file), "[S]\nK=" + stored + "\n");
    QCOMPARE(ini.ReadInteger(u"S"_s, u"K"_s, 1), value);
}

// Values are read as integers and any non-zero number is true, including hex; the word "true" does
// not give true, and an empty value gives the default.
void TestTIniFile::readsBooleans_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("def");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << QByteArray("1") << false << true;
    QTest::newRow("0") << QByteArray("0") << true << false;
    QTest::newRow("2 is true") << QByteArray("2") << false << true;
    QTest::newRow("-1 is true") << QByteArray("-1") << false << true;
    QTest::newRow("hex zero") << QByteArray("$0") << true << false;
    QTest::newRow("hex non-zero") << QByteArray("0x10") << false << true;
    QTest::newRow("empty, default true") << QByteArray("") << true << true;
    QTest::newRow("empty, default false") << QByteArray("") << false << false;
    QTest::newRow("word") << QByteArray("true") << false << false;
}

void TestTIniFile::readsBooleans() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, def);
    QFETCH(bool, expected);
    QVERIFY(WriteRaw(file, "[S]\nK=" + stored + "\n"));
    QCOMPARE(TIniFile(file).ReadBool(u"S"_s, u"K"_s, def), expected);
}

void TestTIniFile::writesBooleans() {
    TIniFile ini(file);
    ini.WriteBool(u"S"_s, u"Yes"_s, true);
    ini.WriteBool(u"S"_s, u"No"_s, false);
    // Keys appear in the order they were written, with true stored as 1 and false as 0.
    QCOMPARE(ReadRaw(file), "[S]\nYes=1\nNo=0\n");
    QCOMPARE(ini.ReadBool(u"S"_s, u"Yes"_s, false), true);
    QCOMPARE(ini.ReadBool(u"S"_s, u"No"_s, true), false);
}

void TestTIniFile::readsFloats_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<double>("expected");
    // Default for rejected texts; it must match the default passed in readsFloats.
    const double def = -99.5;
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("point") << u"C"_s << QByteArray("1.5") << 1.5;
    QTest::newRow("integer") << u"C"_s << QByteArray("-3") << -3.0;
    QTest::newRow("exponent") << u"C"_s << QByteArray("-2.5E3") << -2500.0;
    QTest::newRow("small exponent") << u"C"_s << QByteArray("1e-7") << 1e-7;
    QTest::newRow("leading separator") << u"C"_s << QByteArray(".5") << 0.5;
    QTest::newRow("trailing separator") << u"C"_s << QByteArray("5.") << 5.0;
    QTest::newRow("plus sign") << u"C"_s << QByteArray("+2") << 2.0;
    QTest::newRow("infinity") << u"C"_s << QByteArray("INF") << inf;
    QTest::newRow("minus infinity") << u"C"_s << QByteArray("-inf") << -inf;
    QTest::newRow("comma in C") << u"C"_s << QByteArray("1,5") << def;
    QTest::newRow("empty") << u"C"_s << QByteArray("") << def;
    QTest::newRow("separator alone") << u"C"_s << QByteArray(".") << def;
    QTest::newRow("exponent without digits") << u"C"_s << QByteArray("1e") << def;
    QTest::newRow("words") << u"C"_s << QByteArray("abc") << def;
    QTest::newRow("hex") << u"C"_s << QByteArray("0x1p3") << def;
    // Values beyond the largest double are rejected even though the text INF gives infinity, while
    // too small values go to 0 and subnormals are kept.
    QTest::newRow("overflow") << u"C"_s << QByteArray("1e999") << def;
    QTest::newRow("just past the largest") << u"C"_s << QByteArray("1.8E308") << def;
    QTest::newRow("subnormal") << u"C"_s << QByteArray("1E-310") << 1e-310;
    QTest::newRow("underflow") << u"C"_s << QByteArray("1E-400") << 0.0;
    QTest::newRow("infinity spelled out") << u"C"_s << QByteArray("infinity") << def;
    // The decimal separator follows the default locale: German takes a comma, rejects a point and
    // rejects grouping separators.
    QTest::newRow("comma in German") << u"de_DE"_s << QByteArray("1,5") << 1.5;
    QTest::newRow("point in German") << u"de_DE"_s << QByteArray("1.5") << def;
    QTest::newRow("grouping in German") << u"de_DE"_s << QByteArray("1.000,5") << def;
}

void TestTIniFile::readsFloats() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, stored);
    QFETCH(double, expected);
    // Set before the read so the parse follows the row's locale.
    QLocale::setDefault(LocaleNamed(locale));
    QVERIFY(WriteRaw(file, "[S]\nK=" + stored + "\n"));
    QCOMPARE(TIniFile(file).ReadFloat(u"S"_s, u"K"_s, -99.5), expected);
}

void TestTIniFile::writesFloats_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<double>("readBack");
    QTest::newRow("simple") << u"C"_s << 1.5 << QByteArray("1.5") << 1.5;
    QTest::newRow("whole") << u"C"_s << 100.0 << QByteArray("100") << 100.0;
    QTest::newRow("negative") << u"C"_s << -2500.0 << QByteArray("-2500") << -2500.0;
    // Output has 15 significant digits: 0.1 + 0.2 is 0.30000000000000004 and rounds to 0.3, and
    // 1/3 becomes fifteen threes.
    QTest::newRow("15 digits") << u"C"_s << 0.1 + 0.2 << QByteArray("0.3") << 0.3;
    QTest::newRow("third") << u"C"_s << 1.0 / 3 << QByteArray("0.333333333333333")
                           << 0.333333333333333;
    QTest::newRow("15 integer digits")
        << u"C"_s << 123456789012345.0 << QByteArray("123456789012345") << 123456789012345.0;
    // Up to 15 integer digits stay fixed; a 16th switches to scientific with 15 digits, and the
    // exponent has no plus sign or leading zeros.
    QTest::newRow("16 integer digits")
        << u"C"_s << 1234567890123456.0 << QByteArray("1.23456789012346E15") << 1.23456789012346e15;
    QTest::newRow("large") << u"C"_s << 1e15 << QByteArray("1E15") << 1e15;
    // Fixed notation holds down to 0.0001; 0.00001 is written as 1E-5.
    QTest::newRow("fixed down to 1E-4") << u"C"_s << 0.0001 << QByteArray("0.0001") << 0.0001;
    QTest::newRow("scientific below") << u"C"_s << 0.00001 << QByteArray("1E-5") << 0.00001;
    QTest::newRow("negative exponent") << u"C"_s << -1.5e-7 << QByteArray("-1.5E-7") << -1.5e-7;
    QTest::newRow("three-digit exponent") << u"C"_s << 2e300 << QByteArray("2E300") << 2e300;
    QTest::newRow("infinity") << u"C"_s << std::numeric_limits<double>::infinity()
                              << QByteArray("INF") << std::numeric_limits<double>::infinity();
    QTest::newRow("largest") << u"C"_s << std::numeric_limits<double>::max()
                             << QByteArray("1.79769313486232E308")
                             << std::numeric_limits<double>::max();
    QTest::newRow("smallest subnormal")
        << u"C"_s << std::numeric_limits<double>::denorm_min()
        << QByteArray("4.94065645841247E-324") << std::numeric_limits<double>::denorm_min();
    QTest::newRow("German") << u"de_DE"_s << 1.5 << QByteArray("1,5") << 1.5;
    QTest::newRow("German exponent") << u"de_DE"_s << 1.5e-7 << QByteArray("1,5E-7") << 1.5e-7;
    // No grouping separator is written, only the locale's decimal comma.
    QTest::newRow("German thousands")
        << u"de_DE"_s << 12345.25 << QByteArray("12345,25") << 12345.25;
}

void TestTIniFile::writesFloats() {
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QByteArray, stored);
    QFETCH(double, readBack);
    QLocale::setDefault(LocaleNamed(locale));
    TIniFile ini(file);
    ini.WriteFloat(u"S"_s, u"K"_s, value);
    QCOMPARE(ReadRaw(file), "[S]\nK=" + stored + "\n");
    // The readBack column is the value after rounding to 15 digits, compared with QCOMPARE's
    // double comparison.
    QCOMPARE(ini.ReadFloat(u"S"_s, u"K"_s, 0), readBack);
}

void TestTIniFile::readsDates_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QDate>("expected");
    // Default for dates that do not parse in the current locale's format.
    const QDate def(2000, 1, 1);
    QTest::newRow("German") << u"de_DE"_s << QByteArray("09.02.2024") << QDate(2024, 2, 9);
    QTest::newRow("US") << u"en_US"_s << QByteArray("2/9/2024") << QDate(2024, 2, 9);
    // The fields must form a real day: 31 February falls back to the default.
    QTest::newRow("no such day") << u"de_DE"_s << QByteArray("31.02.2024") << def;
    // Only the default locale's date order is accepted, so the US form fails under German.
    QTest::newRow("other locale's order") << u"de_DE"_s << QByteArray("2/9/2024") << def;
    QTest::newRow("words") << u"de_DE"_s << QByteArray("tomorrow") << def;
    QTest::newRow("empty") << u"de_DE"_s << QByteArray("") << def;
}

void TestTIniFile::readsDates() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, stored);
    QFETCH(QDate, expected);
    QLocale::setDefault(LocaleNamed(locale));
    QVERIFY(WriteRaw(file, "[S]\nK=" + stored + "\n"));
    const QDateTime def = QDate(2000, 1, 1).startOfDay();
    // ReadDate returns a date-time; a parsed date comes back at the start of that day.
    QCOMPARE(TIniFile(file).ReadDate(u"S"_s, u"K"_s, def), expected.startOfDay());
}

// Date text follows the default locale: German day.month.year with leading zeros, US
// month/day/year without them.
void TestTIniFile::writesDates_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("stored");
    // The time of day is dropped; the year always has four digits.
    QTest::newRow("German") << u"de_DE"_s << QByteArray("09.02.2024");
    QTest::newRow("US") << u"en_US"_s << QByteArray("2/9/2024");
}

void TestTIniFile::writesDates() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, stored);
    QLocale::setDefault(LocaleNamed(locale));
    TIniFile ini(file);
    // The 18:30 time is written as well but only the date reaches the file, and it reads back at
    // midnight.
    ini.WriteDate(u"S"_s, u"K"_s, QDateTime(QDate(2024, 2, 9), QTime(18, 30)));
    QCOMPARE(ReadRaw(file), "[S]\nK=" + stored + "\n");
    QCOMPARE(ini.ReadDate(u"S"_s, u"K"_s, QDateTime()), QDate(2024, 2, 9).startOfDay());
}

// Values are stored as UTF-8; quotes are added where the reader would otherwise strip blanks or
// quotes, and an empty QString is stored as nothing after the equals sign.
void TestTIniFile::storesStringsAsWritten_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("plain") << u"hello world"_s << QByteArray("hello world") << u"hello world"_s;
    QTest::newRow("empty") << QString() << QByteArray("") << QString();
    QTest::newRow("equals sign") << u"a=b"_s << QByteArray("a=b") << u"a=b"_s;
    QTest::newRow("non-ASCII") << u"Größe €"_s
                               << QByteArray("Gr\xC3\xB6\xC3\x9F"
                                             "e \xE2\x82\xAC")
                               << u"Größe €"_s;
    QTest::newRow("blanks kept by quotes")
        << u"  padded "_s << QByteArray("\"  padded \"") << u"  padded "_s;
    // A value already wrapped in double quotes gets one more pair, so the reader removes only the
    // outer one.
    QTest::newRow("quoted value") << u"\"q\""_s << QByteArray("\"\"q\"\"") << u"\"q\""_s;
    QTest::newRow("single quotes") << u"'q'"_s << QByteArray("\"'q'\"") << u"'q'"_s;
    // A lone leading quote with no closing one is stored unchanged.
    QTest::newRow("one quote") << u"\"open"_s << QByteArray("\"open") << u"\"open"_s;
    // Each CR and each LF becomes one blank, so CR LF turns into two blanks: "a\r\nb\nc" gives "a
    // b c".
    QTest::newRow("line breaks") << u"a\r\nb\nc"_s << QByteArray("a  b c") << u"a  b c"_s;
}

void TestTIniFile::storesStringsAsWritten() {
    QFETCH(QString, value);
    QFETCH(QByteArray, stored);
    QFETCH(QString, readBack);
    TIniFile ini(file);
    ini.WriteString(u"S"_s, u"K"_s, value);
    QCOMPARE(ReadRaw(file), "[S]\nK=" + stored + "\n");
    // The default "default" differs from every readBack, so a key missing from the file would
    // show.
    QCOMPARE(ini.ReadString(u"S"_s, u"K"_s, u"default"_s), readBack);
}

// The limit counts UTF-16 code units; the emoji is a surrogate pair at units 2046 and 2047, so
// cutting at 2047 would split it and the whole pair is dropped, leaving 2046.
void TestTIniFile::cutsReadsTo2047Characters_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    const QString emoji = u"\U0001F600"_s;
    QTest::newRow("3000") << QString(3000, u'x') << QString(2047, u'x');
    QTest::newRow("2047") << QString(2047, u'y') << QString(2047, u'y');
    QTest::newRow("2048") << QString(2048, u'y') << QString(2047, u'y');
    QTest::newRow("pair across the cut")
        << QString(2046, u'z') + emoji + u"tail"_s << QString(2046, u'z');
}

void TestTIniFile::cutsReadsTo2047Characters() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    TIniFile ini(file);
    ini.WriteString(u"S"_s, u"K"_s, value);
    QCOMPARE(ini.ReadString(u"S"_s, u"K"_s, QString()), expected);
    // The file keeps the whole value; only the read is limited.
    QCOMPARE(ReadRaw(file), "[S]\nK=" + value.toUtf8() + "\n");
    // The default returned for a missing key is cut to the same length.
    QCOMPARE(ini.ReadString(u"S"_s, u"Missing"_s, value), expected);
}

// Section and key names match without regard to case, including non-ASCII letters; writes keep the
// spelling already in the file, and deleting the only key leaves the section header.
void TestTIniFile::matchesNamesWithoutRegardToCase() {
    QVERIFY(WriteRaw(file, "[Ärger]\nSomeKey=1\n"));
    TIniFile ini(file);
    QCOMPARE(ini.ReadString(u"äRGER"_s, u"SOMEKEY"_s, QString()), u"1"_s);
    QVERIFY(ini.ValueExists(u"ärger"_s, u"somekey"_s));
    QVERIFY(ini.SectionExists(u"ÄRGER"_s));
    ini.WriteString(u"ÄRGER"_s, u"somekey"_s, u"2"_s);
    QCOMPARE(ReadRaw(file), "[Ärger]\nSomeKey=2\n");
    ini.DeleteKey(u"ärger"_s, u"SOMEKEY"_s);
    QCOMPARE(ReadRaw(file), "[Ärger]\n");
}

void TestTIniFile::writeKeepsTheRestOfTheFile_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("after");
    // Holds a comment, a line outside any section, blank lines, a key with blanks around it, a
    // hash comment and a line without an equals sign, all of which a write must keep byte for
    // byte.
    const QByteArray sample = "; settings\n"
                              "loose line\n"
                              "\n"
                              "[One]\n"
                              "A=1\n"
                              "  B = 2 \n"
                              "# comment\n"
                              "no equals sign\n"
                              "\n"
                              "[Two]\n"
                              "C=3\n";
    QTest::newRow("existing key") << sample << u"One"_s << u"A"_s
                                  << QByteArray(sample).replace("A=1", "A=new");
    // The key is matched after trimming its blanks; the leading blanks and " = " stay, and the old
    // value with its trailing blank is replaced.
    QTest::newRow("existing key, spacing kept")
        << sample << u"one"_s << u"b"_s << QByteArray(sample).replace("  B = 2 ", "  B = new");
    // A new key goes right after the section's last key line, before the comment and loose lines
    // that follow it.
    QTest::newRow("new key after the section's last key")
        << sample << u"One"_s << u"D"_s
        << QByteArray(sample).replace("  B = 2 \n", "  B = 2 \nD=new\n");
    QTest::newRow("new key in the last section")
        << sample << u"Two"_s << u"D"_s << sample + "D=new\n";
    // A new section is appended after a blank line.
    QTest::newRow("new section at the end")
        << sample << u"Three"_s << u"E"_s << sample + "\n[Three]\nE=new\n";
    // With no keys, the new key goes directly under the header, before the comment.
    QTest::newRow("new key in an empty section")
        << QByteArray("[Empty]\n; note\n[X]\nY=1\n") << u"Empty"_s << u"K"_s
        << QByteArray("[Empty]\nK=new\n; note\n[X]\nY=1\n");
    // The same section name in two places counts as one section, and the key is changed where it
    // is found.
    QTest::newRow("section in two parts, key in the second")
        << QByteArray("[S]\nA=1\n[T]\nB=2\n[s]\nC=3\n") << u"S"_s << u"C"_s
        << QByteArray("[S]\nA=1\n[T]\nB=2\n[s]\nC=new\n");
    QTest::newRow("duplicate key: the first one counts")
        << QByteArray("[S]\nA=1\nA=2\n") << u"S"_s << u"A"_s << QByteArray("[S]\nA=new\nA=2\n");
    // The line ending of the file is used for inserted lines, including the blank line before a
    // new section.
    QTest::newRow("CRLF kept") << QByteArray("[S]\r\nA=1\r\n") << u"S"_s << u"B"_s
                               << QByteArray("[S]\r\nA=1\r\nB=new\r\n");
    QTest::newRow("CRLF, new section") << QByteArray("[S]\r\nA=1\r\n") << u"T"_s << u"B"_s
                                       << QByteArray("[S]\r\nA=1\r\n\r\n[T]\r\nB=new\r\n");
    QTest::newRow("byte order mark kept") << QByteArray("\xEF\xBB\xBF[S]\nA=1\n") << u"S"_s
                                          << u"A"_s << QByteArray("\xEF\xBB\xBF[S]\nA=new\n");
    QTest::newRow("invalid UTF-8 elsewhere kept byte for byte")
        << QByteArray("[S]\nX=\xFF\xFE\xC3\n\xC0 junk\nA=1\n") << u"S"_s << u"A"_s
        << QByteArray("[S]\nX=\xFF\xFE\xC3\n\xC0 junk\nA=new\n");
    // A last line without a line break gets one before the new line is appended.
    QTest::newRow("last line without line break")
        << QByteArray("[S]\nA=1") << u"S"_s << u"B"_s << QByteArray("[S]\nA=1\nB=new\n");
    // Keys above the first header are not in the section named by an empty string, so writing
    // there adds a new "[]" section.
    QTest::newRow("keys before any section are not in a section")
        << QByteArray("A=1\n") << u""_s << u"A"_s << QByteArray("A=1\n\n[]\nA=new\n");
}

void TestTIniFile::writeKeepsTheRestOfTheFile() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, after);
    QVERIFY(WriteRaw(file, before));
    TIniFile(file).WriteString(section, key, u"new"_s);
    // The whole file is compared, so any change outside the written line fails the row.
    QCOMPARE(ReadRaw(file), after);
}

void TestTIniFile::readsWideEncodingsWithByteOrderMark() {
    const QString text = u"[Größe]\r\nKey=Wert €\r\n"_s;
    // A UTF-16 little-endian byte order mark followed by the text as UTF-16 code units.
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QVERIFY(WriteRaw(file, utf16));
    TIniFile ini(file);
    QCOMPARE(ini.ReadString(u"größe"_s, u"key"_s, QString()), u"Wert €"_s);
    ini.WriteString(u"Größe"_s, u"Key"_s, u"neu"_s);
    // After a write the file is UTF-8 without a byte order mark, with its CR LF line endings kept.
    QCOMPARE(ReadRaw(file), u"[Größe]\r\nKey=neu\r\n"_s.toUtf8());
}

void TestTIniFile::listsSectionsAndKeys() {
    // Holds a key before any section, a commented key, a header with blanks, the section B split
    // into two parts differing in case, a key repeated in another case and an empty section.
    QVERIFY(WriteRaw(file, "top=0\n[B]\nx=1\n; y=2\n[ A ]\nz=3\n[b]\nX=4\nw=5\n[Empty]\n"));
    const TIniFile ini(file);
    // Names are trimmed and listed once in order of first appearance with their first spelling;
    // the key above the first header makes no section.
    QCOMPARE(ini.ReadSections(), QStringList({u"B"_s, u"A"_s, u"Empty"_s}));
    // Keys of both parts of B are merged, the repeated key X is listed once with its first
    // spelling, and commented lines are skipped.
    QCOMPARE(ini.ReadSection(u"b"_s), QStringList({u"x"_s, u"w"_s}));
    QCOMPARE(ini.ReadSection(u"Missing"_s), QStringList());
    QVERIFY(ini.SectionExists(u"a"_s));
    QVERIFY(ini.SectionExists(u"Empty"_s));
    QVERIFY(!ini.SectionExists(u"top"_s));
    QVERIFY(ini.ValueExists(u"B"_s, u"W"_s));
    QVERIFY(!ini.ValueExists(u"B"_s, u"y"_s));
    QVERIFY(!ini.ValueExists(u"A"_s, u"x"_s));
}

// DeleteKey removes the key from both parts of the split section but keeps the "[B]" header;
// EraseSection then removes both parts with their headers.
void TestTIniFile::erasesSectionsAndKeys() {
    const QByteArray before = "[B]\nx=1\n[A]\nz=3\n[b]\nx=4\nw=5\n";
    QVERIFY(WriteRaw(file, before));
    TIniFile ini(file);
    ini.DeleteKey(u"B"_s, u"X"_s);
    QCOMPARE(ReadRaw(file), "[B]\n[A]\nz=3\n[b]\nw=5\n");
    ini.EraseSection(u"b"_s);
    QCOMPARE(ReadRaw(file), "[A]\nz=3\n");
    QVERIFY(!ini.SectionExists(u"B"_s));
}

// Without a file every read gives its default and erasing or deleting creates nothing; only the
// first write creates the file.
void TestTIniFile::missingFileGivesDefaultsAndIsNotCreated() {
    TIniFile ini(file);
    QCOMPARE(ini.ReadString(u"S"_s, u"K"_s, u"d"_s), u"d"_s);
    QCOMPARE(ini.ReadInteger(u"S"_s, u"K"_s, 5), 5);
    QCOMPARE(ini.ReadBool(u"S"_s, u"K"_s, true), true);
    QCOMPARE(ini.ReadFloat(u"S"_s, u"K"_s, 2.5), 2.5);
    QCOMPARE(ini.ReadSections(), QStringList());
    QVERIFY(!ini.SectionExists(u"S"_s));
    ini.EraseSection(u"S"_s);
    ini.DeleteKey(u"S"_s, u"K"_s);
    QVERIFY(!QFile::exists(file));
    ini.WriteString(u"S"_s, u"K"_s, u"v"_s);
    QCOMPARE(ReadRaw(file), "[S]\nK=v\n");
}

void TestTIniFile::garbageGivesDefaults_data() {
    QTest::addColumn<QByteArray>("content");
    QByteArray binary;
    // 73 is odd, so i * 73 mod 256 visits each byte value once over the 256 steps.
    for (int i = 0; i < 256; ++i)
        binary.append(static_cast<char>((i * 73) & 0xFF));
    QTest::newRow("binary") << binary;
    // The explicit length keeps the embedded NUL bytes, which the literal would otherwise end at.
    QTest::newRow("NUL bytes") << QByteArray("[S]\0\nK\0=5\n", 10);
    QTest::newRow("invalid UTF-8 names") << QByteArray("[\xFF]\n\xC3=5\n");
    QTest::newRow("brackets only") << QByteArray("[[[\n]]]\n[\n]\n");
    QTest::newRow("equals only") << QByteArray("=\n==\n[S]\n=\n");
    QTest::newRow("carriage returns") << QByteArray("\r\r\r[S]\rK=5\r");
    // A UTF-16 mark followed by an odd number of bytes, which cannot be whole code units.
    QTest::newRow("UTF-16 mark, odd length") << QByteArray("\xFF\xFE[\0S\0]", 7);
    QTest::newRow("UTF-32 mark") << QByteArray("\xFF\xFE\0\0\xFF\xFF\xFF\xFF", 8);
    // A single line of about 200000 bytes with a 100000-character key.
    QTest::newRow("long line") << QByteArray(100000, 'k') + "=" + QByteArray(100000, 'v');
}

// Every typed reader must give its own default, so none of these contents may yield a key K in
// section S.
void TestTIniFile::garbageGivesDefaults() {
    QFETCH(QByteArray, content);
    QVERIFY(WriteRaw(file, content));
    TIniFile ini(file);
    QCOMPARE(ini.ReadString(u"S"_s, u"K"_s, u"d"_s), u"d"_s);
    QCOMPARE(ini.ReadInteger(u"S"_s, u"K"_s, 7), 7);
    QCOMPARE(ini.ReadBool(u"S"_s, u"K"_s, true), true);
    QCOMPARE(ini.ReadFloat(u"S"_s, u"K"_s, 0.25), 0.25);
    QCOMPARE(ini.ReadDate(u"S"_s, u"K"_s, QDate(2001, 2, 3).startOfDay()),
             QDate(2001, 2, 3).startOfDay());
    QVERIFY(!ini.ValueExists(u"S"_s, u"K"_s));
}

void TestTIniFile::failedWriteRaises_data() {
    QTest::addColumn<QString>("relative");
    QTest::newRow("folder under a regular file") << u"plain.txt/settings.ini"_s;
    QTest::newRow("name of a folder") << u"folder"_s;
    QTest::newRow("missing folder") << u"missing/settings.ini"_s;
}

// plain.txt and the folder are made in every row; reading the unwritable path gives the default
// without raising, and only writes raise.
void TestTIniFile::failedWriteRaises() {
    QFETCH(QString, relative);
    QVERIFY(WriteRaw(temp->filePath(u"plain.txt"_s), "x"));
    QVERIFY(QDir(temp->path()).mkdir(u"folder"_s));
    const QString path = temp->filePath(relative);
    TIniFile ini(path);
    QCOMPARE(ini.ReadString(u"S"_s, u"K"_s, u"d"_s), u"d"_s);
    try {
        ini.WriteString(u"S"_s, u"K"_s, u"v"_s);
        QFAIL("no exception");
    } catch (const EIniFileException& e) {
        // The message is compared exactly, with the path as given to the constructor.
        QCOMPARE(e.message(), u"Unable to write to "_s + path);
    }
    QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.WriteInteger(u"S"_s, u"K"_s, 1));
    // A failed write under plain.txt must leave that file's bytes alone.
    QCOMPARE(ReadRaw(temp->filePath(u"plain.txt"_s)), "x");
}

void TestTIniFile::readOnlyFileRaises() {
    // File permissions do not stop the root user, so the test needs to run unprivileged.
    RERUN_UNPRIVILEGED_IF_ROOT();
    const QByteArray before = "[S]\nK=old\n";
    QVERIFY(WriteRaw(file, before));
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
    TIniFile ini(file);
    QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.WriteString(u"S"_s, u"K"_s, u"new"_s));
    QCOMPARE(ReadRaw(file), before);
}

void TestTIniFile::fullDiskKeepsTheOldFile() {
    const QByteArray before = "[S]\nK=old\n";
    QVERIFY(WriteRaw(file, before));
    TIniFile ini(file);
    bool raised = false;
    QString message;
    {
        // The cap lives in its own scope so it is gone before the checks; the 1000-character value
        // is far beyond 64 bytes.
        const FileSizeCap cap(64);
        QVERIFY(cap.active());
        try {
            ini.WriteString(u"S"_s, u"K"_s, QString(1000, u'n'));
        } catch (const EIniFileException& e) {
            raised = true;
            message = e.message();
        }
    }
    QVERIFY(raised);
    QCOMPARE(message, u"Unable to write to "_s + file);
    QCOMPARE(ReadRaw(file), before);
    // No temporary file is left beside it.
    QCOMPARE(QDir(temp->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({u"settings.ini"_s}));
}

// settings.ini is a symbolic link to real.ini; the write must go to the target and leave the link
// in place.
void TestTIniFile::replacementKeepsPermissionsAndLinks() {
    const QString target = temp->filePath(u"real.ini"_s);
    QVERIFY(WriteRaw(target, "[S]\nK=old\n"));
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QVERIFY(QFile::setPermissions(target, ownerOnly));
    QVERIFY(QFile::link(target, file));
    TIniFile(file).WriteString(u"S"_s, u"K"_s, u"new"_s);
    QVERIFY(QFileInfo(file).isSymLink());
    QCOMPARE(ReadRaw(target), "[S]\nK=new\n");
    const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    // The User permission bits depend on the current user, so they are masked out and only the
    // owner, group and other bits are compared.
    QCOMPARE(QFile::permissions(target) & ~userBits, ownerOnly);
}

// Each name would read back differently: an equals sign splits the key, a line break ends it, a
// leading bracket after blanks reads as a header, and ';' or '#' starts a comment.
void TestTIniFile::refusesKeyNamesThatCannotBeReadBack_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::newRow("equals sign") << u"S"_s << u"a=b"_s;
    QTest::newRow("line break") << u"S"_s << u"a\nb"_s;
    QTest::newRow("section bracket") << u"S"_s << u" [a"_s;
    QTest::newRow("comment") << u"S"_s << u";a"_s;
    QTest::newRow("hash comment") << u"S"_s << u"#a"_s;
    QTest::newRow("line break in section") << u"S\r"_s << u"a"_s;
}

void TestTIniFile::refusesKeyNamesThatCannotBeReadBack() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    // Such names raise EAssertionFailed before anything is written, so the file is never created.
    QVERIFY_THROWS_EXCEPTION(EAssertionFailed, TIniFile(file).WriteString(section, key, u"v"_s));
    QVERIFY(!QFile::exists(file));
}

QStringList TestTIniFile::FilesInFolder() const {
    return QDir(temp->path()).entryList(QDir::Files | QDir::Hidden);
}

// Writes of values equal to what is stored, including a section name with blanks and other case,
// must not rewrite the file.
void TestTIniFile::unchangedWritesLeaveTheFileUntouched() {
    QVERIFY(WriteRaw(file, "; kept\n[S]\nText = abc\nNumber=5\nFlag=1\n"));
    // Setting the time an hour back makes any rewrite visible as a changed modification time.
    QVERIFY(SetTimeBack(file, 3600));
    const struct stat before = StatOf(file);
    FileEventCounter events(temp->path(), u"settings.ini"_s);
    QVERIFY(events.isValid());
    TIniFile ini(file);
    ini.WriteString(u"S"_s, u"Text"_s, u"abc"_s);
    ini.WriteString(u" s "_s, u"TEXT"_s, u"abc"_s);
    ini.WriteInteger(u"S"_s, u"Number"_s, 5);
    ini.WriteBool(u"S"_s, u"Flag"_s, true);
    ini.EraseSection(u"Missing"_s);
    ini.DeleteKey(u"S"_s, u"Missing"_s);
    {
        // Changes that undo each other leave the file as it was.
        TIniFileBatch batch(ini);
        ini.WriteInteger(u"S"_s, u"Number"_s, 6);
        ini.WriteInteger(u"S"_s, u"Number"_s, 5);
        batch.Commit();
    }
    const struct stat after = StatOf(file);
    // Same inode, same time to the nanosecond and no replacement event prove that the file was
    // neither rewritten in place nor replaced.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(events.replacements(), 0);
    QCOMPARE(FilesInFolder(), QStringList({u"settings.ini"_s}));
}

// Three objects each read the same unchanged file many times, yet the file may be opened only
// once, so the parsed content is shared between objects.
void TestTIniFile::readsParseTheFileOnce() {
    QByteArray content = "[S]\n";
    for (int i = 0; i < 100; ++i)
        content += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i * 3) + "\n";
    QVERIFY(WriteRaw(file, content));
    QVERIFY(SetTimeBack(file, 3600));
    FileEventCounter events(temp->path(), u"settings.ini"_s);
    QVERIFY(events.isValid());
    for (int object = 0; object < 3; ++object) {
        const TIniFile ini(file);
        for (int i = 0; i < 100; i += 7) {
            QCOMPARE(ini.ReadInteger(u"s"_s, u"key%1"_s.arg(i), -1), i * 3);
            QVERIFY(ini.ValueExists(u"S"_s, u"Key%1"_s.arg(i)));
        }
        QCOMPARE(ini.ReadSection(u"S"_s).size(), 100);
        QCOMPARE(ini.ReadSections(), QStringList({u"S"_s}));
    }
    QCOMPARE(events.opens(), 1);
}

// Each value of how changes the file differently after the reader has read it: 0 through another
// object, 1 raw with a new size, 2 same size with the time moved two hours back, 3 a renamed-over
// file with equal size and time, 4 same size with no time change at all.
void TestTIniFile::seesChangesOfOtherWriters_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("expected");
    QTest::newRow("another object") << 0 << u"2"_s;
    QTest::newRow("rewritten in place, other size") << 1 << u"22"_s;
    QTest::newRow("rewritten in place, same size, other time") << 2 << u"2"_s;
    QTest::newRow("renamed over, same size and time") << 3 << u"2"_s;
    QTest::newRow("rewritten in place at once, same size") << 4 << u"2"_s;
}

void TestTIniFile::seesChangesOfOtherWriters() {
    QFETCH(int, how);
    QFETCH(QString, expected);
    QVERIFY(WriteRaw(file, "[S]\nK=1\n"));
    // In case 4 the file keeps the current time, so the rewrite can land in the same second as the
    // first write.
    if (how != 4)
        QVERIFY(SetTimeBack(file, 3600));
    const TIniFile reader(file);
    QCOMPARE(reader.ReadString(u"S"_s, u"K"_s, QString()), u"1"_s);
    switch (how) {
    case 0:
        TIniFile(file).WriteString(u"S"_s, u"K"_s, u"2"_s);
        break;
    case 1:
        QVERIFY(WriteRaw(file, "[S]\nK=22\n"));
        break;
    case 2:
        QVERIFY(WriteRaw(file, "[S]\nK=2\n"));
        QVERIFY(SetTimeBack(file, 7200));
        break;
    case 3: {
        const QString other = temp->filePath(u"other.ini"_s);
        QVERIFY(WriteRaw(other, "[S]\nK=2\n"));
        // The new file gets the old file's times and the same size, so only its inode differs.
        QVERIFY(SetTimeOf(other, StatOf(file)));
        QVERIFY(std::rename(QFile::encodeName(other).constData(),
                            QFile::encodeName(file).constData()) == 0);
        break;
    }
    default:
        QVERIFY(WriteRaw(file, "[S]\nK=2\n"));
        break;
    }
    // Both the object that read before the change and a new one must see the new value.
    QCOMPARE(reader.ReadString(u"S"_s, u"K"_s, QString()), expected);
    QCOMPARE(TIniFile(file).ReadString(u"S"_s, u"K"_s, QString()), expected);
}

// Writes inside nested batches are held until the outer Commit: the writing object sees them at
// once, another object sees the file as it was, and the file is replaced exactly once.
void TestTIniFile::batchSavesOnce() {
    QVERIFY(WriteRaw(file, "[Form]\nLeft=1\n"));
    FileEventCounter events(temp->path(), u"settings.ini"_s);
    QVERIFY(events.isValid());
    TIniFile ini(file);
    const TIniFile other(file);
    // Left is changed in place and Key0 to Key29 are appended in write order, which is how the
    // expected bytes are built.
    QByteArray expected = "[Form]\nLeft=2\n";
    {
        TIniFileBatch batch(ini);
        ini.WriteInteger(u"Form"_s, u"Left"_s, 2);
        for (int i = 0; i < 30; ++i) {
            TIniFileBatch inner(ini);
            ini.WriteInteger(u"Form"_s, u"Key%1"_s.arg(i), i);
            expected += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
            // Committing an inner batch does not save while the outer one is still open.
            inner.Commit();
        }
        QCOMPARE(ini.ReadInteger(u"Form"_s, u"Key7"_s, -1), 7);
        QCOMPARE(other.ReadInteger(u"Form"_s, u"Key7"_s, -1), -1);
        QCOMPARE(other.ReadInteger(u"Form"_s, u"Left"_s, -1), 1);
        QCOMPARE(events.replacements(), 0);
        batch.Commit();
    }
    QCOMPARE(events.replacements(), 1);
    QCOMPARE(ReadRaw(file), expected);
    // After the save the other object reads the new content.
    QCOMPARE(other.ReadInteger(u"Form"_s, u"Key29"_s, -1), 29);
    QCOMPARE(FilesInFolder(), QStringList({u"settings.ini"_s}));
}

void TestTIniFile::batchIsMadeAgainOnANewerFile() {
    QVERIFY(WriteRaw(file, "[S]\nA=1\n"));
    TIniFile ini(file);
    TIniFileBatch batch(ini);
    ini.WriteString(u"S"_s, u"B"_s, u"2"_s);
    // Another object changes the file while the batch is open; on Commit the batch's writes are
    // applied to the newer file, so C from the other writer comes before B.
    TIniFile(file).WriteString(u"S"_s, u"C"_s, u"3"_s);
    batch.Commit();
    QCOMPARE(ReadRaw(file), "[S]\nA=1\nC=3\nB=2\n");
}

// The folder does not exist, so the save must fail.
void TestTIniFile::failedBatchSaveRaises() {
    const QString path = temp->filePath(u"missing/settings.ini"_s);
    TIniFile ini(path);
    TIniFileBatch batch(ini);
    ini.WriteString(u"S"_s, u"K"_s, u"v"_s);
    // Inside the batch the pending write is visible before any save.
    QCOMPARE(ini.ReadString(u"S"_s, u"K"_s, QString()), u"v"_s);
    try {
        batch.Commit();
        QFAIL("no exception");
    } catch (const EIniFileException& e) {
        QCOMPARE(e.message(), u"Unable to write to "_s + path);
    }
    // The writes are gone with the failed save, and the next write goes to the file again.
    QCOMPARE(ini.ReadString(u"S"_s, u"K"_s, u"d"_s), u"d"_s);
    QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.WriteString(u"S"_s, u"K"_s, u"v"_s));
}

// The batch is destroyed by stack unwinding without Commit, and its writes still reach the file.
void TestTIniFile::batchLeftByAnExceptionStillSaves() {
    TIniFile ini(file);
    try {
        TIniFileBatch batch(ini);
        ini.WriteString(u"S"_s, u"K"_s, u"v"_s);
        throw std::runtime_error("control without a name");
    } catch (const std::runtime_error&) {
    }
    QCOMPARE(ReadRaw(file), "[S]\nK=v\n");
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestTIniFile)
#include "TestTIniFile.moc"
