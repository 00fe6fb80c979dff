#include "ClockProvider.h"
#include "TDateTime.h"

#include <QTest>

#include <ctime>
#include <thread>

// The system clock's quick TDateTime must be the local time the full conversion gives, also in
// zones whose offset is not a whole hour and on both sides of UTC.
class TestClockProvider : public QObject {
    Q_OBJECT

private slots:
    void quickStampIsLocalTime_data();
    void quickStampIsLocalTime();
};

void TestClockProvider::quickStampIsLocalTime_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("offset"); // seconds east of UTC
    // POSIX zone texts, which need no time zone database on the machine.
    QTest::newRow("UTC") << QByteArray("UTC0") << 0;
    QTest::newRow("plus 13:45") << QByteArray("<+1345>-13:45") << 13 * 3600 + 45 * 60;
    QTest::newRow("minus 3:30") << QByteArray("<-0330>3:30") << -(3 * 3600 + 30 * 60);
}

void TestClockProvider::quickStampIsLocalTime() {
    QFETCH(QByteArray, zone);
    QFETCH(int, offset);
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
    double before = 0, stamp = 0, after = 0;
    int zoneOffset = -1;
    // A new thread starts without a remembered offset, as the first stamp in a new zone would.
    std::thread([&] {
        before = DateTimeToTDateTime(QDateTime::currentDateTime());
        stamp = ClockProvider::current().nowAsTDateTime();
        after = DateTimeToTDateTime(QDateTime::currentDateTime());
        zoneOffset = QDateTime::currentDateTime().offsetFromUtc();
    }).join();
    qputenv("TZ", previous);
    tzset();
    QVERIFY2(before <= stamp && stamp <= after, qPrintable(QStringLiteral("%1 <= %2 <= %3")
                                                               .arg(before, 0, 'f', 9)
                                                               .arg(stamp, 0, 'f', 9)
                                                               .arg(after, 0, 'f', 9)));
    QCOMPARE(zoneOffset, offset); // the zone took effect, so the case tests what it says
}

QTEST_GUILESS_MAIN(TestClockProvider)
#include "TestClockProvider.moc"
