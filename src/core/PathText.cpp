/*
 * Text-only path helpers built on the platform delimiter: adding or dropping a trailing delimiter,
 * comparing and nesting folders in ASCII upper case, checking characters, and cutting out folder,
 * name and prefix parts. None of them touches the file system. ExtractFolder is the only one that
 * can throw, and only when ReturnEmptyOnError is false.
 */
#include "PathText.h"

#include "Exception.h"
#include "TextUtils.h"

#include <QDir>

namespace {

#ifdef Q_OS_WIN
constexpr QChar Delimiter = u'\\';
// Windows forbids seven characters; the slash is one of them.
const QString ForbiddenChars = QStringLiteral("\"*/<>?|");
#else
constexpr QChar Delimiter = u'/';
// The slash is the separator here, so only the other six are forbidden.
const QString ForbiddenChars = QStringLiteral("\"*<>?|");
#endif

QString WithoutTrailingDelimiter(const QString& path) {
    return path.endsWith(Delimiter) ? path.left(path.size() - 1) : path;
}

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

QString WithTrailingDelimiter(const QString& Path) {
    if (Path.isEmpty() || Path.endsWith(Delimiter))
        return Path;
    return Path + Delimiter;
}

bool SameFolder(const QString& Path1, const QString& Path2) {
    return AsciiUpper(WithTrailingDelimiter(Path1)) == AsciiUpper(WithTrailingDelimiter(Path2));
}

bool FoldersNested(const QString& Path1, const QString& Path2) {
    if (Path1.isEmpty() || Path2.isEmpty())
        return false;
    const QString first = AsciiUpper(WithoutTrailingDelimiter(Path1));
    const QString second = AsciiUpper(WithoutTrailingDelimiter(Path2));
    // The lengths of the given texts decide which one must lead the other.
    if (Path1.size() <= Path2.size())
        return second.startsWith(first);
    return first.startsWith(second);
}

bool PathCharsValid(const QString& Path) {
    if (Path.isEmpty())
        return false;
    for (QChar c : Path)
        if (ForbiddenChars.contains(c))
            return false;
    return true;
}

bool RealPathCharsValid(const QString& Path) {
#ifdef Q_OS_WIN
    return PathCharsValid(Path);
#else
    return !Path.isEmpty() && !Path.contains(QChar(0));
#endif
}

QString ExtractFolder(const QString& FileName, bool ReturnEmptyOnError) {
    if (!RealPathCharsValid(FileName)) {
        if (ReturnEmptyOnError)
            return {};
        throw Exception(QStringLiteral("The path is invalid!\r\n") + FileName);
    }
    const qsizetype lastDelimiter = FileName.lastIndexOf(Delimiter);
    if (lastDelimiter < 0)
        return {};
    // Cutting at lastDelimiter + 1 keeps the delimiter itself, so "/tmp/a.txt" gives "/tmp/".
    return WithTrailingDelimiter(FileName.left(lastDelimiter + 1));
}

QString FileNameWithoutExt(const QString& Path) {
    qsizetype start = Path.lastIndexOf(Delimiter) + 1;
#ifdef Q_OS_WIN
    start = qMax(start, Path.lastIndexOf(u':') + 1);
#endif
    const QString name = Path.mid(start);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last dot cuts: "archive.tar.gz" gives "archive.tar", and ".profile" gives an empty
    // text because its dot is at index 0.
    return dot < 0 ? name : name.left(dot);
}

int PathStartAfterPrefix(const QString& Path) {
    if (Path.startsWith(QStringLiteral("\\\\?\\UNC\\")))
        return 9;
    if (Path.startsWith(QStringLiteral("\\\\?\\")))
        return 5;
    return 1;
}

bool ColonPlacementValid(const QString& Path) {
    // Subtracting one turns the 1-based start into a 0-based index, and a drive letter with its
    // colon right there is stepped over. "\\?\C:\x" starts the search at 6 and passes, while
    // "C:\a:b" finds the colon at 4 and fails.
    qsizetype from = PathStartAfterPrefix(Path) - 1;
    if (from + 1 < Path.size() && IsAsciiLetter(Path[from]) && Path[from + 1] == u':')
        from += 2;
    return Path.indexOf(u':', from) < 0;
}
