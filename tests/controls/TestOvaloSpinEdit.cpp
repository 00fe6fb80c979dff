/*
 * Drives a TOvaloSpinEdit with real key and focus events, and checks three things together:
 * whether the field's Base colour turns red for an out-of-range value, whether OnChange fires, and
 * the value that results. Each case rebuilds the text with type (select all, delete, then key
 * clicks). A QSignalSpy is attached only after the setup typing, so it counts just the step under
 * check. The last case checks that, after the red is lifted, the field takes its colour from the
 * parent's palette again instead of keeping a fixed one.
 */
#include "TOvaloSpinEdit.h"

#include <QApplication>
#include <QColor>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>

class TestOvaloSpinEdit : public QObject {
    Q_OBJECT

private slots:
    void lastKey_data();
    void lastKey();
    void backIntoRange();
    void leavingClampsAndRestoresColour();
    void restoredColourStaysInherited();

private:
    static void type(TOvaloSpinEdit& spin, const QString& text);
    // Reads the Base role; comparing it with ::red is how these cases tell that a value is out of
    // range.
    static QColor field(const QWidget& widget) { return widget.palette().color(QPalette::Base); }
};

namespace {
// Pure red. lastKey refers to it as ::red because the bool it fetches shadows this name.
const QColor red(255, 0, 0);
}

// The Delete press is itself an edit of the text, so a spy that must not count it is created only
// after this returns.
void TestOvaloSpinEdit::type(TOvaloSpinEdit& spin, const QString& text) {
    spin.selectAll();
    QTest::keyClick(&spin, Qt::Key_Delete);
    QTest::keyClicks(&spin, text);
}

void TestOvaloSpinEdit::lastKey_data() {
    QTest::addColumn<int>("minValue");
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("red");
    // Range 0..99999. "100000" and "-1" fall outside it and should turn red with no OnChange. "-"
    // holds no integer, so it reads as the minimum and is in range.
    QTest::newRow("above range") << 0 << 99999 << "100000" << true;
    QTest::newRow("top of range") << 0 << 99999 << "99999" << false;
    QTest::newRow("below range") << 0 << 99999 << "-1" << true;
    QTest::newRow("no integer reads as minimum") << 0 << 99999 << "-" << false;
    // With equal bounds 0..0, the value 5 is still marked red; "-0" reads as 0 and matches.
    QTest::newRow("equal bounds, other value") << 0 << 0 << "5" << true;
    QTest::newRow("equal bounds, their value") << 0 << 0 << "-0" << false;
}

// The key that completes the text decides the colour, and whether handlers hear of it.
void TestOvaloSpinEdit::lastKey() {
    QFETCH(int, minValue);
    QFETCH(int, maxValue);
    QFETCH(QString, typed);
    QFETCH(bool, red);
    TOvaloSpinEdit spin;
    spin.SetMinValue(minValue);
    spin.SetMaxValue(maxValue);
    // All but the last character are typed before the spy exists. For a one-character text this
    // only clears the field.
    type(spin, typed.chopped(1));
    QSignalSpy changes(&spin, &TOvaloSpinEdit::OnChange);
    QTest::keyClicks(&spin, typed.right(1));
    QCOMPARE(spin.text(), typed);
    // Red and a reported change exclude each other: an out-of-range completion is kept from
    // OnChange handlers, and an in-range one is reported once.
    QCOMPARE(field(spin) == ::red, red);
    QCOMPARE(changes.count(), red ? 0 : 1);
}

void TestOvaloSpinEdit::backIntoRange() {
    TOvaloSpinEdit spin;
    spin.SetMaxValue(99999);
    // Captured before any typing, so the colour restored later can be compared with the one the
    // widget started with.
    const QColor normal = field(spin);
    QVERIFY(normal != red);
    type(spin, QStringLiteral("100000"));
    QCOMPARE(field(spin), red);
    QSignalSpy changes(&spin, &TOvaloSpinEdit::OnChange);
    // Backspace turns "100000" into "10000", which lies within 0..99999. The normal colour
    // returns, and OnChange fires with the spin as its argument.
    QTest::keyClick(&spin, Qt::Key_Backspace);
    QCOMPARE(spin.Value(), 10000);
    QCOMPARE(field(spin), normal);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().first().value<QObject*>(), &spin);
}

void TestOvaloSpinEdit::leavingClampsAndRestoresColour() {
    TOvaloSpinEdit spin;
    spin.SetMaxValue(99999);
    const QColor normal = field(spin);
    type(spin, QStringLiteral("123456"));
    QSignalSpy changes(&spin, &TOvaloSpinEdit::OnChange);
    // The FocusOut is sent straight to the widget, so no shown window is needed. 123456 is clamped
    // to 99999, the red is cleared and the clamp is reported once.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&spin, &focusOut);
    QCOMPARE(spin.Value(), 99999);
    QCOMPARE(field(spin), normal);
    QCOMPARE(changes.count(), 1);
}

void TestOvaloSpinEdit::restoredColourStaysInherited() {
    QWidget parent;
    TOvaloSpinEdit spin(&parent);
    spin.SetMaxValue(10);
    type(spin, QStringLiteral("11"));
    // Backspace takes "11" back to "1", which lies within 0..10, so the red is lifted.
    QTest::keyClick(&spin, Qt::Key_Backspace);
    // The parent's new Base colour reaches the child only if lifting the red gave up the child's
    // own Base entry rather than writing the old colour back.
    QPalette yellow = parent.palette();
    yellow.setColor(QPalette::Base, Qt::yellow);
    parent.setPalette(yellow);
    QCOMPARE(field(spin), QColor(Qt::yellow));
}

QTEST_MAIN(TestOvaloSpinEdit)
#include "TestOvaloSpinEdit.moc"
