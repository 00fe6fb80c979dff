#pragma once

#include <QByteArray>
#include <QString>

// Lines of the form "<field>  <path>" as GNU sha256sum writes them: the field holds no space, the
// path is the name's bytes, and a path holding a backslash, a newline or a carriage return is
// written escaped ("\\", "\n", "\r") with a backslash before the whole line.
namespace EscapedPathLines {

QByteArray Line(const QByteArray& Field, const QByteArray& Path);

// Splits Line (without its newline) into Field and Path. Returns an empty text, or what is
// wrong ("not a checksum line", "a broken escape in the file name").
QString Split(QByteArray Line, QByteArray& Field, QByteArray& Path);

// Calls Take(number, line) for each line of Text that is not blank, numbered from 1; stops at the
// first text Take returns and gives it back as "line <number>: <text>".
template <typename Taker> QString ForEachLine(const QByteArray& Text, Taker Take) {
    qsizetype number = 0;
    for (qsizetype start = 0; start < Text.size();) {
        qsizetype end = Text.indexOf('\n', start);
        if (end < 0)
            end = Text.size();
        const QByteArray line = Text.mid(start, end - start);
        start = end + 1;
        ++number;
        if (line.isEmpty())
            continue;
        if (const QString problem = Take(line); !problem.isEmpty())
            return QStringLiteral("line %1: %2").arg(number).arg(problem);
    }
    return {};
}

} // namespace EscapedPathLines
