#pragma once

#include "TWriteBom.h"

#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <optional>

// Whole text files in one call. Files are written as UTF-8; reading honours a byte-order mark.

// Writes Content as UTF-8, without adding a line break. The folder chain of FileName is created
// first (FileName must name its folder). Overwrite replaces the file only once the new content
// is completely written, keeping its permissions, and starts it with a byte-order mark as WriteBom
// says; otherwise Content goes at the end of the file, created when missing, never with a mark.
// Failures raise Exception("Error writing to file <name>: <reason>").
void StringToFile(const QString& FileName, const QString& Content, bool Overwrite,
                  TWriteBom WriteBom);

// The whole file as text. Without Encoding, a UTF-8, UTF-16 LE or UTF-16 BE byte-order mark
// decides and is skipped, and a file without one is read in the system's 8-bit encoding. With
// Encoding, that encoding decodes and only its own mark is skipped. A file that cannot be opened
// or read raises EFOpenError.
QString StringFromFile(const QString& FileName,
                       std::optional<QStringConverter::Encoding> Encoding = std::nullopt);

// StringFromFile split into lines by SplitIntoLines.
QStringList StringFromFileTSL(const QString& FileName,
                              std::optional<QStringConverter::Encoding> Encoding = std::nullopt);

// A line ends at CR LF, a lone CR or a lone LF (so LF CR is two breaks). A final break starts no
// further line and an empty text has no line; NUL is an ordinary character.
QStringList SplitIntoLines(const QString& Text);
