/*
 * Checks the delayed report of TOvaloSpinEditD. OnChange fires on each edit, while OnChanged fires
 * once, a delay after the last edit of a burst, and after that wait out-of-range values are
 * clamped. The waits use QSignalSpy::wait and QTRY_COMPARE, which run the event loop so the timer
 * can fire. A check that nothing happens waits ManyDelays and expects no signal. A freshly made
 * field already has a report pending, and cases that make no other use of the timer call
 * StopTimer.
 */
#include "ERangeError.h"
#include "TOvaloSpinEditD.h"

#include <QList>
#include <QSignalSpy>
#include <QTest>

// Delays are a few tens of milliseconds; what must not happen is awaited for many delays.
class TestOvaloSpinEditD : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void reportsOnceAfterCreation();
    void burstReportsOnce();
    void boundsAfterTheWait_data();
    void boundsAfterTheWait();
    void silence_data();
    void silence();
    void negativeDelay();

private:
    static void type(TOvaloSpinEditD& spin, const QString& text);
};

namespace {
// ManyDelays comes to 300, the timeout each check that nothing happens waits with.
constexpr int ShortDelay = 30;
constexpr int ManyDelays = 10 * ShortDelay;
} // namespace

void TestOvaloSpinEditD::type(TOvaloSpinEditD& spin, const QString& text) {
    spin.selectAll();
    QTest::keyClick(&spin, Qt::Key_Delete);
    QTest::keyClicks(&spin, text);
}

void TestOvaloSpinEditD::defaults() {
    TOvaloSpinEditD spin;
    // The default delay is 1200. The timer is stopped so that no report is left pending when the
    // case ends.
    QCOMPARE(spin.Delay(), 1200);
    spin.StopTimer();
}

void TestOvaloSpinEditD::reportsOnceAfterCreation() {
    TOvaloSpinEditD spin;
    QSignalSpy changed(&spin, &TOvaloSpinEditD::OnChanged);
    // Without any edit, one OnChanged arrives after SetDelay(ShortDelay), with the field as its
    // argument, and none follows it.
    spin.SetDelay(ShortDelay);
    QVERIFY(changed.wait());
    QCOMPARE(changed.first().first().value<QObject*>(), &spin);
    QVERIFY(!changed.wait(ManyDelays));
    QCOMPARE(changed.count(), 1);
}

void TestOvaloSpinEditD::burstReportsOnce() {
    TOvaloSpinEditD spin;
    spin.SetMaxValue(1000);
    spin.SetDelay(ShortDelay);
    QSignalSpy changes(&spin, &TOvaloSpinEditD::OnChange);
    QSignalSpy changed(&spin, &TOvaloSpinEditD::OnChanged);
    // SetValue(1), Up to 2, then End and "5", which gives "25": three OnChange, since End only
    // moves the caret.
    spin.SetValue(1);
    QTest::keyClick(&spin, Qt::Key_Up);
    QTest::keyClick(&spin, Qt::Key_End);
    QTest::keyClicks(&spin, QStringLiteral("5"));
    QCOMPARE(changes.count(), 3);
    // All three edits come within one delay, so they collapse into this single OnChanged.
    QVERIFY(changed.wait());
    QVERIFY(!changed.wait(ManyDelays));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(spin.Value(), 25);
}

void TestOvaloSpinEditD::boundsAfterTheWait_data() {
    QTest::addColumn<int>("minValue");
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("reports");
    // A bound of 0 is not enforced; a clamp is a change of its own and is reported again.
    QTest::newRow("above maximum") << 0 << 10 << "15" << 10 << 2;
    // -5 stays -5 and is reported once: a minimum of 0 is not enforced.
    QTest::newRow("below zero minimum") << 0 << 10 << "-5" << -5 << 1;
    QTest::newRow("below minimum") << 5 << 10 << "3" << 5 << 2;
    // With a maximum of 0, a value of 7 is kept; in the next row -15 is still raised to the
    // non-zero minimum -10.
    QTest::newRow("above zero maximum") << -10 << 0 << "7" << 7 << 1;
    QTest::newRow("below minimum, zero maximum") << -10 << 0 << "-15" << -10 << 2;
    QTest::newRow("both bounds zero") << 0 << 0 << "15" << 15 << 1;
    QTest::newRow("in range") << 0 << 10 << "8" << 8 << 1;
}

void TestOvaloSpinEditD::boundsAfterTheWait() {
    QFETCH(int, minValue);
    QFETCH(int, maxValue);
    QFETCH(QString, typed);
    QFETCH(int, value);
    QFETCH(int, reports);
    TOvaloSpinEditD spin;
    spin.SetMinValue(minValue);
    spin.SetMaxValue(maxValue);
    spin.SetDelay(ShortDelay);
    QList<int> reported;
    // Records Value at each report, so the list shows what every OnChanged handler saw.
    connect(&spin, &TOvaloSpinEditD::OnChanged, this, [&] { reported.append(spin.Value()); });
    type(spin, typed);
    QTRY_COMPARE(reported.count(), reports);
    QSignalSpy changed(&spin, &TOvaloSpinEditD::OnChanged);
    QVERIFY(!changed.wait(ManyDelays));
    // Every report must have seen the final value: QList(reports, value) holds that many copies of
    // value.
    QCOMPARE(reported, QList<int>(reports, value));
}

void TestOvaloSpinEditD::silence_data() {
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("stop");
    // A delay of 0 gives no OnChanged at all, not an immediate one.
    QTest::newRow("delay 0") << 0 << false;
    QTest::newRow("stopped after the change") << ShortDelay << true;
}

void TestOvaloSpinEditD::silence() {
    QFETCH(int, delay);
    QFETCH(bool, stop);
    TOvaloSpinEditD spin;
    spin.SetMaxValue(10);
    spin.SetDelay(delay);
    QSignalSpy changes(&spin, &TOvaloSpinEditD::OnChange);
    QSignalSpy changed(&spin, &TOvaloSpinEditD::OnChanged);
    spin.SetValue(4);
    // StopTimer right after the edit cancels the pending report, even though OnChange has already
    // fired.
    if (stop)
        spin.StopTimer();
    QCOMPARE(changes.count(), 1);
    QVERIFY(!changed.wait(ManyDelays));
}

void TestOvaloSpinEditD::negativeDelay() {
    TOvaloSpinEditD spin;
    spin.SetDelay(ShortDelay);
    // A negative delay throws ERangeError, and the previous delay is kept.
    QVERIFY_THROWS_EXCEPTION(ERangeError, spin.SetDelay(-1));
    QCOMPARE(spin.Delay(), ShortDelay);
    spin.StopTimer();
}

QTEST_MAIN(TestOvaloSpinEditD)
#include "TestOvaloSpinEditD.moc"
