/*
 * Small stateless helpers over QString and QByteArray that work on single UTF-16 code units. Only
 * ReplaceChar changes its argument, and ReplaceCharF copies first and then calls it. Positions are
 * 1-based, so LastPos and CopyTo convert from and to Qt's 0-based indexes.
 */
#include "TextUtils.h"

namespace {

bool IsLineBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

} // namespace

void ReplaceChar(QString& S, QChar Find, QChar Replace) {
    S.replace(Find, Replace);
}

QString ReplaceCharF(const QString& S, QChar Find, QChar Replace) {
    QString result = S;
    ReplaceChar(result, Find, Replace);
    return result;
}

QString ReplaceEnters(const QString& S, const QString& ReplaceWith) {
    // Two passes on purpose: a CR inside ReplaceWith is itself replaced by the second one.
    QString result = S;
    result.replace(u'\n', ReplaceWith);
    result.replace(u'\r', ReplaceWith);
    return result;
}

// Looks at no more than two final characters, in any mix of CR and LF: "a\r\n" and "a\n\r" both
// give "a", while "a\n\n\n" gives "a\n".
QString RemoveLastEnter(const QString& S) {
    qsizetype size = S.size();
    if (size > 0 && IsLineBreak(S[size - 1])) {
        --size;
        if (size > 0 && IsLineBreak(S[size - 1]))
            --size;
    }
    return S.left(size);
}

QString ReplaceUnicodeChars(const QString& S, QChar ReplaceWith) {
    QString result = S;
    for (QChar& c : result)
        if (c.unicode() > 255)
            c = ReplaceWith;
    return result;
}

bool HasNonAscii(const QString& S) {
    for (const QChar c : S)
        if (c.unicode() > 127)
            return true;
    return false;
}

QString AsciiUpper(const QString& S) {
    QString result = S;
    for (QChar& c : result)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return result;
}

// Example: S = "hello", iFrom 0, iTo 2 gives from 1, spanMinusOne 2 and available 5, so count is 3
// and the result is "hel". The clamp moves the start, but the count still comes from iFrom.
QString CopyTo(const QString& S, qsizetype iFrom, qsizetype iTo) {
    if (iTo < iFrom)
        return {};
    const qsizetype from = iFrom < 1 ? 1 : iFrom;
    if (from > S.size())
        return {};
    // The wanted count iTo - iFrom + 1 may not fit in qsizetype for extreme arguments; the
    // unsigned difference is exact because iTo >= iFrom.
    const quint64 spanMinusOne = static_cast<quint64>(iTo) - static_cast<quint64>(iFrom);
    const qsizetype available = S.size() - from + 1;
    const qsizetype count = spanMinusOne >= static_cast<quint64>(available)
                                ? available
                                : static_cast<qsizetype>(spanMinusOne) + 1;
    return S.mid(from - 1, count);
}

QString LastChar(const QString& S) {
    return S.right(1);
}

// lastIndexOf gives -1 when C is missing, so adding 1 yields 0 for that case and turns a found
// index into a 1-based position.
qsizetype LastPos(QChar C, const QString& S) {
    return S.lastIndexOf(C) + 1;
}

qsizetype CountChar(char C, const QByteArray& S) {
    return S.count(C);
}
