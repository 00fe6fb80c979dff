/*
 * Writes and parses sha256sum-style lines, escaping a path's backslashes, newlines and carriage
 * returns and marking such a line with a leading backslash; Split undoes Line.
 */
#include "EscapedPathLines.h"

namespace {

bool NeedsEscaping(const QByteArray& Path) {
    return Path.contains('\\') || Path.contains('\n') || Path.contains('\r');
}

QByteArray Escaped(const QByteArray& Path) {
    QByteArray escaped;
    escaped.reserve(Path.size() + 8);
    for (const char c : Path) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped += c;
    }
    return escaped;
}

// False for a lone backslash or one before anything but \, n or r.
bool Unescaped(const QByteArray& Text, QByteArray& Path) {
    Path.clear();
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\\') {
            Path += Text[i];
            continue;
        }
        // A backslash as the last byte has nothing to escape.
        if (++i == Text.size())
            return false;
        switch (Text[i]) {
        case '\\':
            Path += '\\';
            break;
        case 'n':
            Path += '\n';
            break;
        case 'r':
            Path += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

QByteArray EscapedPathLines::Line(const QByteArray& Field, const QByteArray& Path) {
    if (NeedsEscaping(Path))
        return '\\' + Field + "  " + Escaped(Path) + '\n';
    return Field + "  " + Path + '\n';
}

QString EscapedPathLines::Split(QByteArray Line, QByteArray& Field, QByteArray& Path) {
    const bool escaped = Line.startsWith('\\');
    if (escaped)
        Line.remove(0, 1);
    const qsizetype gap = Line.indexOf("  ");
    // The first double space ends the field, so the path may hold spaces; an empty field, an empty
    // path or a space in the field is refused.
    if (gap <= 0 || gap + 2 >= Line.size() || Line.left(gap).contains(' '))
        return QStringLiteral("not a checksum line");
    Field = Line.left(gap);
    Path = Line.mid(gap + 2);
    // Path is copied first, since Unescaped clears its output before reading Text.
    if (escaped && !Unescaped(QByteArray(Path), Path))
        return QStringLiteral("a broken escape in the file name");
    return {};
}
