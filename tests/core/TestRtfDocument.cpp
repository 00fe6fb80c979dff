/*
 * Checks TRtfDocument in both directions. One test builds a document with AddColor, AddParagraph
 * and AddRun and compares ToRtf with the exact expected text. Another reads RTF with FromRtf
 * through a table of rows, and a third writes a document and reads it back. Looks flattens a
 * document into one string per paragraph, so a parsed document and a built one compare run by run.
 * TColor keeps red in the low byte: 0x0000FF is written as \red255, and \cf2 naming
 * \red0\green0\blue255 reads back as ff0000.
 */
#include "TRtfDocument.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Each paragraph as its runs, "text|rrggbb" (or "text|auto"), "|b" for bold, joined by " + ".
QStringList Looks(const TRtfDocument& Document) {
    QStringList paragraphs;
    for (const TRtfDocument::Paragraph& paragraph : Document.Paragraphs()) {
        QStringList runs;
        for (const TRtfDocument::Run& run : paragraph) {
            QString look = run.Text + u'|';
            // The colour prints as six hex digits with leading zeros, so 0xFF gives "0000ff";
            // AutoColor prints "auto" instead.
            look += run.Color == TRtfDocument::AutoColor
                        ? u"auto"_s
                        : QStringLiteral("%1").arg(run.Color, 6, 16, QLatin1Char('0'));
            if (run.Bold)
                look += u"|b"_s;
            runs.append(look);
        }
        paragraphs.append(runs.join(u" + "_s));
    }
    return paragraphs;
}

} // namespace

class TestRtfDocument : public QObject {
    Q_OBJECT

private slots:
    void toRtf();
    void fromRtf_data();
    void fromRtf();
    void roundTrip();
};

void TestRtfDocument::toRtf() {
    TRtfDocument document(u"Tahoma"_s);
    // Indexes start at 1 because entry 0 of the written table is the empty auto entry. Adding a
    // colour that is already present gives back its index, as the 2 below shows.
    QCOMPARE(document.AddColor(0x0000FF), 1);
    document.AddParagraph(u"red {1} \\ \u00e9\t\u0001"_s, 0x0000FF, true);
    document.AddParagraph(QString(), 0x00FF00, false);
    document.AddParagraph(u"auto"_s, TRtfDocument::AutoColor, false);
    document.AddRun(u" then blue"_s, 0xFF0000, true);
    QCOMPARE(document.AddColor(0x00FF00), 2);
    QCOMPARE(document.Colors(), (QList<TColor>{0x0000FF, 0x00FF00, 0xFF0000}));
    QCOMPARE(document.ToRtf(), u"{\\rtf1\\ansi\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Tahoma;}}\r\n"
                               "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;"
                               "\\red0\\green0\\blue255;}\r\n"
                               "\\pard\\f0\\cf1\\b red \\{1\\} \\\\ \\u233?\\tab \\'01\\par\r\n"
                               "\\pard\\f0\\cf2\\b0 \\par\r\n"
                               "\\pard\\f0\\cf0\\b0 auto\\cf3\\b  then blue\\par\r\n"
                               "}"_s);
}

void TestRtfDocument::fromRtf_data() {
    QTest::addColumn<QString>("rtf");
    QTest::addColumn<QStringList>("paragraphs");

    const QString table =
        u"{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"_s;
    QTest::newRow("no paragraph") << u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}}"_s << QStringList();
    // An empty paragraph still yields one run carrying the colour and weight in force at \par.
    QTest::newRow("empty paragraph keeps its look")
        << table + u"\\cf2\\b\\par}"_s << QStringList{u"|ff0000|b"_s};
    QTest::newRow("colour and weight switch within a paragraph")
        << table + u"\\cf1 red\\cf0  auto \\b bold\\b0\\par}"_s
        << QStringList{u"red|0000ff +  auto |auto + bold|auto|b"_s};
    QTest::newRow("groups give their format back")
        << table + u"a{\\cf1\\b b}c\\par}"_s << QStringList{u"a|auto + b|0000ff|b + c|auto"_s};
    QTest::newRow("plain resets colour and weight")
        << table + u"\\cf2\\b a\\plain b\\par}"_s << QStringList{u"a|ff0000|b + b|auto"_s};
    QTest::newRow("colour beyond the table")
        << table + u"\\cf9 a\\par}"_s << QStringList{u"a|auto"_s};
    QTest::newRow("escaped characters")
        << u"{\\rtf1 \\{\\}\\\\\\~\\_\\-x\\tab\\emdash\\'e9\\'80\\par}"_s
        << QStringList{u"{}\\\u00a0\u2011x\t\u2014\u00e9\u20ac|auto"_s};
    QTest::newRow("unicode with its fallback skipped")
        << u"{\\rtf1 \\u8364?\\u-10179?\\u-8704?\\uc2\\u8364\\'80?x\\uc0\\u8364 y\\par}"_s
        << QStringList{u"\u20ac\U0001F600\u20acx\u20acy|auto"_s};
    QTest::newRow("fallback ends with its group")
        << u"{\\rtf1 {\\uc3\\u8364 a}b\\par}"_s << QStringList{u"\u20acb|auto"_s};
    QTest::newRow("8-bit text is the Windows code page")
        << u"{\\rtf1 caf\u00e9 \u0093q\u0094\\par}"_s
        << QStringList{u"caf\u00e9 \u201cq\u201d|auto"_s};
    QTest::newRow("line breaks in the source are no text")
        << u"{\\rtf1 a\r\nb\\\r\nc\\line d\\par}"_s
        << QStringList{u"ab|auto"_s, u"c|auto"_s, u"d|auto"_s};
    // \bin3 takes the next three characters as raw data, so their braces and backslash do not
    // count; of the field only the fldrslt text is kept.
    QTest::newRow("destinations passed over")
        << u"{\\rtf1{\\*\\generator Writer;}{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}"
           "{\\*\\unknown x}{\\pict\\bin3 {}\\ }{\\field{\\*\\fldinst HYPERLINK}{\\fldrslt shown}}"
           "\\par}"_s
        << QStringList{u"shown|auto"_s};
    QTest::newRow("last paragraph without par")
        << u"{\\rtf1 a\\par b}"_s << QStringList{u"a|auto"_s, u"b|auto"_s};
    QTest::newRow("unbalanced braces") << u"{\\rtf1 a}}b\\par"_s << QStringList{u"ab|auto"_s};
}

void TestRtfDocument::fromRtf() {
    QFETCH(QString, rtf);
    QTEST(Looks(TRtfDocument::FromRtf(rtf)), "paragraphs");
}

void TestRtfDocument::roundTrip() {
    TRtfDocument document(u"Sans {Serif}"_s);
    document.AddParagraph(u" lead and \\ {}\t\u0007 \u00e9\u20ac\U0001F600"_s, 0x5E005E, false);
    // The run's text starts with a digit right after the \b switch, so the writer has to end the
    // control word before it.
    document.AddRun(u"9 digits after a switch"_s, 0x5E005E, true);
    document.AddParagraph(QString(), 0x808080, true);
    document.AddParagraph(u"?"_s, TRtfDocument::AutoColor, false);
    document.AddRun(u"x"_s, 0x0000FF, false);
    const QString rtf = document.ToRtf();
    QVERIFY(TRtfDocument::IsRtf(rtf));
    QCOMPARE(Looks(TRtfDocument::FromRtf(rtf)), Looks(document));
}

QTEST_GUILESS_MAIN(TestRtfDocument)
#include "TestRtfDocument.moc"
