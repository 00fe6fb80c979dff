#pragma once

#include "TreeCopyResult.h"

#include <QLocale>
#include <QString>

// How far a backup is, in words and as a percentage of its bytes.

// "1 file", "3,203 files": a count and the word in the number that fits it.
QString CountText(qint64 Count, const QString& One, const QString& Many,
                  const QLocale& Locale = QLocale(QLocale::English));

// "8 s", "5 min", "2 h 13 min": a time span, in the largest units that fit, never below 1 s.
QString DurationText(qint64 Seconds);

// "1.2 GB": sizes as the backup's texts write them.
QString DataSizeText(qint64 Bytes, const QLocale& Locale = QLocale());

// "1,234 of 3,011 files, 1.2 GB of 3.4 GB, about 40 s left" for a copy that began ElapsedMs ago;
// without the totals when they are not known, and without the time left until it can be told.
QString BackupProgressText(const TreeCopyResult& SoFar, qint64 ElapsedMs,
                           const QLocale& Locale = QLocale());

// While the copy is being written to the disk: "Writing to disk... 120 MB to go, about 3 s left".

// 0 to 99 by bytes while the copy runs, 99 while it is written to the disk; 0 while the totals
// are not known.
int BackupProgressPercent(const TreeCopyResult& SoFar);
