#pragma once

#include "TColor.h"

#include <QList>
#include <QString>
#include <QStringView>

// A rich-text document as the logs keep it: paragraphs of text runs, each run in one colour and
// weight. ToRtf writes RTF that word processors open: a font table with the one font, a colour
// table, and plain 7-bit text with escapes, so the file needs no byte-order mark. FromRtf reads
// that back, and of any other RTF the text, colours, bold and paragraph breaks, passing over
// what it does not know (fonts, pictures, fields' instructions, document information).
class TRtfDocument {
public:
    // Entry 0 of every colour table: the reader's own text colour.
    static constexpr TColor AutoColor = -1;

    struct Run {
        QString Text;
        TColor Color = AutoColor;
        bool Bold = false;
        bool operator==(const Run&) const = default;
    };
    // Never without a run: an empty paragraph holds one run without text, which keeps the look
    // the paragraph was given.
    using Paragraph = QList<Run>;

    explicit TRtfDocument(const QString& FontName = QString());

    // The colour's entry in the colour table, added at its end when missing; AutoColor is 0.
    // Adding colours before the paragraphs fixes their order in the table.
    int AddColor(TColor Color);
    // A paragraph of one run.
    void AddParagraph(const QString& Text, TColor Color, bool Bold);
    // A run at the end of the last paragraph, which is started when there is none.
    void AddRun(const QString& Text, TColor Color, bool Bold);

    const QList<Paragraph>& Paragraphs() const { return FParagraphs; }
    // The colour table from entry 1 on.
    const QList<TColor>& Colors() const { return FColors; }

    // Every paragraph ends with \par and a line break.
    QString ToRtf() const;

    // Whether Text starts as an RTF document does.
    static bool IsRtf(QStringView Text);
    // Rtf as read from a file byte for byte (Latin-1): characters 128 to 255 stand for bytes of
    // the Windows ANSI code page, as in \'hh escapes; characters above 255 are taken as they are.
    // A paragraph still open at the end is kept when it holds text.
    static TRtfDocument FromRtf(QStringView Rtf);

private:
    QString FFontName;
    QList<TColor> FColors;
    QList<Paragraph> FParagraphs;
};
