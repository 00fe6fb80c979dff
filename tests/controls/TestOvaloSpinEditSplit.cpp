/*
 * Checks the composite TOvaloSpinEditSplit, made of a front QLabel, an inner TOvaloSpinEdit and an
 * end QLabel, found by the object names LabelFront, Spin and LabelEnd. It checks the defaults and
 * that the parts sit from left to right. It checks that the composite widens when a caption grows
 * or when its own or inherited font grows. It also checks that a value set on either the composite
 * or the inner spin reads back through both.
 */
#include "TOvaloSpinEdit.h"
#include "TOvaloSpinEditSplit.h"

#include <QLabel>
#include <QTest>

class TestOvaloSpinEditSplit : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void partsSitLeftToRight();
    void refits_data();
    void refits();
    void valueIsTheSpinsValue();

private:
    // The labels are looked up by object name, so renaming them inside the composite makes these
    // return null and the checks fail.
    static QLabel* front(const TOvaloSpinEditSplit& split) {
        return split.findChild<QLabel*>(QStringLiteral("LabelFront"));
    }
    static QLabel* end(const TOvaloSpinEditSplit& split) {
        return split.findChild<QLabel*>(QStringLiteral("LabelEnd"));
    }
};

void TestOvaloSpinEditSplit::defaults() {
    TOvaloSpinEditSplit split;
    QCOMPARE(split.Caption1(), QStringLiteral("Front label"));
    QCOMPARE(split.Caption2(), QStringLiteral("%"));
    QVERIFY(front(split));
    QCOMPARE(front(split)->text(), QStringLiteral("Front label"));
    QVERIFY(end(split));
    QCOMPARE(end(split)->text(), QStringLiteral("%"));
    TOvaloSpinEdit* spin = split.Spin();
    QVERIFY(spin);
    QCOMPARE(spin->objectName(), QStringLiteral("Spin"));
    QCOMPARE(spin->parent(), &split);
    QCOMPARE(spin->MinValue(), 0);
    // The inner spin starts at 0..10; valueIsTheSpinsValue relies on this when 25 comes back as
    // 10.
    QCOMPARE(spin->MaxValue(), 10);
    QCOMPARE(spin->width(), 50);
    QCOMPARE(split.height(), 22);
    QCOMPARE(split.Value(), 0);
}

void TestOvaloSpinEditSplit::partsSitLeftToRight() {
    TOvaloSpinEditSplit split;
    split.show();
    // Shown and exposed first, so the children have been placed before their geometry is read.
    QVERIFY(QTest::qWaitForWindowExposed(&split));
    const QLabel* frontLabel = front(split);
    const QLabel* endLabel = end(split);
    QCOMPARE(frontLabel->x(), 0);
    QVERIFY(frontLabel->geometry().right() < split.Spin()->x());
    QVERIFY(split.Spin()->geometry().right() < endLabel->x());
    // The composite's width ends two pixels past the end label's right edge.
    QCOMPARE(split.width(), endLabel->x() + endLabel->width() + 2);
}

enum class Change { Caption1, Caption2, Font, Parent };

void TestOvaloSpinEditSplit::refits_data() {
    QTest::addColumn<Change>("change");
    QTest::newRow("front caption") << Change::Caption1;
    QTest::newRow("end caption") << Change::Caption2;
    QTest::newRow("font") << Change::Font;
    QTest::newRow("parent with a larger font") << Change::Parent;
}

void TestOvaloSpinEditSplit::refits() {
    QFETCH(Change, change);
    QWidget bigParent;
    QFont big = bigParent.font();
    // Doubling the point size gives a font that is surely larger, for both the direct case and the
    // inherited one.
    big.setPointSize(big.pointSize() * 2);
    bigParent.setFont(big);
    TOvaloSpinEditSplit split;
    // Taken from a fresh split, with the default captions and font.
    const int before = split.width();
    switch (change) {
    case Change::Caption1:
        split.SetCaption1(QStringLiteral("A considerably longer front caption"));
        break;
    case Change::Caption2:
        split.SetCaption2(QStringLiteral("percent of the whole"));
        break;
    case Change::Font:
        split.setFont(big);
        break;
    case Change::Parent:
        // Reparenting makes the split inherit bigParent's larger font, which must refit it just as
        // setFont does.
        split.setParent(&bigParent);
        break;
    }
    QVERIFY(split.width() > before);
}

void TestOvaloSpinEditSplit::valueIsTheSpinsValue() {
    TOvaloSpinEditSplit split;
    split.SetValue(7);
    QCOMPARE(split.Spin()->Value(), 7);
    // 25 is above the spin's maximum of 10, so the value is clamped.
    split.SetValue(25);
    QCOMPARE(split.Value(), 10);
    // A value set on the inner spin directly is the one the composite reports.
    split.Spin()->SetValue(3);
    QCOMPARE(split.Value(), 3);
}

QTEST_MAIN(TestOvaloSpinEditSplit)
#include "TestOvaloSpinEditSplit.moc"
