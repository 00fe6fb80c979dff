/*
 * Tests the command that lists a backup root as aligned text or as JSON. MakeRoot writes six
 * backups, one of each kind: three with records giving chosen figures, a .partial folder, a folder
 * without a record and one with a record that does not parse. List runs the command into string
 * streams with a fixed US English locale and returns its exit code and both outputs. The time zone
 * is set to a fixed zone ahead of UTC for the whole test case so that local times come out the
 * same on any machine, and it is put back afterwards.
 */
#include "BackupManifest.h"
#include "BackupRecord.h"
#include "FixtureFiles.h"
#include "ListCommand.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <ctime>

class TestListCommand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void listsAsAlignedText();
    void listsAsJson();
    void emptyRoot_data();
    void emptyRoot();
    void unreadableRoot_data();
    void unreadableRoot();

private:
    // TZ as it was before the test case; a null value means it was unset.
    QByteArray FSavedTimeZone;
};

using namespace Qt::StringLiterals;

namespace {

struct Run {
    // Stays -1 if the command never sets it.
    int code = -1;
    QString out;
    QString err;
};

Run List(const QString& Root, bool Json) {
    Run run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    // A fixed US English locale keeps separators and units such as "3,011" and "1.5 MB" the same
    // on any machine.
    run.code =
        ListBackupsCommand(Root, Json, out, err, QLocale(QLocale::English, QLocale::UnitedStates));
    // Flushing moves the buffered text into the strings before run is returned.
    out.flush();
    err.flush();
    return run;
}

QString Path(const QString& Root, const QByteArray& Name) {
    return Root + u'/' + QString::fromLatin1(Name);
}

QDateTime Utc(const char* Stamp) {
    return QDateTime::fromString(QString::fromLatin1(Stamp), Qt::ISODate);
}

BackupRecord Record(int Number, qint64 Files, qint64 Bytes) {
    BackupRecord record;
    record.number = Number;
    // Each backup starts one day after the one before it and ends 90 seconds after it starts,
    // which the JSON check sees as 10:00:00 to 10:01:30.
    record.started = Utc("2024-03-01T10:00:00Z").addDays(Number - 1);
    record.ended = record.started.addSecs(90);
    record.files = Files;
    record.bytes = Bytes;
    return record;
}

QString YesNo(bool Value) {
    return Value ? u"yes"_s : u"no"_s;
}

// Writes a one-file folder and the record beside it; no manifest, so only backup 1, which gets one
// separately, reports a manifest.
void MakeBackup(const QString& Root, const BackupRecord& Record) {
    WriteFile(Path(Root, "Thunderbird" + QByteArray::number(Record.number) + "/prefs.js"), "x");
    WriteFile(Path(Root, BackupRecord::FileName(Record.number)), Record.toJson());
}

// One backup of each kind, with the figures the lines below expect.
void MakeRoot(const QString& Root) {
    // 3011 files print as "3,011" and 1500000 bytes as "1.5 MB".
    BackupRecord intact = Record(1, 3011, 1500000);
    intact.verified = Utc("2024-03-02T10:00:00Z");
    MakeBackup(Root, intact);
    WriteFile(Path(Root, BackupManifest::FileName(1)), "");
    BackupRecord incomplete = Record(2, 4, 400);
    // Two entries give "2 files missing" in the text and missing 2 in the JSON.
    incomplete.notCopied = {{QStringLiteral("a"), QStringLiteral("gone")},
                            {QStringLiteral("b"), QStringLiteral("gone")}};
    MakeBackup(Root, incomplete);
    BackupRecord damaged = Record(3, 5, 500);
    damaged.verified = Utc("2024-03-04T10:00:00Z");
    // These counts print as "(2 changed, 1 missing, 1 extra)" for subset 2 of 3; unreadable is
    // left unset and comes out as 0.
    damaged.verifiedChanged = 2;
    damaged.verifiedMissing = 1;
    damaged.verifiedExtra = 1;
    damaged.verifiedSubset = 2;
    damaged.verifiedSubsets = 3;
    MakeBackup(Root, damaged);
    // No record, so the 12 bytes and 1 file are counted in the folder, marked with an asterisk,
    // and the state is unfinished.
    WriteFile(Path(Root, "Thunderbird4.partial/Mail/Inbox"), "123456789012");
    // 1234 bytes print as "1.2 kB"; without a record the state is "no record" in text and unknown
    // in JSON.
    WriteFile(Path(Root, "Thunderbird5/Mail/Inbox"), QByteArray(1234, 'm'));
    WriteFile(Path(Root, "Thunderbird6/prefs.js"), "abc");
    // "{}" has no format field, so the record is reported unreadable with that reason.
    WriteFile(Path(Root, BackupRecord::FileName(6)), "{}");
}

} // namespace

// Local times must come out in a zone that is not UTC, whatever zone the test runs in.
void TestListCommand::initTestCase() {
    FSavedTimeZone = qgetenv("TZ");
    // The POSIX zone XST-5:30 is five and a half hours ahead of UTC, so 10:00 UTC prints as 15:30;
    // tzset makes the C library read TZ again.
    qputenv("TZ", "XST-5:30");
    tzset();
}

void TestListCommand::cleanupTestCase() {
    // A null value means TZ was unset, so it is unset again rather than set empty.
    if (FSavedTimeZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", FSavedTimeZone);
    tzset();
}

void TestListCommand::listsAsAlignedText() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    MakeRoot(temp.path());

    const Run run = List(temp.path(), false);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.code, 0);
    const QStringList expected = {
        u"Backup  Made              Files        Size   State"_s,
        "     1  2024-03-01 15:30  3,011      1.5 MB   complete, intact at last verify "
        u"2024-03-02 15:30"_s,
        u"     2  2024-03-02 15:30      4   400 bytes   incomplete, 2 files missing"_s,
        "     3  2024-03-03 15:30      5   500 bytes   complete, damaged at last verify of "
        u"subset 2 of 3 2024-03-04 15:30 (2 changed, 1 missing, 1 extra)"_s,
        u"     4  -                     1*   12 bytes*  unfinished"_s,
        u"     5  -                     1*     1.2 kB*  no record"_s,
        "     6  -                     1*    3 bytes*  unreadable record (not a backup record (no "
        u"format))"_s,
        u"* counted in the folder now: no record says what it held when it was made"_s,
        u""_s,
    };
    // What deleting a backup frees depends on the disk's block size: its column is checked for
    // sizes, then left out of the comparison.
    QStringList lines = run.out.split(u'\n');
    const QString onlyHere = QStringLiteral("Only here  ");
    // The Only here column is found by its header, and its cells are checked on the six backup
    // rows.
    const qsizetype column = lines[0].indexOf(onlyHere);
    QVERIFY2(column > 0, qPrintable(lines[0]));
    // A number with a unit, padded to the column's width, followed by the two spaces between
    // columns.
    static const QRegularExpression size(QStringLiteral("^ *[0-9.,]+ (bytes|kB|MB)  $"));
    for (qsizetype row = 1; row <= 6; ++row) {
        const QString cell = lines[row].mid(column, onlyHere.size());
        QVERIFY2(size.match(cell).hasMatch(), qPrintable(lines[row]));
    }
    for (qsizetype row = 0; row <= 6; ++row)
        lines[row].remove(column, onlyHere.size());
    QCOMPARE(lines, expected);
}

void TestListCommand::listsAsJson() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    MakeRoot(temp.path());

    const Run run = List(temp.path(), true);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.code, 0);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    QVERIFY2(document.isArray(), qPrintable(error.errorString()));
    QStringList summary;
    // One summary line per backup, so the comparison also checks the backups come out in number
    // order.
    for (const QJsonValue& value : document.array()) {
        const QJsonObject backup = value.toObject();
        const QJsonValue verify = backup[QStringLiteral("lastVerify")];
        summary.append(
            QStringLiteral("%1 %2 missing %3, %4 files, %5 bytes, counted %6, manifest %7, %8")
                .arg(backup[QStringLiteral("number")].toInt())
                .arg(backup[QStringLiteral("state")].toString())
                .arg(backup[QStringLiteral("missing")].toInt())
                .arg(backup[QStringLiteral("files")].toInteger())
                .arg(backup[QStringLiteral("bytes")].toInteger())
                .arg(YesNo(backup[QStringLiteral("counted")].toBool()))
                .arg(YesNo(backup[QStringLiteral("manifest")].toBool()))
                .arg(verify.isNull() ? QStringLiteral("never verified")
                                     : verify[QStringLiteral("result")].toString()));
    }
    QCOMPARE(summary,
             QStringList({
                 "1 complete missing 0, 3011 files, 1500000 bytes, counted no, manifest yes, "
                 u"intact"_s,
                 "2 incomplete missing 2, 4 files, 400 bytes, counted no, manifest no, "
                 u"never verified"_s,
                 u"3 complete missing 0, 5 files, 500 bytes, counted no, manifest no, damaged"_s,
                 "4 unfinished missing 0, 1 files, 12 bytes, counted yes, manifest no, never "
                 u"verified"_s,
                 "5 unknown missing 0, 1 files, 1234 bytes, counted yes, manifest no, never "
                 u"verified"_s,
                 "6 unreadable missing 0, 1 files, 3 bytes, counted yes, manifest no, never "
                 u"verified"_s,
             }));

    const QJsonArray backups = document.array();
    const QJsonObject first = backups[0].toObject();
    // Nothing else shares its file: deleting it frees the file's blocks.
    struct stat prefs {};
    QCOMPARE(
        stat(QFile::encodeName(Path(temp.path(), "Thunderbird1/prefs.js")).constData(), &prefs), 0);
    // st_blocks counts 512-byte units, so 8 blocks would give 4096 bytes; only prefs.js's blocks
    // are expected.
    QCOMPARE(first[QStringLiteral("bytesOnlyHere")].toInteger(), qint64(prefs.st_blocks) * 512);
    QCOMPARE(first[QStringLiteral("folder")].toString(), temp.path() + u"/Thunderbird1/"_s);
    // JSON times are in UTC with milliseconds, unaffected by the zone set in initTestCase.
    QCOMPARE(first[QStringLiteral("started")].toString(), u"2024-03-01T10:00:00.000Z"_s);
    QCOMPARE(first[QStringLiteral("ended")].toString(), u"2024-03-01T10:01:30.000Z"_s);
    const QJsonObject damaged = backups[2].toObject()[QStringLiteral("lastVerify")].toObject();
    QCOMPARE(damaged[QStringLiteral("at")].toString(), u"2024-03-04T10:00:00.000Z"_s);
    QCOMPARE(damaged[QStringLiteral("changed")].toInt(), 2);
    QCOMPARE(damaged[QStringLiteral("missing")].toInt(), 1);
    QCOMPARE(damaged[QStringLiteral("unreadable")].toInt(), 0);
    QCOMPARE(damaged[QStringLiteral("extra")].toInt(), 1);
    const QJsonObject unfinished = backups[3].toObject();
    QCOMPARE(unfinished[QStringLiteral("folder")].toString(),
             temp.path() + u"/Thunderbird4.partial/"_s);
    // With no record there are no start or end times, and both are null.
    QVERIFY(unfinished[QStringLiteral("started")].isNull());
    QVERIFY(unfinished[QStringLiteral("ended")].isNull());
    // The sixth entry is backup 6, whose record did not parse.
    QCOMPARE(backups[5].toObject()[QStringLiteral("reason")].toString(),
             u"not a backup record (no format)"_s);
}

void TestListCommand::emptyRoot_data() {
    QTest::addColumn<bool>("json");
    QTest::newRow("text") << false;
    QTest::newRow("json") << true;
}

void TestListCommand::emptyRoot() {
    QFETCH(bool, json);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // Only things that are not backups.
    WriteFile(Path(temp.path(), "Thunderbird1.json"), Record(1, 1, 1).toJson());
    WriteFile(Path(temp.path(), "Thunderbird007/prefs.js"), "x");

    const Run run = List(temp.path(), json);
    QCOMPARE(run.code, 0);
    QCOMPARE(run.err, QString());
    if (json)
        QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).array(), QJsonArray());
    else
        QCOMPARE(run.out, u"No backups in "_s + temp.path() + u"/\n"_s);
}

void TestListCommand::unreadableRoot_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("json");
    // A missing path and a regular file given as the root both make the command fail.
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("missing, json") << "missing" << true;
    QTest::newRow("a file") << "file" << false;
}

void TestListCommand::unreadableRoot() {
    QFETCH(QString, name);
    QFETCH(bool, json);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // Written in every row so that the "file" row's root exists as a plain file.
    WriteFile(temp.filePath(QStringLiteral("file")), "x");
    const QString root = temp.filePath(name);

    const Run run = List(root, json);
    // Exit code 2, nothing on standard output, and the error names the root with a trailing slash.
    QCOMPARE(run.code, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(u"Cannot read the backup root "_s + root + u"/: "_s),
             qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestListCommand)
#include "TestListCommand.moc"
