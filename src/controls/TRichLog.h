#pragma once

#include "TColor.h"
#include "TLogVerb.h"

#include <QPlainTextEdit>
#include <QString>
#include <QTextCharFormat>

class TRtfDocument;

// A log kept as the coloured rows of a text box: each message becomes one row per line, in its
// level's colour, and only when its level is at least the verbosity in force at that moment. The
// rows are the only record: a row once added is not filtered again.
//
// Built on QPlainTextEdit rather than QTextEdit: a row is one block with its own colour and
// weight either way, but the plain edit lays out and scrolls by blocks, so appending stays cheap
// as the log grows (bench-richlog: about a quarter less time for 100 000 rows, and a flat cost
// per row where QTextEdit's grows by half).
class TRichLog : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(int VerbosityAsInt READ VerbosityAsInt WRITE SetVerbosityAsInt)
    Q_PROPERTY(bool AutoScroll READ AutoScroll WRITE SetAutoScroll)
    Q_PROPERTY(bool InsertDate READ InsertDate WRITE SetInsertDate)
    Q_PROPERTY(bool InsertTime READ InsertTime WRITE SetInsertTime)

public:
    // Starts holding the one row "Log", until cleared.
    explicit TRichLog(QWidget* parent = nullptr);

    TLogVerb Verbosity() const { return FVerbosity; }
    void SetVerbosity(TLogVerb Value) { FVerbosity = Value; }
    // The verbosity as its ordinal; any value is taken as it is.
    int VerbosityAsInt() const { return int(FVerbosity); }
    void SetVerbosityAsInt(int Value) { FVerbosity = TLogVerb(Value); }

    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool Value) { FAutoScroll = Value; }
    bool InsertDate() const { return FInsertDate; }
    void SetInsertDate(bool Value) { FInsertDate = Value; }
    bool InsertTime() const { return FInsertTime; }
    void SetInsertTime(bool Value) { FInsertTime = Value; }

    // One operation per level: the message is added in the level's colour when it is not empty
    // and its level is at least Verbosity, and dropped otherwise.
    void AddVerb(const QString& Mesaj);
    void AddHint(const QString& Mesaj);
    void AddInfo(const QString& Mesaj);
    void AddImpo(const QString& Mesaj);
    // Fires OnWarn afterwards, whether or not a row was added.
    void AddWarn(const QString& Mesaj);
    // Fires OnError afterwards, whether or not a row was added.
    void AddError(const QString& Mesaj);

    // In black, whatever the verbosity.
    void AddMsg(const QString& Mesaj);
    // Through the level operation of MsgType; a value that is no level adds nothing.
    void AddMsg(const QString& Mesaj, TLogVerb MsgType);
    // In black and bold, whatever the verbosity.
    void AddBold(const QString& Mesaj);
    void AddInteger(int i);
    // Mesaj directly followed by i, at info level.
    void AddMsgInt(const QString& Mesaj, int i);
    // A row holding one blank, never stamped with date or time.
    void AddEmptyRow();
    // Today's date in the locale's short format, in black, without further stamps.
    void AddDateStamp();
    // Every line of the file as a message of MsgType: filtered, coloured and stamped as such.
    // The file's byte-order mark decides its encoding.
    void AddFromFile(const QString& FileName, TLogVerb MsgType);

    // Adds each line of Msg as a row in Color ($00BBGGRR), stamped and indented as set, then
    // scrolls to the bottom when AutoScroll is on. The caret ends at the end of the text.
    void AddColorMsg(const QString& Msg, TColor Color);

    // Writes the rows as an RTF document, one paragraph per row in its colours and weight,
    // replacing FullPath and creating its folders. The file is 7-bit text without a byte-order
    // mark. Failures raise Exception("Error writing to file <name>: <reason>").
    void SaveAsRtf(const QString& FullPath);
    // Appends every row followed by CR LF, in UTF-8 without a byte-order mark; the file and its
    // folders are created when missing.
    void AppendToFile(const QString& FullPath);
    // Replaces the rows with the file's content: one row per paragraph, in its colours and
    // weight, when it is an RTF document (as SaveAsRtf and the log grid write); the rich text of
    // an HTML document (as earlier versions saved); else its lines as plain rows. False, and
    // nothing changed, when there is no such file.
    bool LoadFromFile(const QString& FullPath);

    // Drops rows from the end while the last one is completely empty; blanks count as content.
    void RemoveLastEmptyRows();
    void CopyAll();
    // Scrolls the view down to its last row once the events already queued have been handled;
    // the adds made meanwhile share that one scroll.
    void ScrollToBottom();

signals:
    void OnError(TRichLog* Sender);
    void OnWarn(TRichLog* Sender);

protected:
    // Appends Row as a new row in Format; line breaks and NULs in it become blanks.
    void AddRow(const QString& Row, const QTextCharFormat& Format);

    // Blanks put before every row.
    int Indent = 0;

private:
    // Adds Mesaj at Level as the level operations do, then fires OnWarn or OnError for those two
    // levels, whether or not a row was added. A value that is no level adds and fires nothing.
    void AddLevelMsg(const QString& Mesaj, TLogVerb Level);
    // Adds each line of Msg as a row in Color, bold or regular, stamped with the date and time as
    // set only when Stamp; then moves the caret and scrolls as AddColorMsg does.
    void AddRows(const QString& Msg, TColor Color, bool Bold, bool Stamp);
    // Line with the date and time stamps (when Stamp and set) and the indent before it.
    QString Stamped(const QString& Line, bool Stamp) const;
    TRtfDocument AsRtfDocument() const;
    // Replaces the rows with the document's paragraphs.
    void ShowRows(const TRtfDocument& Rtf);
    bool HasRows() const;
    void MoveCaretToEnd();

    TLogVerb FVerbosity = TLogVerb::lvInfos;
    bool FAutoScroll = true;
    bool FInsertDate = false;
    bool FInsertTime = false;
    bool FScrollPending = false;
};
