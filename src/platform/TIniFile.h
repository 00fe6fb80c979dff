#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IniDocument;

// An INI settings file. Every read sees the file as it is on disk at that moment, and every write
// goes to the file at once, so that several short-lived objects on the same file, in this process
// or another, always see each other's values and nothing is lost when the program ends
// abruptly. A file is parsed once and the parse reused while the file stays unchanged on disk
// (IniFileCache); a write that would leave the file's bytes as they are does not touch it.
//
// Format: "[Section]" lines open sections; "Key=Value" lines follow. Section and key names are
// matched without regard to case and without their surrounding blanks. Lines starting with ';'
// or '#', and any other line that is neither a section nor a key, are kept as they are. When a
// section name occurs more than once, its parts count as one section.
//
// Values are read without their surrounding blanks, and one pair of matching quotes (" or ')
// around them is removed; a write adds such quotes only when the value would otherwise not read
// back as written. Line breaks inside a written value become spaces. A read never returns more
// than MaxValueLength characters.
//
// The file is UTF-8 (an initial UTF-8 byte order mark is kept; a UTF-16 or UTF-32 file with a
// byte order mark is read and rewritten as UTF-8). Bad content never makes a read fail: what
// cannot be understood gives the default.
//
// Each write replaces the whole file atomically (temporary file in the same folder, flushed,
// renamed over the old one): a crash or a full disk leaves either the old or the new file.
// A write that cannot be done raises EIniFileException "Unable to write to <file name>".
class TIniFile {
public:
    static constexpr qsizetype MaxValueLength = 2047;

    explicit TIniFile(const QString& FileName);
    virtual ~TIniFile();

    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const QString& FileName() const { return FFileName; }

    // The value, cut to MaxValueLength; Default (cut likewise) when the key is missing.
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    // Creates the file, the section and the key as needed. A key name may not hold a line break
    // or '=', nor start with '[', ';' or '#' (EAssertionFailed): it could not be read back.
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);

    // Decimal, "$" + hexadecimal, or "0x" + hexadecimal; hexadecimal up to 32 bits, taken as
    // two's complement. Written in decimal.
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    void WriteInteger(const QString& Section, const QString& Ident, int Value);

    // Read as an Integer; any non-zero number is true. Written as "1" or "0".
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;
    void WriteBool(const QString& Section, const QString& Ident, bool Value);

    // General format with up to 15 significant digits and the decimal separator of the current
    // QLocale; exponents as "E15" or "E-7"; "INF", "-INF" and "NAN" for the non-finite values.
    double ReadFloat(const QString& Section, const QString& Ident, double Default) const;
    void WriteFloat(const QString& Section, const QString& Ident, double Value);

    // The date part only, in the current QLocale's short date format with a four-digit year.
    // Reading gives the start of that day in local time. An invalid Value writes an empty text.
    QDateTime ReadDate(const QString& Section, const QString& Ident,
                       const QDateTime& Default) const;
    void WriteDate(const QString& Section, const QString& Ident, const QDateTime& Value);

    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;
    // The key names of a section in file order, each once, spelled as in the file.
    QStringList ReadSection(const QString& Section) const;
    // The section names in file order, each once, spelled as in the file.
    QStringList ReadSections() const;
    // Removes every part of the section with its lines; a missing section writes nothing.
    void EraseSection(const QString& Section);
    // Removes every line of the key in the section; a missing key writes nothing.
    void DeleteKey(const QString& Section, const QString& Ident);

    // From here to the matching EndUpdate, writes change only this object's copy of the file,
    // which its own reads see; the outermost EndUpdate saves them all in one atomic replace (and
    // nothing when the file would stay as it is), raising EIniFileException as a write would.
    // When the file changed on disk meanwhile, the writes are made again on that version. Pairs
    // nest. TIniFileBatch makes the pair for a scope; an object destroyed between the two saves
    // its writes and drops a failure.
    void BeginUpdate();
    void EndUpdate();

private:
    struct PendingWrites;
    // Edits the document; returns whether the file is to be saved.
    using Change = std::function<bool(IniDocument&)>;

    std::shared_ptr<const IniDocument> Current() const;
    std::shared_ptr<const IniDocument> CurrentForWriting() const;
    void Modify(Change Edit);
    void Stage(PendingWrites& Pending, Change Edit);
    static void Restart(PendingWrites& Pending, std::shared_ptr<const IniDocument> Base);
    void Save(IniDocument Document);

    QString FFileName;
    QString FCacheKey;
    std::unique_ptr<PendingWrites> FPending;
};
