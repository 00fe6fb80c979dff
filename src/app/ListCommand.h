#pragma once

#include <QLocale>
#include <QString>
#include <QTextStream>

// pelliwick-backup --list ROOT [--json]: the backups in ROOT, oldest first. As text, one aligned
// line each under a header: number, when it was made (local time), files, size and state, counts
// and sizes written as Locale writes them. As JSON, an array of one object per backup with fixed
// words and UTC times, for scripts. Returns the exit code: 0, or 2 when the root cannot be read
// (why goes to Err).
int ListBackupsCommand(const QString& Root, bool Json, QTextStream& Out, QTextStream& Err,
                       const QLocale& Locale = QLocale());
