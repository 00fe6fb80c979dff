#pragma once

#include <QString>

// File-mask matching of a bare file name. The whole name must match; '*' stands for any run of
// characters (none included), '?' for exactly one, a set such as "[a-f]", "[xyz]" or "[!0-9]" for
// one character in (or, with the leading '!', not in) the set; every other character stands for
// itself. ASCII letters match without regard to case. A set that is empty, lacks its closing ']'
// or holds a reversed range raises Exception ("Invalid mask: ...").
bool MatchesMask(const QString& Name, const QString& Mask);
