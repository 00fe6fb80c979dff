/*
 * Checks the base spin edit's own rules with real key and focus events: how text reads as a value,
 * how SetValue writes one, how the arrow keys step, how leaving the field clamps, and how OnChange
 * follows every text edit. Cases build their text with type, so the text passes the field's key
 * filtering exactly as typing would. Across the rows one rule recurs: when MinValue equals
 * MaxValue, SetValue, stepping and leaving the field do no clamping at all.
 */
#include "TOvaloSpinEditBase.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

class TestOvaloSpinEditBase : public QObject {
    Q_OBJECT

private slots:
    void startsAtZero();
    void readsText_data();
    void readsText();
    void writesValue_data();
    void writesValue();
    void everyTextChangeRunsChange();
    void steps_data();
    void steps();
    void leaving_data();
    void leaving();
    void sizedForItsOwnRange();

private:
    // Replaces the whole text the way a user would, key by key.
    static void type(TOvaloSpinEditBase& spin, const QString& text);
};

void TestOvaloSpinEditBase::type(TOvaloSpinEditBase& spin, const QString& text) {
    spin.selectAll();
    QTest::keyClick(&spin, Qt::Key_Delete);
    QTest::keyClicks(&spin, text);
}

void TestOvaloSpinEditBase::startsAtZero() {
    TOvaloSpinEditBase spin;
    // A new field shows "0" rather than an empty text, with both bounds 0 and a step of 1.
    QCOMPARE(spin.text(), QStringLiteral("0"));
    QCOMPARE(spin.Value(), 0);
    QCOMPARE(spin.MinValue(), 0);
    QCOMPARE(spin.MaxValue(), 0);
    QCOMPARE(spin.Increment(), 1);
}

void TestOvaloSpinEditBase::readsText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("value");
    // MinValue 5, MaxValue 10: what is no integer reads as 5; integers read as typed, in range
    // or not.
    QTest::newRow("in range") << "7"
                              << "7" << 7;
    QTest::newRow("above range") << "250"
                                 << "250" << 250;
    QTest::newRow("negative") << "-3"
                              << "-3" << -3;
    QTest::newRow("plus sign") << "+8"
                               << "+8" << 8;
    QTest::newRow("empty") << ""
                           << "" << 5;
    QTest::newRow("lone minus") << "-"
                                << "-" << 5;
    QTest::newRow("signs inside") << "1-2"
                                  << "1-2" << 5;
    // "99999999999" is beyond int, so it reads as no integer and falls back to the minimum 5. The
    // text still shows as typed.
    QTest::newRow("beyond int") << "99999999999"
                                << "99999999999" << 5;
    // Letters and the space are refused at the key, leaving "42". It reads as 42, although that is
    // above the maximum.
    QTest::newRow("letters refused") << "4a2 x"
                                     << "42" << 42;
}

void TestOvaloSpinEditBase::readsText() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, value);
    TOvaloSpinEditBase spin;
    spin.SetMinValue(5);
    spin.SetMaxValue(10);
    // Reading the text never clamps. Value follows the text, out-of-range values included, until
    // SetValue or leaving the field changes it.
    type(spin, typed);
    QCOMPARE(spin.text(), shown);
    QCOMPARE(spin.Value(), value);
}

void TestOvaloSpinEditBase::writesValue_data() {
    QTest::addColumn<int>("minValue");
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("value");
    QTest::newRow("inside") << 0 << 10 << 7 << 7;
    QTest::newRow("above") << 0 << 10 << 15 << 10;
    QTest::newRow("below") << 0 << 10 << -3 << 0;
    // Equal bounds turn clamping off, so 9 written with bounds 5..5 is kept as 9.
    QTest::newRow("equal bounds, above") << 5 << 5 << 9 << 9;
    QTest::newRow("equal bounds, below") << 0 << 0 << -4 << -4;
}

void TestOvaloSpinEditBase::writesValue() {
    QFETCH(int, minValue);
    QFETCH(int, maxValue);
    QFETCH(int, written);
    QFETCH(int, value);
    TOvaloSpinEditBase spin;
    spin.SetMinValue(minValue);
    spin.SetMaxValue(maxValue);
    spin.SetValue(written);
    QCOMPARE(spin.Value(), value);
    // The written value also becomes the text, in its plain decimal form.
    QCOMPARE(spin.text(), QString::number(value));
}

void TestOvaloSpinEditBase::everyTextChangeRunsChange() {
    TOvaloSpinEditBase spin;
    spin.SetMaxValue(100);
    QSignalSpy changes(&spin, &TOvaloSpinEditBase::OnChange);
    type(spin, QStringLiteral("12")); // deleting "0", then two digits
    // Three changes: one when Delete empties the selected "0", then one for each digit.
    QCOMPARE(changes.count(), 3);
    // Each OnChange carries the field itself as its first argument.
    QCOMPARE(changes.first().first().value<QObject*>(), &spin);
    spin.SetValue(40);
    QCOMPARE(changes.count(), 4);
    spin.SetValue(40); // the text stays as it is: no change
    QCOMPARE(changes.count(), 4);
    // Up steps 40 by the default increment of 1 to 41, and this counts as one more change.
    QTest::keyClick(&spin, Qt::Key_Up);
    QCOMPARE(changes.count(), 5);
    QCOMPARE(spin.Value(), 41);
}

void TestOvaloSpinEditBase::steps_data() {
    QTest::addColumn<int>("minValue");
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<int>("increment");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("value");
    QTest::newRow("up") << 0 << 10 << 3 << 4 << int(Qt::Key_Up) << 7;
    QTest::newRow("down") << 0 << 10 << 3 << 4 << int(Qt::Key_Down) << 1;
    // 8+5 is 13, clamped to the maximum 10; in the next row 2-5 is -3, clamped to the minimum 0.
    QTest::newRow("up, clamped") << 0 << 10 << 5 << 8 << int(Qt::Key_Up) << 10;
    QTest::newRow("down, clamped") << 0 << 10 << 5 << 2 << int(Qt::Key_Down) << 0;
    // Equal bounds 0..0 leave steps unclamped, so 0 moves to 2 or to -2.
    QTest::newRow("equal bounds, up") << 0 << 0 << 2 << 0 << int(Qt::Key_Up) << 2;
    QTest::newRow("equal bounds, down") << 0 << 0 << 2 << 0 << int(Qt::Key_Down) << -2;
    // 2147483000+1000 would pass INT_MAX (2147483647). The step stops at INT_MAX instead of
    // wrapping to a negative value.
    QTest::newRow("end of int") << 0 << 0 << 1000 << 2147483000 << int(Qt::Key_Up) << 2147483647;
}

void TestOvaloSpinEditBase::steps() {
    QFETCH(int, minValue);
    QFETCH(int, maxValue);
    QFETCH(int, increment);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, value);
    TOvaloSpinEditBase spin;
    spin.SetMinValue(minValue);
    spin.SetMaxValue(maxValue);
    spin.SetIncrement(increment);
    spin.SetValue(start);
    // The key is stored in an int column and cast back to Qt::Key for the click.
    QTest::keyClick(&spin, Qt::Key(key));
    QCOMPARE(spin.Value(), value);
}

void TestOvaloSpinEditBase::leaving_data() {
    QTest::addColumn<int>("minValue");
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("above, clamped") << 0 << 10 << "25"
                                    << "10";
    QTest::newRow("below, clamped") << 5 << 10 << "-2"
                                    << "5";
    // Equal bounds turn off the clamp on leaving, so 25 stays.
    QTest::newRow("equal bounds, kept") << 0 << 0 << "25"
                                        << "25";
    // "-" holds no integer, so leaving writes the minimum 3 in its place as text.
    QTest::newRow("no integer, shows minimum") << 3 << 10 << "-"
                                               << "3";
}

void TestOvaloSpinEditBase::leaving() {
    QFETCH(int, minValue);
    QFETCH(int, maxValue);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TOvaloSpinEditBase spin;
    spin.SetMinValue(minValue);
    spin.SetMaxValue(maxValue);
    type(spin, typed);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    // Sent straight to the field, so no window or real focus change is needed.
    QApplication::sendEvent(&spin, &focusOut);
    QCOMPARE(spin.text(), shown);
}

void TestOvaloSpinEditBase::sizedForItsOwnRange() {
    // QSpinBox's own range spans all of int; the field still fits the bounds actually set.
    TOvaloSpinEditBase narrow;
    narrow.SetMaxValue(10);
    TOvaloSpinEditBase wide;
    // A larger maximum has more digits to fit, so its size hint must be wider.
    wide.SetMaxValue(2000000000);
    QVERIFY(narrow.sizeHint().width() < wide.sizeHint().width());
    QSpinBox stock;
    stock.setRange(0, 10);
    // The equality ties the hint to exactly what a QSpinBox computes for 0..10, not merely to some
    // narrower width.
    QCOMPARE(narrow.sizeHint(), stock.sizeHint());
}

QTEST_MAIN(TestOvaloSpinEditBase)
#include "TestOvaloSpinEditBase.moc"
