#include "BackupManifest.h"

#include "Sha256.h"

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

QString LineProblem(qsizetype Number, const char* What) {
    return QStringLiteral("line %1: %2").arg(Number).arg(QLatin1String(What));
}

} // namespace

QByteArray BackupManifest::FileName(int Number) {
    return "Thunderbird" + QByteArray::number(Number) + ".sha256";
}

void BackupManifest::add(const QByteArray& Path, const QByteArray& Digest) {
    FEntries.append({Path, Digest});
}

QByteArray BackupManifest::Line(const QByteArray& Path, const QByteArray& Digest) {
    if (NeedsEscaping(Path))
        return '\\' + Digest.toHex() + "  " + Escaped(Path) + '\n';
    return Digest.toHex() + "  " + Path + '\n';
}

QByteArray BackupManifest::text() const {
    QByteArray text;
    text.reserve(FEntries.size() * 100);
    for (const Entry& entry : FEntries)
        text += Line(entry.path, entry.digest);
    return text;
}

QString BackupManifest::Parse(const QByteArray& Text, QList<Entry>& Entries) {
    Entries.clear();
    constexpr qsizetype HexDigits = 2 * Sha256::Size;
    qsizetype number = 0;
    for (qsizetype start = 0; start < Text.size();) {
        qsizetype end = Text.indexOf('\n', start);
        if (end < 0)
            end = Text.size();
        QByteArray line = Text.mid(start, end - start);
        start = end + 1;
        ++number;
        if (line.isEmpty())
            continue;
        const bool escaped = line.startsWith('\\');
        if (escaped)
            line.remove(0, 1);
        if (line.size() < HexDigits + 3 || line.mid(HexDigits, 2) != "  ")
            return LineProblem(number, "not a checksum line");
        const QByteArray hex = line.left(HexDigits);
        for (const char c : hex)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
                return LineProblem(number, "the checksum is not hexadecimal");
        QByteArray path = line.mid(HexDigits + 2);
        if (escaped && !Unescaped(QByteArray(path), path))
            return LineProblem(number, "a broken escape in the file name");
        Entries.append({path, QByteArray::fromHex(hex)});
    }
    return {};
}
