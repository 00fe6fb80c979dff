#pragma once

#include <QString>

// Pure text routines on paths. The delimiter is the platform's separator ('/' here, '\' on
// Windows); folder paths carry one trailing delimiter.

// The path with one trailing delimiter; an empty text stays empty.
QString WithTrailingDelimiter(const QString& Path);
// Both paths with a trailing delimiter, compared without regard to the case of ASCII letters.
bool SameFolder(const QString& Path1, const QString& Path2);
// True when the shorter path (one trailing delimiter dropped, ASCII letters upper-cased) is a
// leading part of the other. No delimiter boundary is required; false when either is empty.
bool FoldersNested(const QString& Path1, const QString& Path2);
// Non-empty and free of the forbidden path characters: the rule of Windows paths, kept as a text
// rule on every system.
bool PathCharsValid(const QString& Path);
// Whether this system's file systems can hold such a path: PathCharsValid on Windows; elsewhere
// non-empty and free of NUL, the one character no name may hold besides the separator.
bool RealPathCharsValid(const QString& Path);
// The folder part of a file name with a trailing delimiter. An empty or invalid name gives an
// empty text when ReturnEmptyOnError, else raises "The path is invalid!\r\n" + name.
QString ExtractFolder(const QString& FileName, bool ReturnEmptyOnError);
// The file name part cut before its last dot; a name without a dot is returned whole.
QString FileNameWithoutExt(const QString& Path);
// 1-based index of the first character after a Windows extended-length prefix (\\?\ or \\?\UNC\).
int PathStartAfterPrefix(const QString& Path);
// Windows rule: no colon after the prefix and the drive's own colon.
bool ColonPlacementValid(const QString& Path);
