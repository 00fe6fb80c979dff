/*
 * Checks the conversion between QDateTime and a day-count double counted from 1899-12-30 midnight,
 * where the integer part is the day and the fraction is the time of day. bothWays converts each
 * row in both directions and compares exactly. roundsToTheMillisecond reads doubles that fall
 * between whole milliseconds. nothingToShow expects an invalid QDateTime for values that no date
 * can hold.
 */
#include "TDateTime.h"

#include <QTest>
#include <limits>

class TestTDateTime : public QObject {
    Q_OBJECT

private slots:
    void bothWays_data();
    void bothWays();
    void roundsToTheMillisecond_data();
    void roundsToTheMillisecond();
    void nothingToShow_data();
    void nothingToShow();
};

namespace {

// Builds a local-time QDateTime. Seconds and milliseconds default to zero.
QDateTime Local(int year, int month, int day, int hour, int minute, int second = 0, int msec = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec));
}

} // namespace

void TestTDateTime::bothWays_data() {
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<double>("value");
    QTest::newRow("the epoch") << Local(1899, 12, 30, 0, 0) << 0.0;
    QTest::newRow("next day, noon") << Local(1899, 12, 31, 12, 0) << 1.5;
    QTest::newRow("2000-01-01 18:00") << Local(2000, 1, 1, 18, 0) << 36526.75;
    // 14:05:30.250 is 50730.25 seconds, and 50730.25 / 86400 = 0.587155671..., which is added to
    // day 45356.
    QTest::newRow("milliseconds") << Local(2024, 3, 5, 14, 5, 30, 250) << 45356.587155671295;
    QTest::newRow("last millisecond of a day")
        << Local(2024, 3, 5, 23, 59, 59, 999) << 45356.999999988424;
    // The value -1.25 means day -1 plus a quarter day counted forward from that day's midnight. It
    // is written as -(1 + 0.25), not as -1 + 0.25, which would give -0.75.
    QTest::newRow("day before the epoch, 06:00: fraction counts forward")
        << Local(1899, 12, 29, 6, 0) << -1.25;
    QTest::newRow("long before the epoch") << Local(1601, 1, 1, 3, 0) << -109205.125;
}

void TestTDateTime::bothWays() {
    QFETCH(QDateTime, dateTime);
    QFETCH(double, value);
    // Exactly: QCOMPARE would forgive a millisecond at today's day numbers.
    const double actual = DateTimeToTDateTime(dateTime);
    QVERIFY2(actual == value, qPrintable(QString::number(actual, 'g', 17)));
    QCOMPARE(TDateTimeToDateTime(value), dateTime);
}

void TestTDateTime::roundsToTheMillisecond_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QDateTime>("dateTime");
    // A log file may hold any double, not only whole milliseconds.
    QTest::newRow("just under a millisecond")
        << 0.9 / 86400000.0 << Local(1899, 12, 30, 0, 0, 0, 1);
    // 1.9999999999 falls 1e-10 days short of day 2, which is about 0.00864 ms. It therefore rounds
    // to 1900-01-01 00:00.
    QTest::newRow("up to the next midnight") << 1.9999999999 << Local(1900, 1, 1, 0, 0);
    // This is day -1 with fraction 0.9999999999, which rounds to the end of 1899-12-29, that is,
    // the midnight that starts 1899-12-30.
    QTest::newRow("before the epoch, up to the next midnight")
        << -1.9999999999 << Local(1899, 12, 30, 0, 0);
}

void TestTDateTime::roundsToTheMillisecond() {
    QFETCH(double, value);
    QFETCH(QDateTime, dateTime);
    QCOMPARE(TDateTimeToDateTime(value), dateTime);
}

void TestTDateTime::nothingToShow_data() {
    QTest::addColumn<double>("value");
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    QTest::newRow("beyond every date") << 1e300;
    QTest::newRow("beyond every date, negative") << -1e300;
    // 1e14 days is finite and well within double precision, but beyond the range QDate can
    // represent.
    QTest::newRow("beyond QDate") << 1e14;
}

void TestTDateTime::nothingToShow() {
    QFETCH(double, value);
    QVERIFY(!TDateTimeToDateTime(value).isValid());
}

QTEST_APPLESS_MAIN(TestTDateTime)
#include "TestTDateTime.moc"
