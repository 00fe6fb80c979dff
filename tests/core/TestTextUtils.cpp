/*
 * Checks the TextUtils helpers through data-driven rows covering character and line-break
 * replacement, trimming of trailing breaks, and replacement of characters above 255. The rows also
 * cover ASCII detection, 1-based substring and position lookups, and byte counting. Where a
 * surrogate pair appears, the helpers treat each half as a character of its own. The rows keep to
 * edge cases: empty text, nul characters, absent characters and bounds past either end.
 */
#include "TextUtils.h"

#include <QTest>
#include <limits>

namespace {

// Joins the two parts around one nul character, so the nul sits inside the text.
QString WithNul(const QString& before, const QString& after) {
    return before + QChar(0) + after;
}

} // namespace

class TestTextUtils : public QObject {
    Q_OBJECT

private slots:
    void replaceChar_data();
    void replaceChar();
    void replaceEnters_data();
    void replaceEnters();
    void removeLastEnter_data();
    void removeLastEnter();
    void replaceUnicodeChars_data();
    void replaceUnicodeChars();
    void hasNonAscii_data();
    void hasNonAscii();
    void copyTo_data();
    void copyTo();
    void lastChar_data();
    void lastChar();
    void lastPos_data();
    void lastPos();
    void countChar_data();
    void countChar();
};

void TestTextUtils::replaceChar_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("find");
    QTest::addColumn<QChar>("replace");
    QTest::addColumn<QString>("expected");
    QTest::newRow("every occurrence") << "a.b.c." << QChar(u'.') << QChar(u'/') << "a/b/c/";
    QTest::newRow("absent") << "abc" << QChar(u'x') << QChar(u'y') << "abc";
    // Matching is exact; case is not folded.
    QTest::newRow("case matters") << "aA" << QChar(u'a') << QChar(u'b') << "bA";
    QTest::newRow("empty") << "" << QChar(u'a') << QChar(u'b') << "";
    QTest::newRow("nul") << WithNul(QStringLiteral("a"), QStringLiteral("b")) << QChar(0)
                         << QChar(u' ') << "a b";
}

void TestTextUtils::replaceChar() {
    QFETCH(QString, text);
    QFETCH(QChar, find);
    QFETCH(QChar, replace);
    QFETCH(QString, expected);
    const QString original = text;
    // ReplaceCharF returns a changed copy and leaves its argument alone, while ReplaceChar changes
    // the string in place; both must give the same text.
    QCOMPARE(ReplaceCharF(text, find, replace), expected);
    QCOMPARE(text, original);
    ReplaceChar(text, find, replace);
    QCOMPARE(text, expected);
}

void TestTextUtils::replaceEnters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("replaceWith");
    QTest::addColumn<QString>("expected");
    // Each CR and each LF is replaced on its own, so CR LF becomes two copies of the replacement.
    QTest::newRow("CR LF gives two") << "a\r\nb"
                                     << " "
                                     << "a  b";
    QTest::newRow("LF alone") << "a\nb"
                              << " "
                              << "a b";
    QTest::newRow("CR alone") << "a\rb"
                              << " "
                              << "a b";
    QTest::newRow("LF CR") << "a\n\rb"
                           << "|"
                           << "a||b";
    QTest::newRow("removed") << "a\r\nb\n"
                             << ""
                             << "ab";
    QTest::newRow("longer replacement") << "a\nb"
                                        << "<br>"
                                        << "a<br>b";
    // LF is replaced first and CR afterwards over the whole result. The LF becomes "<\r>", then
    // its CR becomes "<\r>" again, giving "<<\r>>".
    QTest::newRow("CR in replacement replaced again") << "a\nb"
                                                      << "<\r>"
                                                      << "a<<\r>>b";
    QTest::newRow("no break") << "ab"
                              << " "
                              << "ab";
    QTest::newRow("empty") << ""
                           << " "
                           << "";
}

void TestTextUtils::replaceEnters() {
    QFETCH(QString, text);
    QFETCH(QString, replaceWith);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceEnters(text, replaceWith), expected);
}

void TestTextUtils::removeLastEnter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("CR LF") << "ab\r\n"
                           << "ab";
    QTest::newRow("LF") << "ab\n"
                        << "ab";
    QTest::newRow("LF LF") << "ab\n\n"
                           << "ab";
    QTest::newRow("LF CR") << "ab\n\r"
                           << "ab";
    // At most two trailing break characters go, in any mix of CR and LF: from "\r\r\n" the last
    // two go and one CR stays.
    QTest::newRow("at most two") << "ab\r\r\n"
                                 << "ab\r";
    QTest::newRow("no break") << "ab"
                              << "ab";
    QTest::newRow("inner break kept") << "a\nb"
                                      << "a\nb";
    QTest::newRow("lone CR") << "\r"
                             << "";
    // Text made only of breaks ends up empty.
    QTest::newRow("only breaks") << "\r\n"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTextUtils::removeLastEnter() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(RemoveLastEnter(text), expected);
}

void TestTextUtils::replaceUnicodeChars_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("latin-1 kept") << "café ÿ"
                                  << "café ÿ";
    QTest::newRow("omega replaced") << "aΩb"
                                    << "a_b";
    // Code 255 is kept and 256 is the first replaced. Each half of a surrogate pair is replaced
    // separately, so one emoji gives two underscores.
    QTest::newRow("first above 255") << "Ā"
                                     << "_";
    QTest::newRow("each surrogate half") << "x😀"
                                         << "x__";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTextUtils::replaceUnicodeChars() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceUnicodeChars(text, u'_'), expected);
}

void TestTextUtils::hasNonAscii_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("ascii") << "abc" << false;
    QTest::newRow("e acute") << "abé" << true;
    // 127 still counts as ASCII; 128 is the first code that makes HasNonAscii true.
    QTest::newRow("code 127") << "\x7f" << false;
    QTest::newRow("code 128") << QString(QChar(128)) << true;
    QTest::newRow("empty") << "" << false;
}

void TestTextUtils::hasNonAscii() {
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(HasNonAscii(text), expected);
}

void TestTextUtils::copyTo_data() {
    constexpr qsizetype Min = std::numeric_limits<qsizetype>::min();
    constexpr qsizetype Max = std::numeric_limits<qsizetype>::max();
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<qsizetype>("to");
    QTest::addColumn<QString>("expected");
    // Positions are 1-based with both ends included: 2 to 4 of "abcdef" is "bcd".
    QTest::newRow("inner range") << "abcdef" << qsizetype(2) << qsizetype(4) << "bcd";
    QTest::newRow("to before from") << "abc" << qsizetype(1) << qsizetype(0) << "";
    QTest::newRow("one character") << "abc" << qsizetype(3) << qsizetype(3) << "c";
    QTest::newRow("cut at the end") << "abc" << qsizetype(2) << qsizetype(10) << "bc";
    QTest::newRow("starts past the end") << "abc" << qsizetype(4) << qsizetype(9) << "";
    // A start before the text keeps the length to - from + 1, here 3, and takes it from the first
    // character, so 0 to 2 gives "abc", not "ab".
    QTest::newRow("start before the text keeps the count")
        << "abcdef" << qsizetype(0) << qsizetype(2) << "abc";
    // The extreme qsizetype bounds still give the whole text.
    QTest::newRow("extreme bounds") << "abc" << Min << Max << "abc";
    QTest::newRow("empty") << "" << qsizetype(1) << qsizetype(1) << "";
}

void TestTextUtils::copyTo() {
    QFETCH(QString, text);
    QFETCH(qsizetype, from);
    QFETCH(qsizetype, to);
    QFETCH(QString, expected);
    QCOMPARE(CopyTo(text, from, to), expected);
}

void TestTextUtils::lastChar_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("word") << "abc"
                          << "c";
    QTest::newRow("single") << "a"
                            << "a";
    // LastChar returns the last UTF-16 unit as a string, so an emoji gives only its low half, and
    // empty text gives an empty string.
    QTest::newRow("surrogate pair gives its low half") << "😀" << QString(QChar(0xDE00));
    QTest::newRow("empty") << ""
                           << "";
}

void TestTextUtils::lastChar() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(LastChar(text), expected);
}

void TestTextUtils::lastPos_data() {
    QTest::addColumn<QChar>("c");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("expected");
    // LastPos gives the 1-based position of the last match, and 0 when there is none, the same as
    // for empty text.
    QTest::newRow("last of several") << QChar(u'.') << "a.b.c" << qsizetype(4);
    QTest::newRow("first position") << QChar(u'a') << "abc" << qsizetype(1);
    QTest::newRow("last position") << QChar(u'c') << "abc" << qsizetype(3);
    QTest::newRow("absent") << QChar(u'x') << "a.b.c" << qsizetype(0);
    QTest::newRow("case matters") << QChar(u'A') << "abc" << qsizetype(0);
    QTest::newRow("empty") << QChar(u'.') << "" << qsizetype(0);
}

void TestTextUtils::lastPos() {
    QFETCH(QChar, c);
    QFETCH(QString, text);
    QFETCH(qsizetype, expected);
    QCOMPARE(LastPos(c, text), expected);
}

void TestTextUtils::countChar_data() {
    QTest::addColumn<char>("c");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("expected");
    QTest::newRow("several") << 'a' << QByteArray("banana") << qsizetype(3);
    QTest::newRow("absent") << 'x' << QByteArray("banana") << qsizetype(0);
    QTest::newRow("nul bytes") << '\0' << QByteArrayLiteral("a\0b\0") << qsizetype(2);
    // Bytes are compared as they are, so nul bytes and bytes above 127 count like any other.
    QTest::newRow("byte above 127") << '\xE9' << QByteArray("caf\xE9 \xE9t\xE9") << qsizetype(3);
    QTest::newRow("empty") << 'a' << QByteArray() << qsizetype(0);
}

void TestTextUtils::countChar() {
    QFETCH(char, c);
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, expected);
    QCOMPARE(CountChar(c, text), expected);
}

// The tests run without an application object.
QTEST_APPLESS_MAIN(TestTextUtils)
#include "TestTextUtils.moc"
