/*
 * Checks the message box helpers: ConvertCRLFTokens turns the literal token CRLF into a CR LF line
 * break, and MsgGeneric, MsgWarning and MsgError build a caption from the application display name
 * and pass text and flags on to a presenter. Each test creates a RecordingMessageBoxPresenter on
 * the stack and expects every box shown while it exists to appear in its boxes() list. Its
 * constructor argument sets the answer that those boxes return.
 */
#include "MessageBoxes.h"
#include "RecordingMessageBoxPresenter.h"

#include <QApplication>
#include <QTest>

class TestMessageBoxes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void convertCRLFTokens_data();
    void convertCRLFTokens();
    void msgGeneric_data();
    void msgGeneric();
    void emptyTextShowsNothing();
    void answerIsReturned();
};

void TestMessageBoxes::initTestCase() {
    // Captions are built from this display name, so it is set once before any test runs.
    QApplication::setApplicationDisplayName(QStringLiteral("Pelliwick"));
}

void TestMessageBoxes::convertCRLFTokens_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // One blank on each side of the token is absorbed together with the token.
    QTest::newRow("blanks absorbed") << "One CRLF Two"
                                     << "One\r\nTwo";
    QTest::newRow("no blanks") << "OneCRLFTwo"
                               << "One\r\nTwo";
    // Only one blank per side is removed, so with two blanks on each side one blank stays before
    // the break and one after it.
    QTest::newRow("second blank stays") << "One  CRLF  Two"
                                        << "One \r\n Two";
    // Matching is case-sensitive, so a lower-case token is left as it is.
    QTest::newRow("lower case left alone") << "One crlf Two"
                                           << "One crlf Two";
    QTest::newRow("two tokens") << "A CRLF B CRLF C"
                                << "A\r\nB\r\nC";
    QTest::newRow("none") << "plain"
                          << "plain";
}

void TestMessageBoxes::convertCRLFTokens() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ConvertCRLFTokens(text), expected);
}

void TestMessageBoxes::msgGeneric_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    // kind selects the call: 0 is MsgGeneric with no caption and icon -1, which yields the bare
    // display name and flags 64; 1 and 2 are the warning and error shortcuts with their suffixed
    // captions; 3 passes its own caption and icon, which come back as the display name plus " -
    // Note" and flags 48.
    QTest::newRow("no caption, negative icon") << 0 << "Pelliwick" << 64;
    QTest::newRow("warning") << 1 << "Pelliwick - Warning" << 48;
    QTest::newRow("error") << 2 << "Pelliwick - Error" << 16;
    QTest::newRow("own caption and icon") << 3 << "Pelliwick - Note" << 48;
}

void TestMessageBoxes::msgGeneric() {
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    RecordingMessageBoxPresenter boxes;
    const QString text = QStringLiteral("Line CRLF next");
    switch (kind) {
    case 0:
        MsgGeneric(text, QString(), -1);
        break;
    case 1:
        MsgWarning(text);
        break;
    case 2:
        MsgError(text);
        break;
    default:
        MsgGeneric(text, QStringLiteral("Note"), 48);
    }
    // Each call shows exactly one box, and the token in its text has already been converted.
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].caption, caption);
    QCOMPARE(boxes.boxes()[0].text, QStringLiteral("Line\r\nnext"));
    QCOMPARE(boxes.boxes()[0].flags, icon);
}

void TestMessageBoxes::emptyTextShowsNothing() {
    RecordingMessageBoxPresenter boxes;
    // Empty text shows no box and returns 0, whatever caption and icon are given.
    QCOMPARE(MsgError(QString()), 0);
    QCOMPARE(MsgGeneric(QString(), QStringLiteral("x"), 16), 0);
    QVERIFY(boxes.boxes().isEmpty());
}

void TestMessageBoxes::answerIsReturned() {
    // The argument is the answer every recorded box returns, and MsgWarning hands it back to its
    // caller.
    RecordingMessageBoxPresenter boxes(MessageBoxPresenter::idCancel);
    QCOMPARE(MsgWarning(QStringLiteral("careful")), MessageBoxPresenter::idCancel);
}

QTEST_MAIN(TestMessageBoxes)
#include "TestMessageBoxes.moc"
