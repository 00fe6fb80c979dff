#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

// Small text helpers shared across the library. A character is one UTF-16 code unit; positions
// are 1-based and 0 means "not found".

// Replaces every Find in S itself.
void ReplaceChar(QString& S, QChar Find, QChar Replace);
// A copy of S with every Find replaced.
QString ReplaceCharF(const QString& S, QChar Find, QChar Replace);
// Every LF replaced by ReplaceWith, then every CR of that result: CR LF gives two copies.
QString ReplaceEnters(const QString& S, const QString& ReplaceWith);
// Drops one final CR or LF, and the one before it when that is a CR or LF too.
QString RemoveLastEnter(const QString& S);
// A copy of S with every code unit above 255 (each surrogate half too) replaced, so the text
// survives an 8-bit store.
QString ReplaceUnicodeChars(const QString& S, QChar ReplaceWith);
// True when any code unit is above 127.
bool HasNonAscii(const QString& S);
// A copy of S with its ASCII letters upper-cased; every other character, other letters too, as
// it is. Texts equal after it are equal but for the case of ASCII letters.
QString AsciiUpper(const QString& S);

// Positions iFrom to iTo inclusive: iTo - iFrom + 1 characters taken from iFrom (a start before
// the text counts as 1), cut at the end of S; empty when iTo < iFrom.
QString CopyTo(const QString& S, qsizetype iFrom, qsizetype iTo);
// The last character as a one-character text; empty for an empty S.
QString LastChar(const QString& S);
// Position of the last C in S, or 0.
qsizetype LastPos(QChar C, const QString& S);
// How many bytes of S equal C.
qsizetype CountChar(char C, const QByteArray& S);
