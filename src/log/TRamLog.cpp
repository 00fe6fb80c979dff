/*
 * Keeps log lines in memory in FLines, each with a level, a bold flag and a colour. Every Add
 * method stores one line and then has the observer repopulate its view. Warnings and errors also
 * ask the observer to pop up its window when FShowOnError is set. The lines can be joined into
 * CRLF-separated text or saved to a file.
 */
#include "TRamLog.h"

#include "TextFiles.h"
#include "TextUtils.h"

TRamLog::TRamLog(bool aShowOnError, ILogObserver* Observer)
    : FLogObserver(Observer), FShowOnError(aShowOnError) {}

void TRamLog::Clear() {
    FLines.Clear();
    NotifyLogObserver();
}

// The level filter is applied only when Filtered is true; otherwise every line is counted.
qsizetype TRamLog::Count(bool Filtered, TLogVerbLvl Filter) const {
    return Filtered ? FLines.CountAtLeast(Filter) : FLines.Count();
}

void TRamLog::NotifyLogObserver() {
    if (FLogObserver)
        FLogObserver->Populate();
}

// Used only by warnings and errors; other levels never pop the window up.
void TRamLog::NotifyLogObserverAndShow() {
    NotifyLogObserver();
    if (FShowOnError)
        PopUpWindow();
}

void TRamLog::PopUpWindow() {
    if (FLogObserver)
        FLogObserver->PopUpWindow();
}

// Each message passes through ReplaceEnters with a single space as the replacement before it is
// stored.
void TRamLog::AddLine(const QString& Msg, TLogVerbLvl Level, bool Bold, TColor Color) {
    FLines.AddNewLine(ReplaceEnters(Msg, QStringLiteral(" ")), Level, Bold, Color);
}

void TRamLog::AddDebug(const QString& Msg) {
    AddLine(Msg, lvDebug, false, RLogLine::LevelColor);
    NotifyLogObserver();
}

void TRamLog::AddVerb(const QString& Msg) {
    AddLine(Msg, lvVerbose, false, RLogLine::LevelColor);
    NotifyLogObserver();
}

void TRamLog::AddHint(const QString& Msg) {
    AddLine(Msg, lvHints, false, RLogLine::LevelColor);
    NotifyLogObserver();
}

void TRamLog::AddInfo(const QString& Msg) {
    AddLine(Msg, lvInfos, false, RLogLine::LevelColor);
    NotifyLogObserver();
}

void TRamLog::AddImpo(const QString& Msg) {
    AddLine(Msg, lvImportant, false, RLogLine::LevelColor);
    NotifyLogObserver();
}

void TRamLog::AddWarn(const QString& Msg) {
    AddLine(Msg, lvWarnings, false, RLogLine::LevelColor);
    NotifyLogObserverAndShow();
}

void TRamLog::AddError(const QString& Msg) {
    AddLine(Msg, lvErrors, false, RLogLine::LevelColor);
    NotifyLogObserverAndShow();
}

// Plain messages are stored as lvInfos lines in the level colour; the overload below takes a
// chosen colour instead.
void TRamLog::AddMsg(const QString& Msg) {
    AddMsg(Msg, RLogLine::LevelColor);
}

void TRamLog::AddMsg(const QString& Msg, TColor Color) {
    AddLine(Msg, lvInfos, false, Color);
    NotifyLogObserver();
}

void TRamLog::AddBold(const QString& Msg) {
    AddLine(Msg, lvInfos, true, RLogLine::LevelColor);
    NotifyLogObserver();
}

void TRamLog::AddMsgInt(const QString& Msg, qint64 i) {
    // The number is appended with no separator, so "Count: " and 5 give "Count: 5".
    AddMsg(Msg + QString::number(i));
}

void TRamLog::AddEmptyRow() {
    // Stored as an empty lvInfos line, which still notifies the observer.
    AddMsg(QString());
}

QString TRamLog::GetAsText() const {
    const QString lineBreak = QStringLiteral("\r\n");
    // A first pass sums the sizes so a single allocation holds the text. Lines "ab" and "c" need
    // 2+2+1+2 = 7 characters.
    qsizetype size = 0;
    for (qsizetype i = 0; i < FLines.Count(); ++i)
        size += FLines.Item(i).Msg.size() + lineBreak.size();
    QString text;
    text.reserve(size);
    for (qsizetype i = 0; i < FLines.Count(); ++i) {
        text += FLines.Item(i).Msg;
        text += lineBreak;
    }
    // RemoveLastEnter looks at the last two characters only; applying it to them and chopping
    // the difference spares a copy of the whole text.
    const QString tail = text.right(2);
    text.chop(tail.size() - RemoveLastEnter(tail).size());
    return text;
}

void TRamLog::SaveAsText(const QString& FullPath) const {
    // Writes exactly the text built by GetAsText.
    StringToFile(FullPath, GetAsText(), true, wbAuto);
}
