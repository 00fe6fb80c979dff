#include "TRichLog.h"

#include "ClockProvider.h"
#include "TRtfDocument.h"
#include "TextFiles.h"
#include "TextUtils.h"

#include <QColor>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

constexpr TColor LevelColors[] = {
    0x808080, // lvVerbose
    0x808080, // lvHints
    0x000000, // lvInfos
    0x5E005E, // lvImportant
    0x0058DF, // lvWarnings
    0x0000FF  // lvErrors
};
constexpr TColor Black = 0x000000;

// A document cannot tell "no row" from "one empty row": both are a single empty block. The
// empty row carries this block state.
constexpr int EmptyRowState = 1;

QColor ToQColor(TColor Color) {
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

// A row without a colour of its own (the first "Log", rows read from plain text) is in the
// reader's text colour.
TColor ColorOf(const QTextCharFormat& Format) {
    if (!Format.hasProperty(QTextFormat::ForegroundBrush))
        return TRtfDocument::AutoColor;
    const QColor color = Format.foreground().color();
    return TColor(color.red() | color.green() << 8 | color.blue() << 16);
}

bool IsBold(const QTextCharFormat& Format) {
    return Format.fontWeight() >= QFont::DemiBold;
}

QTextCharFormat FormatOf(const TRtfDocument::Run& Run) {
    QTextCharFormat format;
    format.setForeground(ToQColor(Run.Color == TRtfDocument::AutoColor ? Black : Run.Color));
    if (Run.Bold)
        format.setFontWeight(QFont::Bold);
    return format;
}

// Besides CR and LF, these characters would make the document start a new block, which would
// split one row in two.
QString WithoutBreaks(const QString& Row) {
    QString result = ReplaceEnters(Row, QStringLiteral(" "));
    ReplaceChar(result, QChar(0), u' ');
    ReplaceChar(result, QChar::ParagraphSeparator, u' ');
    ReplaceChar(result, QChar(0xFDD0), u' '); // a frame's start
    ReplaceChar(result, QChar(0xFDD1), u' '); // a frame's end
    return result;
}

bool IsHtmlDocument(const QString& Content) {
    const QStringView start = QStringView(Content).trimmed().left(14);
    return start.startsWith(QStringLiteral("<!DOCTYPE html"), Qt::CaseInsensitive) ||
           start.startsWith(QStringLiteral("<html"), Qt::CaseInsensitive);
}

} // namespace

TRichLog::TRichLog(QWidget* parent) : QPlainTextEdit(parent) {
    setPlainText(QStringLiteral("Log"));
    // An undo in the box must not take logged rows back.
    document()->setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TRichLog::AddVerb(const QString& Mesaj) {
    AddLevelMsg(Mesaj, TLogVerb::lvVerbose);
}

void TRichLog::AddHint(const QString& Mesaj) {
    AddLevelMsg(Mesaj, TLogVerb::lvHints);
}

void TRichLog::AddInfo(const QString& Mesaj) {
    AddLevelMsg(Mesaj, TLogVerb::lvInfos);
}

void TRichLog::AddImpo(const QString& Mesaj) {
    AddLevelMsg(Mesaj, TLogVerb::lvImportant);
}

void TRichLog::AddWarn(const QString& Mesaj) {
    AddLevelMsg(Mesaj, TLogVerb::lvWarnings);
}

void TRichLog::AddError(const QString& Mesaj) {
    AddLevelMsg(Mesaj, TLogVerb::lvErrors);
}

void TRichLog::AddMsg(const QString& Mesaj) {
    AddColorMsg(Mesaj, Black);
}

void TRichLog::AddMsg(const QString& Mesaj, TLogVerb MsgType) {
    AddLevelMsg(Mesaj, MsgType);
}

void TRichLog::AddBold(const QString& Mesaj) {
    AddRows(Mesaj, Black, true, true);
}

void TRichLog::AddInteger(int i) {
    AddInfo(QString::number(i));
}

void TRichLog::AddMsgInt(const QString& Mesaj, int i) {
    AddInfo(Mesaj + QString::number(i));
}

void TRichLog::AddEmptyRow() {
    AddRows(QStringLiteral(" "), Black, false, false);
}

void TRichLog::AddDateStamp() {
    AddRows(QLocale().toString(ClockProvider::current().now().date(), QLocale::ShortFormat), Black,
            false, false);
}

void TRichLog::AddFromFile(const QString& FileName, TLogVerb MsgType) {
    for (const QString& line : StringFromFileTSL(FileName))
        AddMsg(line, MsgType);
}

void TRichLog::AddColorMsg(const QString& Msg, TColor Color) {
    AddRows(Msg, Color, false, true);
}

void TRichLog::AddRows(const QString& Msg, TColor Color, bool Bold, bool Stamp) {
    QTextCharFormat format;
    format.setForeground(ToQColor(Color));
    if (Bold)
        format.setFontWeight(QFont::Bold);
    // AddRow blanks out the NULs along with the line breaks.
    const QStringList lines = SplitIntoLines(Msg);
    for (const QString& line : lines)
        AddRow(Stamped(line, Stamp), format);
    if (!lines.isEmpty())
        MoveCaretToEnd();
    if (FAutoScroll)
        ScrollToBottom();
}

void TRichLog::SaveAsRtf(const QString& FullPath) {
    StringToFile(FullPath, AsRtfDocument().ToRtf(), true, wbNever);
}

TRtfDocument TRichLog::AsRtfDocument() const {
    TRtfDocument rtf(font().family());
    if (!HasRows())
        return rtf;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.begin().atEnd()) {
            // An empty row has no text to carry a look, but its block keeps the one it was
            // added with.
            rtf.AddParagraph(QString(), ColorOf(block.charFormat()), IsBold(block.charFormat()));
            continue;
        }
        for (auto part = block.begin(); !part.atEnd(); ++part) {
            const QTextFragment fragment = part.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (part == block.begin())
                rtf.AddParagraph(fragment.text(), ColorOf(format), IsBold(format));
            else
                rtf.AddRun(fragment.text(), ColorOf(format), IsBold(format));
        }
    }
    return rtf;
}

void TRichLog::AppendToFile(const QString& FullPath) {
    QString content;
    if (HasRows()) {
        content = toPlainText();
        content.replace(u'\n', QStringLiteral("\r\n"));
        content += QStringLiteral("\r\n");
    }
    StringToFile(FullPath, content, false, wbAuto);
}

bool TRichLog::LoadFromFile(const QString& FullPath) {
    if (!QFileInfo(FullPath).isFile())
        return false;
    // RTF is 7-bit text whose other bytes are the Windows code page's, not UTF-8.
    const QString bytes = StringFromFile(FullPath, QStringConverter::Latin1);
    if (TRtfDocument::IsRtf(bytes)) {
        ShowRows(TRtfDocument::FromRtf(bytes));
        return true;
    }
    const QString content = StringFromFile(FullPath);
    // Earlier versions saved HTML under the .rtf name.
    if (IsHtmlDocument(content)) {
        document()->setHtml(content);
        return true;
    }
    QStringList lines = SplitIntoLines(content);
    for (QString& line : lines)
        line = WithoutBreaks(line);
    setPlainText(lines.join(u'\n'));
    if (!lines.isEmpty() && !HasRows())
        document()->firstBlock().setUserState(EmptyRowState);
    return true;
}

void TRichLog::RemoveLastEmptyRows() {
    while (HasRows() && document()->lastBlock().text().isEmpty()) {
        if (document()->blockCount() == 1) {
            document()->firstBlock().setUserState(-1);
            return;
        }
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.deletePreviousChar();
    }
}

void TRichLog::CopyAll() {
    selectAll();
    copy();
}

void TRichLog::ScrollToBottom() {
    // One request stands for every add made before it is carried out.
    if (FScrollPending)
        return;
    FScrollPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FScrollPending = false;
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        },
        Qt::QueuedConnection);
}

void TRichLog::AddRow(const QString& Row, const QTextCharFormat& Format) {
    const QString text = WithoutBreaks(Row);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (HasRows())
        cursor.insertBlock(QTextBlockFormat(), Format);
    else
        cursor.setBlockCharFormat(Format);
    cursor.insertText(text, Format);
    if (text.isEmpty())
        cursor.block().setUserState(EmptyRowState);
}

void TRichLog::ShowRows(const TRtfDocument& Rtf) {
    clear();
    for (const TRtfDocument::Paragraph& paragraph : Rtf.Paragraphs()) {
        AddRow(paragraph.first().Text, FormatOf(paragraph.first()));
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        for (const TRtfDocument::Run& run : paragraph.sliced(1))
            cursor.insertText(WithoutBreaks(run.Text), FormatOf(run));
    }
}

void TRichLog::AddLevelMsg(const QString& Mesaj, TLogVerb Level) {
    if (int(Level) < int(TLogVerb::lvVerbose) || int(Level) > int(TLogVerb::lvErrors))
        return;
    if (!Mesaj.isEmpty() && int(Level) >= int(FVerbosity))
        AddColorMsg(Mesaj, LevelColors[int(Level)]);
    // Heard even when the verbosity dropped the message.
    if (Level == TLogVerb::lvWarnings)
        emit OnWarn(this);
    else if (Level == TLogVerb::lvErrors)
        emit OnError(this);
}

QString TRichLog::Stamped(const QString& Line, bool Stamp) const {
    QString row = Line;
    if (Stamp && (FInsertTime || FInsertDate)) {
        const QDateTime now = ClockProvider::current().now();
        const QLocale locale;
        if (FInsertTime)
            row = locale.toString(now.time(), QLocale::LongFormat) + QStringLiteral("  ") + row;
        if (FInsertDate)
            row = locale.toString(now.date(), QLocale::ShortFormat) + u' ' + row;
    }
    return QString(Indent, u' ') + row;
}

bool TRichLog::HasRows() const {
    const QTextDocument* doc = document();
    if (doc->blockCount() > 1)
        return true;
    const QTextBlock first = doc->firstBlock();
    return !first.text().isEmpty() || first.userState() == EmptyRowState;
}

void TRichLog::MoveCaretToEnd() {
    // Moving the caret would scroll it into view; the view moves only when AutoScroll says so,
    // and then only vertically.
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const int top = vertical->value();
    const int left = horizontal->value();
    QTextCursor end = textCursor();
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    vertical->setValue(top);
    horizontal->setValue(left);
}
