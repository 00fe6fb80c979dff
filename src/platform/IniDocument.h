#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// The lines of an INI file, parsed once and indexed by section and key, so that a lookup costs
// the same in a large file as in a small one and a change needs no second parse. The format and
// its name rules are TIniFile's. A line that no change touches keeps its bytes.
//
// Copies are cheap: they share the text, the lines and the index until one of them changes, so
// that a parsed file can be kept for every reader and changed by one writer on its own copy.
class IniDocument {
public:
    // No file: saving it creates one, even an empty one.
    IniDocument() = default;
    // Any bytes parse; lines that are neither sections nor keys are kept as they are.
    explicit IniDocument(QByteArray Bytes);

    // The text after the key's first '=', as stored; nothing when the key is missing.
    std::optional<QString> StoredValue(QStringView Section, QStringView Ident) const;
    bool SectionExists(QStringView Section) const;
    bool KeyExists(QStringView Section, QStringView Ident) const;
    // Key names of a section in file order, each once, spelled as in the file.
    QStringList KeysOf(QStringView Section) const;
    // Section names in file order, each once, spelled as in the file.
    QStringList Sections() const;

    // Each returns whether a line changed. SetValue stores EncodedValue as it is.
    bool SetValue(QStringView Section, QStringView Ident, const QString& EncodedValue);
    bool EraseSection(QStringView Section);
    bool DeleteKey(QStringView Section, QStringView Ident);

    // True when Bytes are the bytes this document was parsed from (or last rebased on) and it
    // has not changed since.
    bool ParsedFrom(QByteArrayView Bytes) const;
    // The text a save must write; nothing when the file parsed holds exactly that text already.
    std::optional<QByteArray> TextToSave() const;
    // False when a parse of the text would not give these lines: changes brought a line that
    // starts with a byte order mark (UTF-8, UTF-16 or UTF-32) to the start of the file, where a
    // parse takes it for the file's mark.
    bool ParsesAsItIs() const;
    // After Saved (from TextToSave) went to disk: it becomes the text the lines point into, so
    // that the saved file counts as parsed; the lines are parsed anew when ParsesAsItIs is false.
    void Rebase(const QByteArray& Saved);

private:
    enum class LineKind : quint8 { Other, Section, Key };

    struct Line {
        qsizetype Offset = 0; // into FText, or into FAdded for a line written since
        qsizetype Length = 0; // without the '\n'
        qsizetype Prev = -1;
        qsizetype Next = -1;
        qsizetype Section = -1; // the section whose part holds the line; -1 before any header
        LineKind Kind = LineKind::Other;
        bool Added = false;
    };

    struct SectionInfo {
        std::vector<qsizetype> Headers; // of every part, in file order; empty once erased
        qsizetype LastKey = -1;         // the last key line of all parts, in file order
    };

    // What a line says: its kind, and the section or key name it holds.
    struct Meaning {
        LineKind Kind = LineKind::Other;
        QString Text;
        qsizetype NameStart = 0;
        qsizetype NameLength = 0;
        QStringView Name() const { return QStringView(Text).mid(NameStart, NameLength); }
    };

    static Meaning Interpret(QByteArrayView Raw);
    QByteArrayView BytesOf(qsizetype Id) const;
    std::optional<qsizetype> FindSection(QStringView Name) const;
    std::optional<qsizetype> FindKey(QStringView Section, QStringView Ident) const;
    std::optional<qsizetype> ScanForKey(qsizetype Section, QStringView Ident) const;
    // Whether the line is a key whose name matches Name as TIniFile compares names.
    bool IsKeyNamed(qsizetype Id, QStringView Name) const;
    // Calls Visit(id) for each line of each part of the section in file order, headers excluded.
    template <typename Visitor> void ForEachLineOf(qsizetype Section, Visitor&& Visit) const;

    qsizetype CountLines() const;
    void ParseLines(qsizetype Start);
    qsizetype SectionFor(QStringView Name, qsizetype Header);
    void IndexKey(qsizetype Id, QStringView Name);
    void UnindexKey(qsizetype Id);
    QByteArray LineText(const QString& Text) const;
    void ReplaceLine(qsizetype Id, const QByteArray& Raw);
    qsizetype AddLine(const QByteArray& Raw, qsizetype After);
    void Place(qsizetype Id, const Meaning& What, qsizetype Section);
    void Unlink(qsizetype Id);
    void FindLastKey(qsizetype Section);

    QByteArray FText;       // the bytes parsed, a wide encoding converted to UTF-8
    qsizetype FBomSize = 0; // the UTF-8 mark at the start of FText
    QByteArray FAdded;      // bytes of lines written since
    // FText holds the file's bytes: false while there is no file, and after a wide encoding was
    // converted.
    bool FTextIsFile = false;
    bool FChanged = false; // a line changed since the parse
    QList<Line> FLines;    // every line ever held; the live ones are linked in file order
    qsizetype FHead = -1;
    qsizetype FTail = -1;
    QList<SectionInfo> FSections;
    QHash<QString, qsizetype> FSectionIds; // folded name -> index in FSections
    QHash<quint64, qsizetype> FKeys;       // hash of section and folded key -> first key line
};
