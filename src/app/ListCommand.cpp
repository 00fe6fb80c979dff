/*
 * Lists the backups of a root for the command line. The root is made absolute, BackupList::Read
 * fills the entries, and they are written either as an indented JSON array with one object per
 * backup or as a text table. The table has a header, columns padded to their widest cell and a
 * footnote when any figure was counted in the folder. A root that cannot be read gives a message
 * on the error stream and exit code 2; otherwise the code is 0, even when there are no backups.
 */
#include "ListCommand.h"

#include "BackupList.h"
#include "BackupProgress.h"
#include "BackupStateText.h"
#include "PathText.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>

namespace {

using Entry = BackupList::Entry;
using State = BackupList::State;

constexpr int ExitOk = 0;
// Returned only when BackupList::Read reports a reason.
constexpr int ExitCannotRead = 2;

// Backup, made, files, size, only here and state, in the order of the header row and of TextRow.
constexpr qsizetype ColumnCount = 6;
using Row = std::array<QString, ColumnCount>;
// Numbers line up on their last digit, words on their first letter.
constexpr std::array<bool, ColumnCount> RightAligned{true, false, true, true, true, false};
const QString ColumnGap = QStringLiteral("  ");
// Follows figures counted in the folder rather than taken from a record; the others get a blank
// in its place, so that the digits of both stay in line.
constexpr char16_t CountedMark = u'*';

// The fixed words of the JSON "state" field; NoRecord is written as "unknown". A value outside the
// enum gives an empty string.
QString StateWord(State Value) {
    switch (Value) {
    case State::Complete:
        return QStringLiteral("complete");
    case State::Incomplete:
        return QStringLiteral("incomplete");
    case State::Unfinished:
        return QStringLiteral("unfinished");
    case State::NoRecord:
        return QStringLiteral("unknown");
    case State::UnreadableRecord:
        return QStringLiteral("unreadable");
    }
    return {};
}

// Files and size end in either the mark or a blank, so their right-aligned digits stay one place
// left of the column edge in every row. A negative bytesOnlyHere is shown as "?".
Row TextRow(const Entry& Backup, const QLocale& Locale) {
    const QChar mark = Backup.counted ? QChar(CountedMark) : QChar(u' ');
    return {QString::number(Backup.number),
            BackupTimeText(Backup.record.started),
            Locale.toString(Backup.files) + mark,
            DataSizeText(Backup.bytes, Locale) + mark,
            Backup.bytesOnlyHere < 0 ? QStringLiteral("?")
                                     : DataSizeText(Backup.bytesOnlyHere, Locale),
            BackupStateText(Backup, Locale)};
}

// Each cell is padded to its column's width, to the left or right as RightAligned says, and cells
// are joined by two blanks. The last column is not padded, so lines carry no trailing blanks. With
// a width of 6, the number "12" becomes "    12".
QString Line(const Row& Cells, const std::array<qsizetype, ColumnCount>& Widths) {
    QString line;
    for (qsizetype column = 0; column < ColumnCount; ++column) {
        const QString& cell = Cells[column];
        if (column > 0)
            line += ColumnGap;
        if (column == ColumnCount - 1)
            line += cell;
        else if (RightAligned[column])
            line += cell.rightJustified(Widths[column]);
        else
            line += cell.leftJustified(Widths[column]);
    }
    return line;
}

void WriteText(const QList<Entry>& Backups, QTextStream& Out, const QLocale& Locale) {
    // The header row is measured with the others, so no column is narrower than its heading;
    // "Files " and "Size " end in a blank that stands where the mark goes.
    QList<Row> rows{{QStringLiteral("Backup"), QStringLiteral("Made"), QStringLiteral("Files "),
                     QStringLiteral("Size "), QStringLiteral("Only here"),
                     QStringLiteral("State")}};
    for (const Entry& backup : Backups)
        rows.append(TextRow(backup, Locale));
    // Each width becomes the length, in QChar units, of the longest cell in that column.
    std::array<qsizetype, ColumnCount> widths{};
    for (const Row& row : rows)
        for (qsizetype column = 0; column < ColumnCount; ++column)
            widths[column] = std::max(widths[column], row[column].size());
    for (const Row& row : rows)
        Out << Line(row, widths) << u'\n';
    // The footnote appears only when at least one backup has counted figures.
    if (std::any_of(Backups.begin(), Backups.end(), [](const Entry& B) { return B.counted; }))
        Out << CountedMark
            << QStringLiteral(" counted in the folder now: no record says what it "
                              "held when it was made")
            << u'\n';
}

// An invalid time becomes JSON null; a valid one becomes a UTC ISO 8601 text with milliseconds,
// whatever its time zone was.
QJsonValue UtcStamp(const QDateTime& Time) {
    if (!Time.isValid())
        return QJsonValue::Null;
    return Time.toUTC().toString(Qt::ISODateWithMs);
}

// Null for a backup that was never verified, so a script can tell "never" apart from a verify that
// found nothing wrong.
QJsonValue LastVerifyJson(const Entry& Backup) {
    if (!Backup.verified())
        return QJsonValue::Null;
    const BackupRecord& record = Backup.record;
    return QJsonObject{{QStringLiteral("at"), UtcStamp(record.verified)},
                       {QStringLiteral("result"), record.verifiedIntact()
                                                      ? QStringLiteral("intact")
                                                      : QStringLiteral("damaged")},
                       {QStringLiteral("changed"), double(record.verifiedChanged)},
                       {QStringLiteral("missing"), double(record.verifiedMissing)},
                       {QStringLiteral("unreadable"), double(record.verifiedUnreadable)},
                       {QStringLiteral("extra"), double(record.verifiedExtra)},
                       {QStringLiteral("subset"), record.verifiedSubset},
                       {QStringLiteral("subsets"), record.verifiedSubsets}};
}

// Unknown values become null rather than a sentinel: an empty reason, a negative bytesOnlyHere and
// a negative sharedWith.
QJsonObject EntryJson(const Entry& Backup) {
    return QJsonObject{
        {QStringLiteral("number"), Backup.number},
        {QStringLiteral("folder"), Backup.folder},
        {QStringLiteral("state"), StateWord(Backup.state)},
        {QStringLiteral("reason"),
         Backup.why.isEmpty() ? QJsonValue::Null : QJsonValue(Backup.why)},
        {QStringLiteral("missing"), double(Backup.missing())},
        {QStringLiteral("started"), UtcStamp(Backup.record.started)},
        {QStringLiteral("ended"), UtcStamp(Backup.record.ended)},
        {QStringLiteral("files"), double(Backup.files)},
        {QStringLiteral("bytes"), double(Backup.bytes)},
        {QStringLiteral("counted"), Backup.counted},
        {QStringLiteral("bytesOnlyHere"),
         Backup.bytesOnlyHere < 0 ? QJsonValue::Null : QJsonValue(double(Backup.bytesOnlyHere))},
        {QStringLiteral("sharedWith"),
         Backup.record.sharedWith < 0 ? QJsonValue::Null : QJsonValue(Backup.record.sharedWith)},
        {QStringLiteral("bytesShared"), double(Backup.record.bytesShared)},
        {QStringLiteral("manifest"), Backup.manifest},
        {QStringLiteral("lastVerify"), LastVerifyJson(Backup)}};
}

void WriteJson(const QList<Entry>& Backups, QTextStream& Out) {
    QJsonArray array;
    for (const Entry& backup : Backups)
        array.append(EntryJson(backup));
    // An empty list gives an empty array rather than the "No backups" sentence, so the output is
    // always JSON.
    Out << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

// The folder paths of the listing are shown and handed to scripts: they must not depend on the
// folder the command ran in.
QString AbsoluteRoot(const QString& Root) {
    // A relative root is joined to the current folder: "backups" run in "/srv" becomes
    // "/srv/backups". An empty root is not joined to anything.
    if (Root.isEmpty() || QDir::isAbsolutePath(Root))
        return WithTrailingDelimiter(Root);
    return WithTrailingDelimiter(QDir::currentPath() + u'/' + Root);
}

} // namespace

int ListBackupsCommand(const QString& Root, bool Json, QTextStream& Out, QTextStream& Err,
                       const QLocale& Locale) {
    const QString root = AbsoluteRoot(Root);
    QList<Entry> backups;
    // Read answers with an empty text on success, otherwise with the reason, which is printed
    // after the absolute root.
    if (const QString why = BackupList::Read(root, backups); !why.isEmpty()) {
        Err << QStringLiteral("Cannot read the backup root ") << root << QStringLiteral(": ") << why
            << Qt::endl;
        return ExitCannotRead;
    }
    if (Json)
        WriteJson(backups, Out);
    else if (backups.isEmpty())
        Out << QStringLiteral("No backups in ") << root << u'\n';
    else
        WriteText(backups, Out, Locale);
    // Output is flushed before the exit code is returned; the error path flushes through Qt::endl.
    Out.flush();
    return ExitOk;
}
