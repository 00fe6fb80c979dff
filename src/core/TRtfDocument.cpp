/*
 * Writes and reads a small part of RTF: paragraphs made of runs, each run with a text, a color and
 * a bold flag. TRtfDocument gathers paragraphs and a color list through AddParagraph, AddRun and
 * AddColor, and ToRtf writes them out with a font table, a color table and \cf and \b on every
 * run. FromRtf hands the text to RtfReader, which walks it once, keeps the state of each group on
 * a stack, builds a color table, drops destinations that are not text, and feeds each finished
 * paragraph into its own TRtfDocument through AddParagraph and AddRun.
 */
#include "TRtfDocument.h"

#include "HexDigitValue.h"

#include <QHash>
#include <QSet>

#include <limits>
#include <optional>

namespace {

// The Windows ANSI code page differs from Latin-1 only in the bytes 0x80 to 0x9F; its five
// unassigned bytes stay what Latin-1 makes of them, as Windows itself converts them.
constexpr char16_t AnsiHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 upward keep their own value as the code point; only the 32 bytes
// in between are looked up in the table.
QChar FromAnsi(char16_t Byte) {
    return Byte >= 0x80 && Byte < 0xA0 ? QChar(AnsiHigh[Byte - 0x80]) : QChar(Byte);
}

// Text as RTF: the three special characters escaped, tabs as \tab, other control characters as
// \'hh, and everything outside ASCII as \uN? (a signed 16-bit code unit, '?' for readers that
// cannot show it).
QString Escaped(const QString& Text) {
    QString out;
    out.reserve(Text.size() + 8);
    for (const QChar ch : Text) {
        const char16_t unit = ch.unicode();
        if (unit == u'\\' || unit == u'{' || unit == u'}') {
            out += u'\\';
            out += ch;
        } else if (unit == u'\t') {
            out += QStringLiteral("\\tab ");
        } else if (unit < 0x20) {
            // A control character such as 0x0A becomes \'0a, always two lower-case hex digits.
            out += QStringLiteral("\\'%1").arg(unsigned(unit), 2, 16, QLatin1Char('0'));
        } else if (unit < 0x80) {
            out += ch;
        } else {
            out += QStringLiteral("\\u%1?").arg(int(qint16(unit)));
        }
    }
    return out;
}

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Groups whose content is no text of the document.
bool IsSkippedDestination(QStringView Word) {
    static const QSet<QString> skipped{QStringLiteral("fonttbl"),
                                       QStringLiteral("filetbl"),
                                       QStringLiteral("stylesheet"),
                                       QStringLiteral("listtable"),
                                       QStringLiteral("listoverridetable"),
                                       QStringLiteral("revtbl"),
                                       QStringLiteral("rsidtbl"),
                                       QStringLiteral("info"),
                                       QStringLiteral("pict"),
                                       QStringLiteral("object"),
                                       QStringLiteral("shp"),
                                       QStringLiteral("nonshppict"),
                                       QStringLiteral("fldinst"),
                                       QStringLiteral("header"),
                                       QStringLiteral("headerl"),
                                       QStringLiteral("headerr"),
                                       QStringLiteral("headerf"),
                                       QStringLiteral("footer"),
                                       QStringLiteral("footerl"),
                                       QStringLiteral("footerr"),
                                       QStringLiteral("footerf"),
                                       QStringLiteral("footnote"),
                                       QStringLiteral("annotation"),
                                       QStringLiteral("xmlnstbl"),
                                       QStringLiteral("themedata"),
                                       QStringLiteral("latentstyles"),
                                       QStringLiteral("colorschememapping"),
                                       QStringLiteral("datastore"),
                                       QStringLiteral("generator")};
    return skipped.contains(Word.toString());
}

// Control words that stand for one character.
std::optional<QChar> SpecialCharacter(QStringView Word) {
    static const QHash<QString, char16_t> characters{
        {QStringLiteral("tab"), u'\t'},        {QStringLiteral("cell"), u'\t'},
        {QStringLiteral("emdash"), 0x2014},    {QStringLiteral("endash"), 0x2013},
        {QStringLiteral("emspace"), 0x2003},   {QStringLiteral("enspace"), 0x2002},
        {QStringLiteral("qmspace"), 0x2005},   {QStringLiteral("bullet"), 0x2022},
        {QStringLiteral("lquote"), 0x2018},    {QStringLiteral("rquote"), 0x2019},
        {QStringLiteral("ldblquote"), 0x201C}, {QStringLiteral("rdblquote"), 0x201D},
        {QStringLiteral("zwj"), 0x200D},       {QStringLiteral("zwnj"), 0x200C}};
    const auto found = characters.constFind(Word.toString());
    if (found == characters.constEnd())
        return std::nullopt;
    return QChar(found.value());
}

// Reads RTF in one pass, group by group: each group starts with the character format of the
// group around it and gives it back at its end.
class RtfReader {
public:
    explicit RtfReader(QStringView Rtf) : FRtf(Rtf) {}

    TRtfDocument Read() {
        // CR and LF in the text are only layout and are ignored; any other character goes through
        // FromAnsi, so the input is read as ANSI text held one byte per QChar.
        while (FPos < FRtf.size()) {
            const QChar c = FRtf[FPos++];
            if (c == u'{')
                OpenGroup();
            else if (c == u'}')
                CloseGroup();
            else if (c == u'\\')
                ReadControl();
            else if (c != u'\r' && c != u'\n')
                Character(FromAnsi(c.unicode()));
        }
        // Text after the last paragraph break still becomes a paragraph; a remainder with no runs
        // adds none.
        if (!FParagraph.isEmpty())
            EndParagraph();
        return FDocument;
    }

private:
    enum class Destination { Text, ColorTable, Skipped };

    struct GroupState {
        Destination Dest = Destination::Text;
        int ColorIndex = 0;
        bool Bold = false;
        // Characters that stand in for a \uN character, for readers without Unicode.
        int FallbackLength = 1;
    };

    void OpenGroup() {
        FSaved.append(FState);
        FGroupStart = true;
        FFallbackLeft = 0;
    }

    void CloseGroup() {
        // A stray closing brace closes nothing.
        if (!FSaved.isEmpty())
            FState = FSaved.takeLast();
        FGroupStart = false;
        FFallbackLeft = 0;
    }

    void ReadControl() {
        if (FPos >= FRtf.size())
            return;
        const QChar c = FRtf[FPos];
        if (IsAsciiLetter(c)) {
            ReadControlWord();
            return;
        }
        ++FPos;
        // This sets the destination of the current group, so everything up to its closing brace is
        // dropped, even a destination the reader knows such as colortbl.
        if (c == u'*') {
            // Marks a destination that a reader may pass over when it does not know it.
            FState.Dest = Destination::Skipped;
            return;
        }
        // Any other control symbol counts as content, so a destination word after it is no longer
        // taken as one.
        FGroupStart = false;
        if (c == u'\'') {
            ReadHexByte();
        } else if (c == u'\\' || c == u'{' || c == u'}') {
            Character(c);
        } else if (c == u'~') {
            Character(QChar(0x00A0));
        } else if (c == u'_') {
            Character(QChar(0x2011));
        } else if (c == u'\r' || c == u'\n') {
            if (!SkipsFallback())
                EndParagraph();
        } else {
            // An optional hyphen (\-) and the other symbols show nothing, but count as a
            // fallback character.
            SkipsFallback();
        }
    }

    void ReadHexByte() {
        // Both hex digits must be there. On a bad digit nothing is consumed, and the characters
        // after the quote are read again as ordinary text.
        const int high = FPos < FRtf.size() ? HexDigitValue(FRtf[FPos]) : -1;
        const int low = FPos + 1 < FRtf.size() ? HexDigitValue(FRtf[FPos + 1]) : -1;
        if (high < 0 || low < 0)
            return;
        FPos += 2;
        // The byte is an ANSI code: \'e9 gives 14*16+9 = 0xE9, which FromAnsi keeps as U+00E9.
        Character(FromAnsi(char16_t(high * 16 + low)));
    }

    void ReadControlWord() {
        const qsizetype start = FPos;
        while (FPos < FRtf.size() && IsAsciiLetter(FRtf[FPos]))
            ++FPos;
        const QStringView word = FRtf.sliced(start, FPos - start);
        std::optional<int> parameter;
        const bool negative = FPos < FRtf.size() && FRtf[FPos] == u'-';
        const qsizetype digits = negative ? FPos + 1 : FPos;
        if (digits < FRtf.size() && IsAsciiDigit(FRtf[digits])) {
            FPos = digits;
            // Digits are gathered in 64 bits and clamped at the largest int, so an overlong
            // parameter stays within int instead of overflowing.
            qint64 value = 0;
            while (FPos < FRtf.size() && IsAsciiDigit(FRtf[FPos])) {
                value = qMin<qint64>(value * 10 + (FRtf[FPos].unicode() - u'0'),
                                     std::numeric_limits<int>::max());
                ++FPos;
            }
            parameter = int(negative ? -value : value);
        }
        // A blank after a control word only ends it.
        if (FPos < FRtf.size() && FRtf[FPos] == u' ')
            ++FPos;
        // The flag is taken and cleared before any early return, so only the first control word of
        // a group can start a destination.
        const bool groupStart = FGroupStart;
        FGroupStart = false;
        if (word == u"bin") {
            // Binary data, counted in bytes, might hold braces and backslashes.
            FPos = qMin(FRtf.size(), FPos + qMax(0, parameter.value_or(0)));
            return;
        }
        if (SkipsFallback())
            return;
        // A destination word counts only at the start of a group that is still text, so a colortbl
        // inside a skipped group stays skipped.
        if (groupStart && FState.Dest == Destination::Text && StartsDestination(word))
            return;
        ControlWord(word, parameter);
    }

    // Starts a destination when Word names one at the start of its group.
    bool StartsDestination(QStringView Word) {
        if (Word == u"colortbl") {
            FState.Dest = Destination::ColorTable;
            // Each color table replaces any earlier one, and reading starts with a blank entry.
            FColorTable.clear();
            ResetColorEntry();
            return true;
        }
        if (IsSkippedDestination(Word)) {
            FState.Dest = Destination::Skipped;
            return true;
        }
        return false;
    }

    void ControlWord(QStringView Word, std::optional<int> Parameter) {
        if (FState.Dest == Destination::ColorTable) {
            // Inside the color table only red, green and blue matter; a missing parameter counts
            // as 0.
            ColorComponent(Word, Parameter.value_or(0));
            return;
        }
        if (Word == u"par" || Word == u"line" || Word == u"row" || Word == u"sect") {
            EndParagraph();
        } else if (Word == u"plain") {
            FState.Bold = false;
            FState.ColorIndex = 0;
        } else if (Word == u"b") {
            FState.Bold = Parameter.value_or(1) != 0;
        } else if (Word == u"cf") {
            // cf indexes FColorTable directly, so cf0 names its first entry, which is AutoColor
            // when the table starts with ';'.
            FState.ColorIndex = Parameter.value_or(0);
        } else if (Word == u"uc") {
            FState.FallbackLength = qMax(0, Parameter.value_or(1));
        } else if (Word == u"u" && Parameter) {
            // A signed 16-bit code unit; a character beyond it comes as two, a surrogate pair.
            Append(QChar(char16_t(*Parameter)));
            FFallbackLeft = FState.FallbackLength;
        } else if (const std::optional<QChar> special = SpecialCharacter(Word)) {
            Append(*special);
        }
    }

    void ColorComponent(QStringView Word, int Value) {
        const int component = qBound(0, Value, 255);
        if (Word == u"red")
            FRed = component;
        else if (Word == u"green")
            FGreen = component;
        else if (Word == u"blue")
            FBlue = component;
        else
            return;
        // Any of the three words marks the entry as a real color; an entry that has none of them
        // is the automatic color.
        FEntryHasColor = true;
    }

    void ResetColorEntry() {
        FRed = FGreen = FBlue = 0;
        FEntryHasColor = false;
    }

    // True, having used up one character, while the fallback of a \uN is being passed over.
    bool SkipsFallback() {
        if (FFallbackLeft <= 0)
            return false;
        --FFallbackLeft;
        return true;
    }

    void Character(QChar c) {
        if (SkipsFallback())
            return;
        if (FState.Dest == Destination::ColorTable) {
            if (c == u';') {
                // A ';' closes one entry, with red, green and blue packed into the low three
                // bytes: \red255\green128\blue0; gives 0x0080FF. Any other character in the table
                // is ignored.
                FColorTable.append(FEntryHasColor ? TColor(FRed | FGreen << 8 | FBlue << 16)
                                                  : TRtfDocument::AutoColor);
                ResetColorEntry();
            }
            return;
        }
        Append(c);
    }

    void Append(QChar c) {
        if (FState.Dest != Destination::Text)
            return;
        const TColor color = CurrentColor();
        // Consecutive characters with the same color and bold share one run; a change in either
        // opens a new run.
        if (FParagraph.isEmpty() || FParagraph.last().Color != color ||
            FParagraph.last().Bold != FState.Bold)
            FParagraph.append(TRtfDocument::Run{QString(), color, FState.Bold});
        FParagraph.last().Text += c;
    }

    TColor CurrentColor() const {
        const int index = FState.ColorIndex;
        // An index outside the table, such as any cf read before a color table, gives AutoColor.
        return index >= 0 && index < FColorTable.size() ? FColorTable[index]
                                                        : TRtfDocument::AutoColor;
    }

    void EndParagraph() {
        if (FState.Dest != Destination::Text)
            return;
        if (FParagraph.isEmpty())
            FParagraph.append(TRtfDocument::Run{QString(), CurrentColor(), FState.Bold});
        // The first run opens the paragraph in the document and the others are appended to it;
        // AddRun registers each color on the way.
        FDocument.AddParagraph(FParagraph.first().Text, FParagraph.first().Color,
                               FParagraph.first().Bold);
        for (qsizetype i = 1; i < FParagraph.size(); ++i)
            FDocument.AddRun(FParagraph[i].Text, FParagraph[i].Color, FParagraph[i].Bold);
        FParagraph.clear();
    }

    QStringView FRtf;
    qsizetype FPos = 0;
    GroupState FState;
    QList<GroupState> FSaved;
    // The next control word is the first of its group, where a destination is named.
    bool FGroupStart = false;
    int FFallbackLeft = 0;
    QList<TColor> FColorTable;
    int FRed = 0;
    int FGreen = 0;
    int FBlue = 0;
    bool FEntryHasColor = false;
    TRtfDocument::Paragraph FParagraph;
    TRtfDocument FDocument;
};

} // namespace

TRtfDocument::TRtfDocument(const QString& FontName) : FFontName(FontName) {}

// Returns the 1-based index that ToRtf writes as \cf: 0 for a negative color, the existing
// position for a color already known, else the new position at the end. Adding 0x0000FF, then
// 0x00FF00, then 0x0000FF again gives 1, 2 and 1.
int TRtfDocument::AddColor(TColor Color) {
    if (Color < 0)
        return 0;
    const qsizetype at = FColors.indexOf(Color);
    if (at >= 0)
        return int(at) + 1;
    FColors.append(Color);
    return int(FColors.size());
}

void TRtfDocument::AddParagraph(const QString& Text, TColor Color, bool Bold) {
    FParagraphs.append(Paragraph());
    AddRun(Text, Color, Bold);
}

void TRtfDocument::AddRun(const QString& Text, TColor Color, bool Bold) {
    if (FParagraphs.isEmpty())
        FParagraphs.append(Paragraph());
    AddColor(Color);
    FParagraphs.last().append(Run{Text, Color < 0 ? AutoColor : Color, Bold});
}

QString TRtfDocument::ToRtf() const {
    QString rtf = QStringLiteral("{\\rtf1\\ansi\\deff0\\uc1{\\fonttbl{\\f0\\fswiss ") +
                  Escaped(FFontName) + QStringLiteral(";}}\r\n{\\colortbl ;");
    for (const TColor color : FColors)
        rtf += QStringLiteral("\\red%1\\green%2\\blue%3;")
                   .arg(color & 0xFF)
                   .arg((color >> 8) & 0xFF)
                   .arg((color >> 16) & 0xFF);
    rtf += QStringLiteral("}\r\n");
    for (const Paragraph& paragraph : FParagraphs) {
        rtf += QStringLiteral("\\pard\\f0");
        for (const Run& run : paragraph) {
            // AddRun has registered every non-negative run color, so indexOf plus one gives its
            // entry in the table.
            const int color = run.Color < 0 ? 0 : int(FColors.indexOf(run.Color)) + 1;
            // \b or \b0 is written on every run, so a run never takes its bold from the run
            // before.
            rtf += QStringLiteral("\\cf%1%2 ")
                       .arg(color)
                       .arg(run.Bold ? QStringLiteral("\\b") : QStringLiteral("\\b0"));
            rtf += Escaped(run.Text);
        }
        rtf += QStringLiteral("\\par\r\n");
    }
    rtf += u'}';
    return rtf;
}

bool TRtfDocument::IsRtf(QStringView Text) {
    return Text.startsWith(QStringLiteral("{\\rtf"));
}

TRtfDocument TRtfDocument::FromRtf(QStringView Rtf) {
    return RtfReader(Rtf).Read();
}
