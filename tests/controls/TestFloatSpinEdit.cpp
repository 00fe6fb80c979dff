/*
 * Drives a floating-point spin control through its inner edit box, its two tool buttons and focus
 * events, checking the value, the shown text and how often OnChange fires. Number texts are
 * written with a point in the row tables and converted by In to each of two locales, so every
 * display and typing row runs with both a point and a comma as decimal separator. The default
 * locale is set per row and put back to English after each test. SpinAt and Clear put the control
 * into a known starting state before keys are sent.
 */
#include "TFloatSpinEdit.h"

#include "CompositeControl.h"
#include "EAssertionFailed.h"
#include "TMyEdit.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>
#include <memory>

namespace {

// Used as bounds so the display rows can show any value instead of being clamped to the default
// range.
constexpr double Inf = std::numeric_limits<double>::infinity();

// The locales every number text is checked in: a point and a comma as decimal separator, each
// with the other character as its group separator.
struct NumberLocale {
    const char* Tag;
    QLocale Locale;
    QChar Separator;
    QChar GroupSeparator;
};

const NumberLocale English{"en", QLocale(QLocale::English, QLocale::UnitedStates), u'.', u','};
const NumberLocale German{"de", QLocale(QLocale::German, QLocale::Germany), u',', u'.'};
const NumberLocale Locales[] = {English, German};

// The text as the locale writes it, for a text written with a point.
QString In(const NumberLocale& Locale, const char* Text) {
    // Only the point is swapped, so In(German, "-1.5") gives "-1,5".
    return QString::fromLatin1(Text).replace(u'.', Locale.Separator);
}

QByteArray RowName(const NumberLocale& Locale, const char* Name) {
    return QByteArray(Locale.Tag) + ": " + Name;
}

// Looks the inner edit up by its object name, so every key, focus and input-method event in these
// tests goes to that inner widget rather than to the spin itself.
TMyEdit* Edit(const TFloatSpinEdit& Spin) {
    return Spin.findChild<TMyEdit*>(QStringLiteral("EditBox"));
}

// A spin showing Start: written, so the text is the value's own.
std::unique_ptr<TFloatSpinEdit> SpinAt(double Start, QWidget* Parent = nullptr) {
    // Setting a different value first makes the second SetValue a real change, so the text is
    // written from Start even when Start equals the current value; for Start 1 the detour is 2.
    auto spin = std::make_unique<TFloatSpinEdit>(Parent);
    spin->SetValue(Start == 1.0 ? 2.0 : 1.0);
    spin->SetValue(Start);
    return spin;
}

void Clear(TFloatSpinEdit& Spin) {
    // Selecting all and pressing Backspace empties the edit through a key, the way a user would;
    // the "cleared" typing row expects this to leave the value unchanged and fire nothing.
    Edit(Spin)->selectAll();
    QTest::keyClick(Edit(Spin), Qt::Key_Backspace);
}

// Remembers the keys that reach it.
class KeyRecorder : public QWidget {
public:
    // Key codes in the order they arrived.
    QList<int> Keys;

protected:
    // Records only keys that the spin lets travel on to its parent.
    void keyPressEvent(QKeyEvent* event) override { Keys.append(event->key()); }
};

} // namespace

class TestFloatSpinEdit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void newControl();
    void display_data();
    void display();
    void valueAsString();
    void nanIsAProgrammingError();
    void clamp_data();
    void clamp();
    void boundsWaitForTheNextChange();
    void keys_data();
    void keys();
    void stepKeysStayInTheControl();
    void buttons_data();
    void buttons();
    void typing_data();
    void typing();
    void asciiMinusWhereTheLocaleHasAnother();
    void leaving_data();
    void leaving();
    void windowSwitchIsNoExit();
    void changeFiresOncePerNewValue();
    void loadingFiresNothing();
    void composedCharactersAreFiltered();
};

void TestFloatSpinEdit::initTestCase() {
    QLocale::setDefault(English.Locale);
}

// Putting English back after each test keeps a row that changed the default locale from affecting
// later tests.
void TestFloatSpinEdit::cleanup() {
    QLocale::setDefault(English.Locale);
}

// A new control shows "0.0", steps by 0.1 and has bounds of -10 and 10, to which Home and End
// jump.
void TestFloatSpinEdit::newControl() {
    TFloatSpinEdit spin;
    // The settings store keeps the control as a whole, not its inner edit.
    QVERIFY(IsCompositeControl(&spin));
    QCOMPARE(Edit(spin)->text(), QStringLiteral("0.0"));
    QSignalSpy changes(&spin, &TFloatSpinEdit::OnChange);
    QTest::keyClick(Edit(spin), Qt::Key_Up);
    QCOMPARE(spin.Value(), 0.1);
    QCOMPARE(Edit(spin)->text(), QStringLiteral("0.1"));
    QCOMPARE(changes.count(), 1);
    // OnChange passes the control itself as its first argument.
    QCOMPARE(changes.first().first().value<QObject*>(), &spin);
    QTest::keyClick(Edit(spin), Qt::Key_Home);
    QCOMPARE(spin.Value(), 10.0);
    QTest::keyClick(Edit(spin), Qt::Key_End);
    QCOMPARE(spin.Value(), -10.0);
}

// Each row runs once per locale with its expected text converted by In. The rows expect trailing
// zeros to be trimmed and a negative that rounds to zero to show "0" without a minus. With no
// decimals, halves go to the even neighbour: 2.5 shows "2" and 3.5 shows "4".
void TestFloatSpinEdit::display_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("shown");
    for (const NumberLocale& l : Locales) {
        auto row = [&](const char* name, double value, int decimals, const char* shown) {
            QTest::newRow(RowName(l, name)) << l.Locale << value << decimals << In(l, shown);
        };
        row("zero", 0, 2, "0");
        row("one decimal", 1.5, 2, "1.5");
        row("two decimals", 2.25, 2, "2.25");
        row("rounded", 2.256, 2, "2.26");
        row("negative", -0.5, 2, "-0.5");
        row("whole", 10, 2, "10");
        row("three decimals", 1.23456, 3, "1.235");
        row("carry into the integer", 9.999, 2, "10");
        row("rounded up from below the last decimal", 0.006, 2, "0.01");
        // 2.675 is stored in binary just below 2.675, yet the expected text is "2.68", so rounding
        // must follow the decimal digits rather than the exact binary value.
        row("decimal half, binary just below", 2.675, 2, "2.68");
        // 0.1 + 0.2 is 0.30000000000000004 in binary; even with 17 decimals the expected text is
        // "0.3", so the last binary digits must not show.
        row("binary noise hidden", 0.1 + 0.2, 17, "0.3");
        row("negative that shows as zero", -1e-17, 2, "0");
        row("no group separators", 12345678.5, 2, "12345678.5");
        // Only the first 16 significant digits, 1234567890123457, are kept, padded with zeros, and
        // no exponent form is used.
        row("beyond 16 digits", 123456789012345678901.0, 2, "123456789012345700000");
        row("infinity", Inf, 2, "inf");
        row("no decimals, half to even below", 2.5, 0, "2");
        row("no decimals, half to even above", 3.5, 0, "4");
        row("no decimals, negative half", -2.5, 0, "-2");
        row("no decimals, negative that rounds to zero", -0.4, 0, "0");
    }
}

void TestFloatSpinEdit::display() {
    QFETCH(QLocale, locale);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, shown);
    QLocale::setDefault(locale);
    QCOMPARE(FloatToTrimmedStr(value, decimals), shown);

    TFloatSpinEdit spin;
    // Lifting both bounds to infinity keeps values such as 12345678.5 and infinity from being
    // clamped to ±10.
    spin.SetMinValue(-Inf);
    spin.SetMaxValue(Inf);
    spin.SetDecimals(decimals);
    // Writing another value first makes the second SetValue a change, so the text is written
    // fresh; 42 is used unless the row's value is 42 itself.
    spin.SetValue(value == 42 ? 0 : 42);
    spin.SetValue(value);
    QCOMPARE(Edit(spin)->text(), shown);
    QCOMPARE(spin.ValueAsString(), shown);
    // What is shown can be typed back: it reads as a number that shows the same.
    if (!qIsInf(value)) {
        spin.SetValue(42);
        Edit(spin)->setText(shown);
        QCOMPARE(FloatToTrimmedStr(spin.Value(), decimals), shown);
        QCOMPARE(Edit(spin)->text(), shown);
    }
}

// Without an argument, ValueAsString uses the control's decimals, 2 by default, while an explicit
// count overrides it; the stored value keeps all its digits whatever is shown.
void TestFloatSpinEdit::valueAsString() {
    TFloatSpinEdit spin;
    spin.SetValue(1.23456);
    QCOMPARE(spin.ValueAsString(3), QStringLiteral("1.235"));
    QCOMPARE(spin.ValueAsString(), QStringLiteral("1.23"));
    QCOMPARE(spin.Value(), 1.23456);
}

// Formatting NaN must throw EAssertionFailed with this exact message, both with zero decimals and
// with two; reaching QFAIL means nothing was thrown.
void TestFloatSpinEdit::nanIsAProgrammingError() {
    for (const int decimals : {0, 2}) {
        try {
            FloatToTrimmedStr(std::numeric_limits<double>::quiet_NaN(), decimals);
            QFAIL("no assertion");
        } catch (const EAssertionFailed& e) {
            QCOMPARE(e.message(), QStringLiteral("Float is NAN!"));
        }
    }
}

// SetValue clamps into the default range of -10 to 10: infinity goes to the nearest bound and NaN
// to the lower bound. Every written value differs from the initial 0, so each row expects exactly
// one OnChange.
void TestFloatSpinEdit::clamp_data() {
    QTest::addColumn<double>("written");
    QTest::addColumn<double>("value");
    QTest::newRow("inside") << 5.25 << 5.25;
    QTest::newRow("on the lower bound") << -10.0 << -10.0;
    QTest::newRow("below") << -10.5 << -10.0;
    QTest::newRow("above") << 10.5 << 10.0;
    QTest::newRow("infinity") << Inf << 10.0;
    QTest::newRow("minus infinity") << -Inf << -10.0;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << -10.0;
}

void TestFloatSpinEdit::clamp() {
    QFETCH(double, written);
    QFETCH(double, value);
    TFloatSpinEdit spin;
    QSignalSpy changes(&spin, &TFloatSpinEdit::OnChange);
    spin.SetValue(written);
    QCOMPARE(spin.Value(), value);
    QCOMPARE(Edit(spin)->text(), FloatToTrimmedStr(value, 2));
    QCOMPARE(changes.count(), 1);
}

// Narrowing the bounds, decimals or increment leaves the value at 5 and fires nothing; the next
// step applies them. Down gives 5 - 0.25 = 4.75, clamped to the new maximum 1. After the bounds
// are widened, Up gives 1.25, shown as "1" with no decimals while the value keeps its fraction.
void TestFloatSpinEdit::boundsWaitForTheNextChange() {
    auto spin = SpinAt(5);
    QSignalSpy changes(spin.get(), &TFloatSpinEdit::OnChange);
    spin->SetMaxValue(1);
    spin->SetDecimals(0);
    spin->SetIncrement(0.25);
    QCOMPARE(spin->Value(), 5.0);
    QCOMPARE(Edit(*spin)->text(), QStringLiteral("5"));
    QCOMPARE(changes.count(), 0);
    QTest::keyClick(Edit(*spin), Qt::Key_Down);
    QCOMPARE(spin->Value(), 1.0);
    QCOMPARE(changes.count(), 1);
    spin->SetMinValue(0);
    spin->SetMaxValue(10);
    QTest::keyClick(Edit(*spin), Qt::Key_Up);
    QCOMPARE(spin->Value(), 1.25);
    QCOMPARE(Edit(*spin)->text(), QStringLiteral("1"));
}

// Plain arrows move by the increment 0.1 and Ctrl or Shift arrows by 1; Page Up steps down and
// Page Down steps up. The caret column is the expected cursor position after the key.
void TestFloatSpinEdit::keys_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("caret");
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("Up") << 0.0 << int(Qt::Key_Up) << none << 0.1 << 1;
    QTest::newRow("Up, clamped") << 9.95 << int(Qt::Key_Up) << none << 10.0 << 1;
    QTest::newRow("Down, clamped") << -9.95 << int(Qt::Key_Down) << none << -10.0 << 1;
    QTest::newRow("Ctrl+Up") << 0.0 << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::ControlModifier)
                             << 1.0 << 1;
    QTest::newRow("Shift+Down") << 0.0 << int(Qt::Key_Down)
                                << Qt::KeyboardModifiers(Qt::ShiftModifier) << -1.0 << 1;
    QTest::newRow("Page Up steps down") << 0.0 << int(Qt::Key_PageUp) << none << -1.0 << 1;
    QTest::newRow("Page Down steps up") << 0.0 << int(Qt::Key_PageDown) << none << 1.0 << 1;
    QTest::newRow("Page Down, clamped") << 9.5 << int(Qt::Key_PageDown) << none << 10.0 << 1;
    // Home and End never reach the edit: the caret stays where it was.
    QTest::newRow("Home") << 0.0 << int(Qt::Key_Home) << none << 10.0 << 1;
    QTest::newRow("End") << 0.0 << int(Qt::Key_End) << none << -10.0 << 1;
    QTest::newRow("other key") << 2.0 << int(Qt::Key_Left) << none << 2.0 << 0;
}

void TestFloatSpinEdit::keys() {
    QFETCH(double, start);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(double, value);
    QFETCH(int, caret);
    auto spin = SpinAt(start);
    // The caret is put at 1 first, so the expected column tells whether the control consumed the
    // key (the caret stays at 1) or the edit received it (Left moves it to 0).
    Edit(*spin)->setCursorPosition(1);
    QSignalSpy changes(spin.get(), &TFloatSpinEdit::OnChange);
    QTest::keyClick(Edit(*spin), Qt::Key(key), modifiers);
    QCOMPARE(spin->Value(), value);
    QCOMPARE(Edit(*spin)->text(), FloatToTrimmedStr(value, 2));
    QCOMPARE(Edit(*spin)->cursorPosition(), caret);
    // OnChange must fire only when the value actually moves; the Left row changes nothing, so it
    // expects none.
    QCOMPARE(changes.count(), value == start ? 0 : 1);
}

// The spin is a child of the recorder, so any key the spin does not consume reaches it. The four
// stepping keys must not arrive there, while F5 must, which shows that only stepping keys are
// kept.
void TestFloatSpinEdit::stepKeysStayInTheControl() {
    KeyRecorder parent;
    auto* spin = new TFloatSpinEdit(&parent);
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown})
        QTest::keyClick(Edit(*spin), key);
    QCOMPARE(parent.Keys, QList<int>());
    QTest::keyClick(Edit(*spin), Qt::Key_F5);
    QCOMPARE(parent.Keys, QList<int>{Qt::Key_F5});
}

// Buttons are found by their object names; pressing up at the upper bound 10 leaves the value
// unchanged, so that row expects no OnChange.
void TestFloatSpinEdit::buttons_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<double>("value");
    QTest::newRow("up") << 0.0 << "btnUp" << 0.1;
    QTest::newRow("up, clamped") << 9.95 << "btnUp" << 10.0;
    QTest::newRow("down") << 1.0 << "btnDown" << 0.9;
    QTest::newRow("down, clamped") << -9.95 << "btnDown" << -10.0;
    QTest::newRow("up, at the bound") << 10.0 << "btnUp" << 10.0;
}

void TestFloatSpinEdit::buttons() {
    QFETCH(double, start);
    QFETCH(QString, button);
    QFETCH(double, value);
    auto spin = SpinAt(start);
    spin->show();
    QSignalSpy changes(spin.get(), &TFloatSpinEdit::OnChange);
    QTest::mouseClick(spin->findChild<QToolButton*>(button), Qt::LeftButton);
    QCOMPARE(spin->Value(), value);
    QCOMPARE(Edit(*spin)->text(), FloatToTrimmedStr(value, 2));
    QCOMPARE(changes.count(), value == start ? 0 : 1);
}

// Typed text goes in one key at a time, so changes counts each intermediate value that differs.
// "-1.5" passes through "-" (still 3), -1, "-1." (still -1) and -1.5, giving 2; "2.256" gives 2,
// 2.2, 2.25 and 2.256, that is 4. Typed text stays as typed even when out of range ("12") or with
// a trailing zero ("2.50"), and a refused character is dropped. Pasted text that is not a number
// becomes "0" with the value 0, except text with no digits, which stays as pasted with the value
// unchanged.
void TestFloatSpinEdit::typing_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("changes");
    // Each row starts from the value 3 with the edit cleared.
    for (const NumberLocale& l : Locales) {
        auto row = [&](const char* name, const QString& typed, bool pasted, const QString& shown,
                       double value, int changes) {
            QTest::newRow(RowName(l, name))
                << l.Locale << typed << pasted << shown << value << changes;
        };
        auto typing = [&](const char* name, const char* typed, const char* shown, double value,
                          int changes) {
            row(name, In(l, typed), false, In(l, shown), value, changes);
        };
        auto pasting = [&](const char* name, const char* pasted, const char* shown, double value,
                           int changes) {
            row(name, In(l, pasted), true, In(l, shown), value, changes);
        };
        typing("digit", "5", "5", 5, 1);
        typing("negative fraction", "-1.5", "-1.5", -1.5, 2);
        typing("negative fraction below 1", "-0.5", "-0.5", -0.5, 2);
        typing("out of range, unclamped", "12", "12", 12, 2);
        typing("more decimals than shown", "2.256", "2.26", 2.256, 4);
        typing("trailing zero kept", "2.50", "2.50", 2.5, 2);
        typing("letter refused", "5x", "5", 5, 1);
        typing("cleared", "", "", 3, 0);
        typing("lone minus", "-", "-", 3, 0);
        pasting("pasted number", "-7.25", "-7.25", -7.25, 1);
        pasting("pasted no number", "1-2", "0", 0, 1);
        pasting("pasted letters and digits", "12abc", "0", 0, 1);
        pasting("pasted letters only", "abc", "abc", 3, 0);
        // The locale's group separator is refused when typed: "1", then the separator, then "5"
        // gives "15" through the values 1 and 15; a pasted grouped number such as "1,500.5"
        // becomes "0".
        const QString grouped = QStringLiteral("1") + l.GroupSeparator + QStringLiteral("5");
        row("group separator refused", grouped, false, QStringLiteral("15"), 15, 2);
        row("pasted group separators", grouped + In(l, "00.5"), true, QStringLiteral("0"), 0, 1);
    }
}

void TestFloatSpinEdit::typing() {
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(bool, pasted);
    QFETCH(QString, shown);
    QFETCH(double, value);
    QFETCH(int, changes);
    QLocale::setDefault(locale);
    auto spin = SpinAt(3);
    // The spy is connected before Clear, so the zero count of the "cleared" row proves that
    // emptying the edit fires nothing.
    QSignalSpy changed(spin.get(), &TFloatSpinEdit::OnChange);
    Clear(*spin);
    // insert puts the whole text in as one edit, as a paste would, while keyClicks sends one key
    // per character; filtering and the count of intermediate changes differ between the two.
    if (pasted)
        Edit(*spin)->insert(typed);
    else
        QTest::keyClicks(Edit(*spin), typed);
    QCOMPARE(Edit(*spin)->text(), shown);
    QCOMPARE(spin->Value(), value);
    QCOMPARE(changed.count(), changes);
}

// Where the locale's own minus sign is not the one on the keyboard, the typed one counts, and
// the edit goes on showing it.
void TestFloatSpinEdit::asciiMinusWhereTheLocaleHasAnother() {
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    // Confirms that Swedish really uses another minus sign, so accepting the ASCII "-" below
    // proves something.
    QCOMPARE_NE(swedish.negativeSign(), QStringLiteral("-"));
    QLocale::setDefault(swedish);
    auto spin = SpinAt(3);
    Clear(*spin);
    QTest::keyClicks(Edit(*spin), QStringLiteral("-1,5"));
    QCOMPARE(spin->Value(), -1.5);
    QCOMPARE(Edit(*spin)->text(), QStringLiteral("-1,5"));
}

// Leaving the edit clamps an out-of-range typed value to the bound and fires one change; an
// in-range text stays as typed, "5." staying "5.", with no change.
void TestFloatSpinEdit::leaving_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("changes");
    QTest::newRow("above the range") << "12"
                                     << "10" << 10.0 << 1;
    QTest::newRow("below the range") << "-12"
                                     << "-10" << -10.0 << 1;
    QTest::newRow("in range, left as typed") << "5."
                                             << "5." << 5.0 << 0;
}

void TestFloatSpinEdit::leaving() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(double, value);
    QFETCH(int, changes);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* spin = new TFloatSpinEdit;
    auto* other = new QLineEdit;
    layout->addWidget(spin);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    // QApplication::focusWidget reports focus only for the active window, so the checks below need
    // the window to be active first.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    spin->setFocus();
    QCOMPARE(QApplication::focusWidget(), Edit(*spin));
    // Entering the control selects its whole text, so the single Backspace below empties it.
    QCOMPARE(Edit(*spin)->selectedText(), QStringLiteral("0.0"));
    QTest::keyClick(Edit(*spin), Qt::Key_Backspace);
    QTest::keyClicks(Edit(*spin), typed);
    // While typing, the value follows the text without clamping; removing the point gives the
    // expected number, so "5." reads as 5 and "-12" as -12.
    QCOMPARE(spin->Value(), QString(typed).remove(u'.').toDouble());

    // The spy starts only now, so it counts just the change caused by leaving.
    QSignalSpy changed(spin, &TFloatSpinEdit::OnChange);
    other->setFocus();
    QCOMPARE(QApplication::focusWidget(), other);
    QCOMPARE(Edit(*spin)->text(), shown);
    QCOMPARE(spin->Value(), value);
    QCOMPARE(changed.count(), changes);
}

// Switching to another window and back, or opening a context menu, neither clamps nor selects.
void TestFloatSpinEdit::windowSwitchIsNoExit() {
    TFloatSpinEdit spin;
    Clear(spin);
    QTest::keyClicks(Edit(spin), QStringLiteral("12"));
    // Focus lost to another window or to a popup keeps the unclamped 12, and regaining it selects
    // nothing.
    for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent away(QEvent::FocusOut, reason);
        QApplication::sendEvent(Edit(spin), &away);
        QCOMPARE(spin.Value(), 12.0);
        QFocusEvent back(QEvent::FocusIn, reason);
        QApplication::sendEvent(Edit(spin), &back);
        QVERIFY(!Edit(spin)->hasSelectedText());
    }
    // A Tab focus-out is a real exit: it clamps 12 to 10, and a Tab focus-in then selects the
    // whole new text.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(Edit(spin), &leave);
    QCOMPARE(spin.Value(), 10.0);
    QFocusEvent enter(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(Edit(spin), &enter);
    QCOMPARE(Edit(spin)->selectedText(), QStringLiteral("10"));
}

void TestFloatSpinEdit::changeFiresOncePerNewValue() {
    TFloatSpinEdit spin;
    QSignalSpy changes(&spin, &TFloatSpinEdit::OnChange);
    spin.SetValue(5);
    // Writing the same value again fires nothing more.
    spin.SetValue(5);
    QCOMPARE(changes.count(), 1);
    // Texts that read as the same number.
    QTest::keyClicks(Edit(spin), QStringLiteral(".0"));
    QCOMPARE(Edit(spin)->text(), QStringLiteral("5.0"));
    // The count of 2 below proves three things: appending ".0" to "5" was no change, End to -10
    // fired once, and SetValue(-10) on an equal value fired nothing.
    QTest::keyClick(Edit(spin), Qt::Key_End);
    spin.SetValue(-10);
    QCOMPARE(changes.count(), 2);
}

void TestFloatSpinEdit::loadingFiresNothing() {
    TFloatSpinEdit spin;
    QSignalSpy changes(&spin, &TFloatSpinEdit::OnChange);
    // While loading, SetValue still rewrites the text but keeps OnChange silent; once loading
    // ends, the next different value fires again.
    spin.setLoading(true);
    spin.SetValue(5);
    QCOMPARE(Edit(spin)->text(), QStringLiteral("5"));
    QCOMPARE(changes.count(), 0);
    spin.setLoading(false);
    spin.SetValue(6);
    QCOMPARE(changes.count(), 1);
}

void TestFloatSpinEdit::composedCharactersAreFiltered() {
    auto spin = SpinAt(3);
    // Committed input-method text passes the same character filter as keys: "x" is dropped and "4"
    // is appended after "3", giving 34.
    QInputMethodEvent letter;
    letter.setCommitString(QStringLiteral("x"));
    QApplication::sendEvent(Edit(*spin), &letter);
    QCOMPARE(Edit(*spin)->text(), QStringLiteral("3"));
    QInputMethodEvent digit;
    digit.setCommitString(QStringLiteral("4"));
    QApplication::sendEvent(Edit(*spin), &digit);
    QCOMPARE(Edit(*spin)->text(), QStringLiteral("34"));
    QCOMPARE(spin->Value(), 34.0);
}

QTEST_MAIN(TestFloatSpinEdit)
#include "TestFloatSpinEdit.moc"
