#pragma once

#include "ILogObserver.h"
#include "TColor.h"
#include "TLogLines.h"
#include "TLogVerbLvl.h"

#include <QString>
#include <QtGlobal>

class TOvaloBuffStream2;

// The application's in-memory log: every line is kept whatever its level (filtering belongs to
// the views), and the one observer hears of every change before the change returns. A warning or
// an error also asks the observer to bring its window up while ShowOnError is set, after it has
// repopulated, so the window comes up already showing the new line. An exception thrown by the
// observer reaches the caller, with the line already stored.
class TRamLog {
public:
    // Registers Observer (not owned) when one is given; it is not notified yet.
    explicit TRamLog(bool aShowOnError, ILogObserver* Observer = nullptr);
    TRamLog(const TRamLog&) = delete;
    TRamLog& operator=(const TRamLog&) = delete;
    // Frees the lines; the observer is not told.
    ~TRamLog() = default;

    const TLogLines& Lines() const { return FLines; }

    bool ShowOnError() const { return FShowOnError; }
    void SetShowOnError(bool Value) { FShowOnError = Value; }

    // Removes every line, then notifies.
    void Clear();
    // All lines, or with Filtered those whose level is at least Filter.
    qsizetype Count(bool Filtered = false, TLogVerbLvl Filter = lvDebug) const;

    // One slot: registering replaces the previous observer, unregistering empties the slot.
    void RegisterLogObserver(ILogObserver* Observer) { FLogObserver = Observer; }
    void UnregisterLogObserver() { FLogObserver = nullptr; }
    // Populate on the observer, if any.
    void NotifyLogObserver();
    // NotifyLogObserver, then PopUpWindow while ShowOnError is set.
    void NotifyLogObserverAndShow();
    // PopUpWindow on the observer, if any.
    void PopUpWindow();

    // Each add stores Msg with every LF and then every CR replaced by one blank (so CR LF becomes
    // two blanks), stamped now with Indent 0, in its level's colour unless one is given; then it
    // notifies, and AddWarn and AddError also pop the window up (NotifyLogObserverAndShow).
    void AddDebug(const QString& Msg);
    void AddVerb(const QString& Msg);
    void AddHint(const QString& Msg);
    void AddInfo(const QString& Msg);
    void AddImpo(const QString& Msg);
    void AddWarn(const QString& Msg);
    void AddError(const QString& Msg);
    void AddMsg(const QString& Msg);
    void AddMsg(const QString& Msg, TColor Color);
    void AddBold(const QString& Msg);
    // Msg directly followed by i in decimal.
    void AddMsgInt(const QString& Msg, qint64 i);
    void AddEmptyRow();

    // Every line's message in order, separated by CR LF, whatever its level; no time, no level.
    QString GetAsText() const;
    // GetAsText as UTF-8, replacing FullPath and creating its folders; the byte-order mark only
    // when the text holds a character above 127. A failure raises
    // Exception("Error writing to file <name>: <reason>").
    void SaveAsText(const QString& FullPath) const;

    // The binary log file (TRamLogFile.cpp): tagged header "TRamLog" version 3, the lines, the
    // 100-byte reserve block.
    void SaveToStream(TOvaloBuffStream2& Stream) const;
    // False, having appended nothing, when the header is not this file type and version.
    // Otherwise appends the lines after those already held and checks the reserve block; a fault
    // raises, keeping the lines read before it. Sends no notification.
    bool LoadFromStream(TOvaloBuffStream2& Stream);
    // Writes a temporary file beside FullPath and renames it over FullPath only once every byte
    // reached it, so a failed save leaves the previous file as it was.
    void SaveToFile(const QString& FullPath) const;
    // LoadFromStream on the file, then NotifyLogObserver when it returned true.
    bool LoadFromFile(const QString& FullPath);

private:
    void AddLine(const QString& Msg, TLogVerbLvl Level, bool Bold, TColor Color);

    ILogObserver* FLogObserver = nullptr;
    TLogLines FLines;
    bool FShowOnError;
};
