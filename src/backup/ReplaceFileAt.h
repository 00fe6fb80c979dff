#pragma once

#include <QByteArray>
#include <QString>

// Writes Contents as the file Name in the open folder Folder, whole or not at all: into a new
// temporary file beside it (created exclusively, so never through a link), flushed to the device,
// then renamed over Name (a link at Name is replaced, not followed) and the folder flushed.
// Returns an empty text, or the reason; Error, when given, gets the error number.
QString ReplaceFileAt(int Folder, const QByteArray& Name, const QByteArray& Contents,
                      int* Error = nullptr);

// The whole file Name in the open folder Folder, read without following a link at Name and
// without blocking on anything but a regular file; an empty text, or why it cannot be read.
QString ReadFileAt(int Folder, const QByteArray& Name, QByteArray& Contents);

// Renames From to To in the open folder Folder, never over an entry that stands at To (EEXIST
// then): renameat2 with RENAME_NOREPLACE, or, where the file system does not know the flag, a
// check for To just before a plain rename (which leaves a moment in which another process could
// put something there). Returns 0 or the error number.
int RenameWithoutReplacing(int Folder, const char* From, const char* To);
