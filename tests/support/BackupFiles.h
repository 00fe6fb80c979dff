#pragma once

#include "BackupManifest.h"
#include "BackupRecord.h"

#include <QList>
#include <QString>

// What a backup left beside its folder in the root Root (a path with a trailing delimiter), as
// a test reads it back.

// What sha256sum says of the manifest, run from inside the backup folder as a user would: an
// empty text when it accepts every line.
QString StandardToolCheck(const QString& Root, int Number);

// Backs up Profile into Root as Number with the backup command, answering yes to every question
// (a fixture's lock may name a process that happens to run); an empty text, or what went wrong.
QString BackUpForTest(const QString& Profile, const QString& Root, int Number);

// The manifest's entries; one entry "<unreadable manifest>" when it cannot be read.
QList<BackupManifest::Entry> ManifestOf(const QString& Root, int Number);

// The record, or a default one when it cannot be read.
BackupRecord RecordOf(const QString& Root, int Number);

// The bytes of Path's extents that the file system marks as shared with another file (a clone);
// -1 when it cannot tell.
qint64 SharedBytes(const QString& Path);
