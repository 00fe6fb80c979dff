/*
 * Checks that each log verbosity level has the stored ordinal, display name and colour the table
 * gives. Both lookups must reject values past the last level with an ERangeError, and each lookup
 * has its own message.
 */
#include "ERangeError.h"
#include "TLogVerbLvl.h"

#include <QTest>

class TestLogVerbLvl : public QObject {
    Q_OBJECT

private slots:
    void namesAndColors_data();
    void namesAndColors();
    void outsideTheLevels_data();
    void outsideTheLevels();
};

void TestLogVerbLvl::namesAndColors_data() {
    // The ordinals are part of the log file format.
    QTest::addColumn<TLogVerbLvl>("level");
    QTest::addColumn<int>("ordinal");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("color");
    // Colours are compared as plain ints. Per the errors row, red sits in the low byte, so
    // warnings' 0x0078FF has FF as its red byte and 78 as its green byte.
    QTest::newRow("debug") << lvDebug << 0 << QStringLiteral("Debug") << 0xF3F2F2;
    QTest::newRow("verbose") << lvVerbose << 1 << QStringLiteral("Verbose") << 0xA0A0A0;
    QTest::newRow("hints") << lvHints << 2 << QStringLiteral("Hints") << 0x808080;
    QTest::newRow("infos: singular name, black") << lvInfos << 3 << QStringLiteral("Info") << 0;
    QTest::newRow("important") << lvImportant << 4 << QStringLiteral("Important") << 0x0099CC;
    QTest::newRow("warnings") << lvWarnings << 5 << QStringLiteral("Warnings") << 0x0078FF;
    QTest::newRow("errors: red in the low byte")
        << lvErrors << 6 << QStringLiteral("Errors") << 0x0000FF;
}

void TestLogVerbLvl::namesAndColors() {
    QFETCH(TLogVerbLvl, level);
    QFETCH(int, ordinal);
    QFETCH(QString, name);
    QFETCH(int, color);
    // Comparing int(level) with the ordinal column means that reordering the enum fails here, even
    // when names and colours still match.
    QCOMPARE(int(level), ordinal);
    QCOMPARE(Verbosity2String(level), name);
    QCOMPARE(Verbosity2Color(level), color);
}

void TestLogVerbLvl::outsideTheLevels_data() {
    QTest::addColumn<int>("level");
    // 7 is the first value past lvErrors (6), and 255 checks the top of a byte-sized range.
    QTest::newRow("just above errors") << 7;
    QTest::newRow("highest byte") << 255;
}

void TestLogVerbLvl::outsideTheLevels() {
    QFETCH(int, level);
    try {
        // Casting an int outside the enumerators into TLogVerbLvl reaches each function's range
        // check. The two functions report different messages, so each one is caught and compared
        // on its own.
        Verbosity2String(TLogVerbLvl(level));
        QFAIL("Verbosity2String accepted a value outside the levels");
    } catch (const ERangeError& e) {
        QCOMPARE(e.message(), QStringLiteral("Invalid verbosity"));
    }
    try {
        Verbosity2Color(TLogVerbLvl(level));
        QFAIL("Verbosity2Color accepted a value outside the levels");
    } catch (const ERangeError& e) {
        QCOMPARE(e.message(), QStringLiteral("Invalid log verbosity!"));
    }
}

QTEST_APPLESS_MAIN(TestLogVerbLvl)
#include "TestLogVerbLvl.moc"
