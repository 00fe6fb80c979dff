/*
 * Builds and reads the text of a backup's checksum manifest. add collects path and digest pairs in
 * order, and text writes one line for each through Line. Parse reads a text back into entries,
 * line by line through EscapedPathLines.
 */
#include "BackupManifest.h"

#include "EscapedPathLines.h"
#include "Sha256.h"

QByteArray BackupManifest::FileName(int Number) {
    return "Thunderbird" + QByteArray::number(Number) + ".sha256";
}

void BackupManifest::add(const QByteArray& Path, const QByteArray& Digest) {
    FEntries.append({Path, Digest});
}

QByteArray BackupManifest::Line(const QByteArray& Path, const QByteArray& Digest) {
    return EscapedPathLines::Line(Digest.toHex(), Path);
}

QByteArray BackupManifest::text() const {
    QByteArray text;
    // A hint of about 100 bytes a line, so that appending does not keep growing the buffer.
    text.reserve(FEntries.size() * 100);
    for (const Entry& entry : FEntries)
        text += Line(entry.path, entry.digest);
    return text;
}

QString BackupManifest::Parse(const QByteArray& Text, QList<Entry>& Entries) {
    Entries.clear();
    return EscapedPathLines::ForEachLine(Text, [&Entries](const QByteArray& Line) -> QString {
        QByteArray hex;
        QByteArray path;
        if (const QString problem = EscapedPathLines::Split(Line, hex, path); !problem.isEmpty())
            return problem;
        if (hex.size() != 2 * Sha256::Size)
            return QStringLiteral("not a checksum line");
        // Both cases of hex digits are accepted.
        for (const char c : hex)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
                return QStringLiteral("the checksum is not hexadecimal");
        // The digest is kept as bytes, half as many as the hex digits.
        Entries.append({path, QByteArray::fromHex(hex)});
        return {};
    });
}
