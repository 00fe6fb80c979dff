#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The checksum manifest of a backup, kept beside its folder as <root>Thunderbird<N>.sha256 in the
// format of GNU sha256sum, so that `cd <root>Thunderbird<N> && sha256sum -c
// ../Thunderbird<N>.sha256` checks the backup without Pelliwick. One line per name of a regular
// file, "<64 hex digits>  <path relative to the backup folder>"; a path holding a backslash, a
// newline or a carriage return is written as GNU writes it: the line starts with a backslash and
// those characters are escaped
// ("\\", "\n", "\r"). Paths are the names' bytes, whatever their encoding.
class BackupManifest {
public:
    struct Entry {
        QByteArray path;
        // The 32 bytes of the SHA-256 digest.
        QByteArray digest;
    };

    // "Thunderbird<N>.sha256"
    static QByteArray FileName(int Number);

    void add(const QByteArray& Path, const QByteArray& Digest);
    const QList<Entry>& entries() const { return FEntries; }
    QByteArray text() const;

    // Reads a manifest's text into Entries (in file order). Returns an empty text, or what is
    // wrong with it ("line 3: ..."). Blank lines are allowed; anything else malformed is not.
    static QString Parse(const QByteArray& Text, QList<Entry>& Entries);

    static QByteArray Line(const QByteArray& Path, const QByteArray& Digest);

private:
    QList<Entry> FEntries;
};
