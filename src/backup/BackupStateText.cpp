/*
 * Builds the English wording that listings use for a backup's state, its times and its last
 * verify. BackupStateText picks a base word by state. For complete and incomplete backups that
 * were verified, it appends the verify result, with the damage counts from BackupDamageText and a
 * subset note from SubsetText.
 */
#include "BackupStateText.h"

#include "BackupProgress.h"

#include <QStringList>

namespace {

using State = BackupList::State;

// A verify of a subset vouches for those files only, and says so.
QString SubsetText(const BackupRecord& Record) {
    // A count of 1 or less means the whole backup was verified, so there is no note. Subset 2 of 3
    // gives " of subset 2 of 3".
    if (Record.verifiedSubsets <= 1)
        return {};
    return QStringLiteral(" of subset %1 of %2")
        .arg(Record.verifiedSubset)
        .arg(Record.verifiedSubsets);
}

QString LastVerifyText(const BackupRecord& Record, const QLocale& Locale) {
    // Any record that is not intact is worded as damaged, with its counts in parentheses.
    if (Record.verifiedIntact())
        return QStringLiteral(", intact at last verify") + SubsetText(Record) + u' ' +
               BackupTimeText(Record.verified);
    return QStringLiteral(", damaged at last verify") + SubsetText(Record) + u' ' +
           BackupTimeText(Record.verified) + QStringLiteral(" (") +
           BackupDamageText(Record, Locale) + u')';
}

} // namespace

QString BackupTimeText(const QDateTime& Time) {
    // The fixed pattern keeps the text the same in every language setting.
    return Time.isValid() ? Time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                          : QStringLiteral("-");
}

QString BackupDamageText(const BackupRecord& Record, const QLocale& Locale) {
    QStringList parts;
    const auto add = [&](qint64 Count, const QString& Word) {
        // Zero counts are left out: 3 changed, 0 missing, 1 extra gives "3 changed, 1 extra". The
        // numbers are formatted by Locale, so they may carry group separators.
        if (Count != 0)
            parts.append(Locale.toString(Count) + u' ' + Word);
    };
    add(Record.verifiedChanged, QStringLiteral("changed"));
    add(Record.verifiedMissing, QStringLiteral("missing"));
    add(Record.verifiedUnreadable, QStringLiteral("unreadable"));
    add(Record.verifiedExtra, QStringLiteral("extra"));
    return parts.join(QStringLiteral(", "));
}

QString BackupStateText(const BackupList::Entry& Backup, const QLocale& Locale) {
    QString text;
    switch (Backup.state) {
    case State::Complete:
        text = QStringLiteral("complete");
        break;
    case State::Incomplete:
        text = QStringLiteral("incomplete, ") + CountText(Backup.missing(),
                                                          QStringLiteral("file missing"),
                                                          QStringLiteral("files missing"), Locale);
        break;
    case State::Unfinished:
        // These states return at once, so no verify result is ever appended to them.
        return QStringLiteral("unfinished");
    case State::NoRecord:
        return QStringLiteral("no record");
    case State::UnreadableRecord:
        return QStringLiteral("unreadable record (") + Backup.why + u')';
    }
    // Only complete and incomplete backups reach this point.
    if (Backup.verified())
        text += LastVerifyText(Backup.record, Locale);
    return text;
}
