/*
 * Checks MatchesMask, a wildcard matcher for file names, against a table of name and mask pairs,
 * and checks that masks with broken bracket sets raise an Exception whose message quotes the mask.
 * The table covers whole-name matching, case folding for ASCII letters only, "*" and "?" with
 * backtracking, and bracket sets with ranges, lists and "!" negation. Each row of matches_data
 * feeds the matches slot once through Qt's data-driven columns, read back by QFETCH in the same
 * order.
 */
#include "Exception.h"
#include "MatchesMask.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestMatchesMask : public QObject {
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
    void malformedMaskRaises_data();
    void malformedMaskRaises();
};

void TestMatchesMask::matches_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("expected");

    // Wraps QTest::newRow so that each row is a single call, with values in column order: name,
    // mask, expected.
    const auto row = [](const char* tag, const QString& name, const QString& mask, bool expected) {
        QTest::newRow(tag) << name << mask << expected;
    };

    row("plain equal", u"Inbox"_s, u"Inbox"_s, true);
    row("plain is not a prefix match", u"Inbox.msf"_s, u"Inbox"_s, false);
    row("plain is not a suffix match", u"Inbox"_s, u"Inbox.msf"_s, false);
    row("ascii letters ignore case", u"A.TXT"_s, u"a.txt"_s, true);
    row("other letters keep case", u"\u00e4.txt"_s, u"\u00c4.txt"_s, false);
    // An empty mask is not read as "match all". Only "*" matches any name, including an empty one.
    row("empty mask matches nothing", u"a"_s, QString(), false);
    row("star alone", u"anything.at.all"_s, u"*"_s, true);
    row("star matches empty name", QString(), u"*"_s, true);
    row("star matches empty run", u"a.txt"_s, u"a*.txt"_s, true);
    // "*.*" is taken literally, so the dot must appear in the name. A name without a dot fails,
    // while a leading or trailing dot is enough.
    row("star dot star needs a dot: README", u"README"_s, u"*.*"_s, false);
    row("star dot star needs a dot: Inbox", u"Inbox"_s, u"*.*"_s, false);
    row("star dot star: a.txt", u"a.txt"_s, u"*.*"_s, true);
    row("star dot star: leading dot", u".profile"_s, u"*.*"_s, true);
    row("star dot star: trailing dot", u"a."_s, u"*.*"_s, true);
    row("extension upper-case mask", u"a.txt"_s, u"*.TXT"_s, true);
    row("extension must end the name", u"a.txt.bak"_s, u"*.txt"_s, false);
    row("question mark takes one", u"abc"_s, u"a?c"_s, true);
    row("question mark needs one", u"ac"_s, u"a?c"_s, false);
    row("question mark takes only one", u"abbc"_s, u"a?c"_s, false);
    // A character above U+FFFF is two UTF-16 code units, so "?" must step over a whole code point
    // rather than one QChar.
    row("question mark takes a surrogate pair", u"\U0001F600"_s, u"?"_s, true);
    row("dot is literal", u"aXb"_s, u"a.b"_s, false);
    row("backslash is literal", u"a\\b"_s, u"a\\b"_s, true);
    row("blank is part of the mask", u" x.b"_s, u" *.b"_s, true);
    row("blank is required", u"x.b"_s, u" *.b"_s, false);
    // The first "abc" in the name is not the last one. The star has to give back and retry, and
    // the name matches only once the star covers "xxabc".
    row("stars backtrack", u"xxabcabc"_s, u"*abc"_s, true);
    row("stars in the middle", u"aXbYc"_s, u"a*b*c"_s, true);
    row("stars in the middle, missing end", u"aXbY"_s, u"a*b*c"_s, false);
    row("doubled stars", u"abc"_s, u"a**c"_s, true);
    row("star then question mark", u"ab"_s, u"*?"_s, true);
    row("star then question mark, empty name", QString(), u"*?"_s, false);
    // Sixty 'a's, ten stars and a final 'b' that never matches. Trying every split would take
    // exponential time, so this row checks that the failure comes back promptly.
    row("many stars fail without blowing up", QString(60, u'a'), u"*a*a*a*a*a*a*a*a*a*a*b"_s,
        false);
    row("many stars succeed", QString(60, u'a') + u'b', u"*a*a*a*a*a*a*a*a*a*a*b"_s, true);
    row("range inside", u"cx"_s, u"[a-f]x"_s, true);
    row("range outside", u"gx"_s, u"[a-f]x"_s, false);
    row("range ignores ascii case", u"C"_s, u"[a-f]"_s, true);
    row("range takes one character only", u"ab"_s, u"[a-f]"_s, false);
    row("list member", u"b"_s, u"[abc]"_s, true);
    row("list non-member", u"d"_s, u"[abc]"_s, false);
    row("negated set excludes", u"a"_s, u"[!a-f]"_s, false);
    row("negated set ignores ascii case", u"A"_s, u"[!a-f]"_s, false);
    row("negated set includes others", u"g"_s, u"[!a-f]"_s, true);
    row("negated set needs a character", QString(), u"[!a-f]"_s, false);
    row("leading dash is literal", u"-"_s, u"[-a]"_s, true);
    row("trailing dash is literal", u"-"_s, u"[a-]"_s, true);
    row("star and question mark inside a set are literal", u"*"_s, u"[*?]"_s, true);
    row("question mark inside a set does not match anything", u"x"_s, u"[*?]"_s, false);
    row("set with star around", u"Inbox.msf"_s, u"*.[m]sf"_s, true);
    // The first "[" opens a set whose only member is "[". The mask then reads as that set, then
    // "1", then a literal "]".
    row("opening bracket as a set member", u"[1]"_s, u"[[]1]"_s, true);
}

void TestMatchesMask::matches() {
    QFETCH(QString, name);
    QFETCH(QString, mask);
    QFETCH(bool, expected);

    QCOMPARE(MatchesMask(name, mask), expected);
}

void TestMatchesMask::malformedMaskRaises_data() {
    QTest::addColumn<QString>("mask");

    QTest::newRow("set never closed") << u"*.[ab"_s;
    QTest::newRow("bracket at the end") << u"a["_s;
    QTest::newRow("negated set never closed") << u"[!"_s;
    // A range whose start lies above its end is an error, not an empty set.
    QTest::newRow("reversed range") << u"[z-a]"_s;
    // "[]" is rejected rather than read as a set starting with "]". The same holds for "[!]".
    QTest::newRow("empty set") << u"a[]"_s;
    QTest::newRow("empty negated set") << u"[!]"_s;
}

void TestMatchesMask::malformedMaskRaises() {
    QFETCH(QString, mask);

    // Raised even for a name that would fail before reaching the set.
    QString message;
    // If nothing is thrown, message stays empty and the startsWith check fails, printing the empty
    // text.
    try {
        MatchesMask(u"zzz"_s, mask);
    } catch (const Exception& e) {
        message = e.message();
    }
    QVERIFY2(message.startsWith(u"Invalid mask: "_s), qPrintable(message));
    // The message must contain the mask exactly as it was given.
    QVERIFY(message.contains(mask));
}

QTEST_GUILESS_MAIN(TestMatchesMask)
#include "TestMatchesMask.moc"
