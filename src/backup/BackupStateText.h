#pragma once

#include "BackupList.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

// How the backups' listings word a backup's state and times.

// "2026-12-17 20:14" in local time, or "-" for a time not known.
QString BackupTimeText(const QDateTime& Time);

// "3 changed, 1 missing": what the record's last verify found wrong.
QString BackupDamageText(const BackupRecord& Record, const QLocale& Locale);

// "complete", "incomplete, 2 files missing", "unfinished", "no record", ..., with the result of
// the last verify ("complete, intact at last verify 2026-12-17 20:14").
QString BackupStateText(const BackupList::Entry& Backup, const QLocale& Locale);
