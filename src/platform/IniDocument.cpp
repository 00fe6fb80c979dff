#include "IniDocument.h"

#include <QSet>
#include <QStringConverter>
#include <QStringDecoder>

#include <cstring>
#include <utility>

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

// Stands in the key index for hashes that two different keys share; such keys are looked up by
// a walk through their section.
constexpr qsizetype Collided = -2;

bool SameName(QStringView a, QStringView b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Calls Visit with each code point of Name folded as a case-insensitive comparison folds it, so
// that names that compare equal give equal results.
template <typename Visitor> void ForEachFolded(QStringView name, Visitor&& Visit) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            ++i;
        }
        Visit(QChar::toCaseFolded(c));
    }
}

QString Folded(QStringView name) {
    QString folded;
    folded.reserve(name.size());
    ForEachFolded(name, [&](char32_t c) { folded.append(QChar::fromUcs4(c)); });
    return folded;
}

// FNV-1a over the folded name, started from the section, so that one table serves all sections
// without a string per key.
quint64 KeyHash(qsizetype section, QStringView name) {
    quint64 hash = 0xcbf29ce484222325ULL ^ (static_cast<quint64>(section) * 0x9E3779B97F4A7C15ULL);
    ForEachFolded(name, [&](char32_t c) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    });
    return hash;
}

// Names in the order offered, each once, spelled as first offered: a later name that differs only
// in case is dropped.
class FirstSpellings {
public:
    void Offer(QStringView Name) {
        const qsizetype known = FSeen.size();
        FSeen.insert(Name.toString().toCaseFolded());
        if (FSeen.size() != known)
            FNames.append(Name.toString());
    }
    QStringList Names() && { return std::move(FNames); }

private:
    QSet<QString> FSeen;
    QStringList FNames;
};

} // namespace

IniDocument::IniDocument(QByteArray Bytes) : FTextIsFile(true) {
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForData(Bytes);
    if (encoding && *encoding != QStringConverter::Utf8) {
        // Only a byte order mark selects a wide encoding; the file is rewritten as UTF-8.
        QStringDecoder decoder(*encoding);
        const QString text = decoder.decode(Bytes);
        Bytes = text.toUtf8();
        FTextIsFile = false;
    }
    FText = std::move(Bytes);
    // Also after a wide encoding: a second mark would be taken for one when the file is read
    // back as UTF-8, so it is treated as one now.
    if (FText.startsWith(Utf8Bom))
        FBomSize = Utf8Bom.size();
    ParseLines(FBomSize);
}

IniDocument::Meaning IniDocument::Interpret(QByteArrayView Raw) {
    Meaning meaning;
    meaning.Text = QString::fromUtf8(Raw.endsWith('\r') ? Raw.chopped(1) : Raw);
    const QStringView text(meaning.Text);
    const QStringView trimmed = text.trimmed();
    const auto setName = [&](QStringView name) {
        meaning.NameStart = name.isEmpty() ? 0 : name.data() - text.data();
        meaning.NameLength = name.size();
    };
    if (trimmed.startsWith(u'[')) {
        // The last ']' closes the name, so names holding ']' read back whole.
        const qsizetype close = trimmed.lastIndexOf(u']');
        meaning.Kind = LineKind::Section;
        setName((close > 0 ? trimmed.mid(1, close - 1) : trimmed.mid(1)).trimmed());
        return meaning;
    }
    if (trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
        return meaning;
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return meaning;
    meaning.Kind = LineKind::Key;
    setName(text.left(equals).trimmed());
    return meaning;
}

qsizetype IniDocument::CountLines() const {
    // memchr is the fast way through a long text.
    qsizetype lines = 1;
    const char* const end = FText.constData() + FText.size();
    for (const char* at = FText.constData();
         (at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr; ++at)
        ++lines;
    return lines;
}

void IniDocument::ParseLines(qsizetype Start) {
    const qsizetype lines = CountLines();
    FLines.reserve(lines);
    FKeys.reserve(lines);
    qsizetype section = -1;
    for (qsizetype offset = Start; offset < FText.size();) {
        qsizetype end = FText.indexOf('\n', offset);
        if (end < 0)
            end = FText.size(); // the last line has no line break
        Line line;
        line.Offset = offset;
        line.Length = end - offset;
        line.Prev = FTail;
        const qsizetype id = FLines.size();
        FLines.append(line);
        if (FTail >= 0)
            FLines[FTail].Next = id;
        else
            FHead = id;
        FTail = id;
        const Meaning meaning = Interpret(BytesOf(id));
        if (meaning.Kind == LineKind::Section)
            section = SectionFor(meaning.Name(), id);
        Place(id, meaning, section);
        offset = end + 1;
    }
}

// Files the line under its section: a header opens a part, a key goes into the index unless an
// earlier line holds it. Only ever called for a line that follows every key of its section.
void IniDocument::Place(qsizetype Id, const Meaning& What, qsizetype Section) {
    Line& line = FLines[Id];
    line.Kind = What.Kind;
    line.Section = Section;
    if (What.Kind != LineKind::Key || Section < 0)
        return;
    IndexKey(Id, What.Name());
    FSections[Section].LastKey = Id;
}

qsizetype IniDocument::SectionFor(QStringView Name, qsizetype Header) {
    const QString folded = Folded(Name);
    qsizetype id = FSectionIds.value(folded, -1);
    if (id < 0) {
        id = FSections.size();
        FSections.append(SectionInfo());
        FSectionIds.insert(folded, id);
    }
    FSections[id].Headers.push_back(Header);
    return id;
}

void IniDocument::IndexKey(qsizetype Id, QStringView Name) {
    const qsizetype section = FLines.at(Id).Section;
    const qsizetype known = FKeys.size();
    // One lookup that inserts: most keys of a file are new to the index.
    qsizetype& slot = FKeys[KeyHash(section, Name)];
    if (FKeys.size() != known) {
        slot = Id;
        return;
    }
    if (slot == Collided)
        return;
    if (FLines.at(slot).Section != section || !IsKeyNamed(slot, Name))
        slot = Collided;
}

void IniDocument::UnindexKey(qsizetype Id) {
    const quint64 hash = KeyHash(FLines.at(Id).Section, Interpret(BytesOf(Id)).Name());
    if (FKeys.value(hash, -1) == Id)
        FKeys.remove(hash);
}

QByteArrayView IniDocument::BytesOf(qsizetype Id) const {
    const Line& line = FLines.at(Id);
    return QByteArrayView(line.Added ? FAdded : FText).sliced(line.Offset, line.Length);
}

std::optional<qsizetype> IniDocument::FindSection(QStringView Name) const {
    const qsizetype id = FSectionIds.value(Folded(Name.trimmed()), -1);
    if (id < 0 || FSections.at(id).Headers.empty())
        return std::nullopt;
    return id;
}

template <typename Visitor>
void IniDocument::ForEachLineOf(qsizetype Section, Visitor&& Visit) const {
    for (const qsizetype header : FSections.at(Section).Headers)
        for (qsizetype id = FLines.at(header).Next;
             id >= 0 && FLines.at(id).Kind != LineKind::Section; id = FLines.at(id).Next)
            Visit(id);
}

std::optional<qsizetype> IniDocument::FindKey(QStringView Section, QStringView Ident) const {
    const std::optional<qsizetype> section = FindSection(Section);
    if (!section)
        return std::nullopt;
    const auto found = FKeys.constFind(KeyHash(*section, Ident.trimmed()));
    if (found == FKeys.cend())
        return std::nullopt;
    if (*found == Collided)
        return ScanForKey(*section, Ident);
    if (FLines.at(*found).Section == *section && IsKeyNamed(*found, Ident))
        return *found;
    return std::nullopt;
}

std::optional<qsizetype> IniDocument::ScanForKey(qsizetype Section, QStringView Ident) const {
    std::optional<qsizetype> first;
    ForEachLineOf(Section, [&](qsizetype id) {
        if (!first && IsKeyNamed(id, Ident))
            first = id;
    });
    return first;
}

bool IniDocument::IsKeyNamed(qsizetype Id, QStringView Name) const {
    return FLines.at(Id).Kind == LineKind::Key && SameName(Interpret(BytesOf(Id)).Name(), Name);
}

std::optional<QString> IniDocument::StoredValue(QStringView Section, QStringView Ident) const {
    const std::optional<qsizetype> id = FindKey(Section, Ident);
    if (!id)
        return std::nullopt;
    QByteArrayView raw = BytesOf(*id);
    if (raw.endsWith('\r'))
        raw.chop(1);
    // An '=' byte is never part of a longer UTF-8 sequence, so the bytes after the first one
    // decode to the text after the first '='.
    return QString::fromUtf8(raw.sliced(raw.indexOf('=') + 1));
}

bool IniDocument::SectionExists(QStringView Section) const {
    return FindSection(Section).has_value();
}

bool IniDocument::KeyExists(QStringView Section, QStringView Ident) const {
    return FindKey(Section, Ident).has_value();
}

QStringList IniDocument::KeysOf(QStringView Section) const {
    const std::optional<qsizetype> section = FindSection(Section);
    if (!section)
        return {};
    FirstSpellings spellings;
    ForEachLineOf(*section, [&](qsizetype id) {
        if (FLines.at(id).Kind == LineKind::Key)
            spellings.Offer(Interpret(BytesOf(id)).Name());
    });
    return std::move(spellings).Names();
}

QStringList IniDocument::Sections() const {
    FirstSpellings spellings;
    for (qsizetype id = FHead; id >= 0; id = FLines.at(id).Next)
        if (FLines.at(id).Kind == LineKind::Section)
            spellings.Offer(Interpret(BytesOf(id)).Name());
    return std::move(spellings).Names();
}

QByteArray IniDocument::LineText(const QString& Text) const {
    QByteArray raw = Text.toUtf8();
    // New lines end as the file's first line does.
    if (FHead >= 0 && BytesOf(FHead).endsWith('\r'))
        raw += '\r';
    return raw;
}

void IniDocument::ReplaceLine(qsizetype Id, const QByteArray& Raw) {
    Line& line = FLines[Id];
    line.Offset = FAdded.size();
    line.Length = Raw.size();
    line.Added = true;
    FAdded += Raw;
    FChanged = true;
}

qsizetype IniDocument::AddLine(const QByteArray& Raw, qsizetype After) {
    Line line;
    line.Offset = FAdded.size();
    line.Length = Raw.size();
    line.Added = true;
    line.Prev = After;
    line.Next = After >= 0 ? FLines.at(After).Next : FHead;
    FAdded += Raw;
    const qsizetype id = FLines.size();
    FLines.append(line);
    if (line.Prev >= 0)
        FLines[line.Prev].Next = id;
    else
        FHead = id;
    if (line.Next >= 0)
        FLines[line.Next].Prev = id;
    else
        FTail = id;
    const Meaning meaning = Interpret(Raw);
    qsizetype section = After >= 0 ? FLines.at(After).Section : -1;
    if (meaning.Kind == LineKind::Section)
        section = SectionFor(meaning.Name(), id);
    Place(id, meaning, section);
    FChanged = true;
    return id;
}

void IniDocument::Unlink(qsizetype Id) {
    const qsizetype prev = FLines.at(Id).Prev;
    const qsizetype next = FLines.at(Id).Next;
    if (prev >= 0)
        FLines[prev].Next = next;
    else
        FHead = next;
    if (next >= 0)
        FLines[next].Prev = prev;
    else
        FTail = prev;
    FLines[Id].Prev = -1;
    FLines[Id].Next = -1;
    FChanged = true;
}

bool IniDocument::SetValue(QStringView Section, QStringView Ident, const QString& EncodedValue) {
    if (const std::optional<qsizetype> id = FindKey(Section, Ident)) {
        // Only the value changes; the key's spelling and spacing stay as the file has them.
        const QByteArrayView raw = BytesOf(*id);
        qsizetype valueStart = raw.indexOf('=') + 1;
        while (valueStart < raw.size() && (raw[valueStart] == ' ' || raw[valueStart] == '\t'))
            ++valueStart;
        QByteArray replaced = raw.first(valueStart).toByteArray() + EncodedValue.toUtf8();
        if (raw.endsWith('\r'))
            replaced += '\r';
        if (replaced == raw)
            return false;
        ReplaceLine(*id, replaced);
        return true;
    }
    const QByteArray keyLine = LineText(Ident.toString() + u'=' + EncodedValue);
    if (const std::optional<qsizetype> section = FindSection(Section)) {
        const SectionInfo& info = FSections.at(*section);
        AddLine(keyLine, info.LastKey >= 0 ? info.LastKey : info.Headers.front());
        return true;
    }
    if (FTail >= 0 && !BytesOf(FTail).trimmed().isEmpty())
        AddLine(LineText(QString()), FTail);
    AddLine(LineText(u'[' + Section.toString() + u']'), FTail);
    AddLine(keyLine, FTail);
    return true;
}

bool IniDocument::EraseSection(QStringView Section) {
    const std::optional<qsizetype> section = FindSection(Section);
    if (!section)
        return false;
    const std::vector<qsizetype> headers = std::exchange(FSections[*section].Headers, {});
    FSections[*section].LastKey = -1;
    for (const qsizetype header : headers) {
        qsizetype id = header;
        do {
            const qsizetype next = FLines.at(id).Next;
            if (FLines.at(id).Kind == LineKind::Key)
                UnindexKey(id);
            Unlink(id);
            id = next;
        } while (id >= 0 && FLines.at(id).Kind != LineKind::Section);
    }
    return true;
}

bool IniDocument::DeleteKey(QStringView Section, QStringView Ident) {
    const std::optional<qsizetype> section = FindSection(Section);
    if (!section)
        return false;
    std::vector<qsizetype> doomed;
    ForEachLineOf(*section, [&](qsizetype id) {
        if (IsKeyNamed(id, Ident))
            doomed.push_back(id);
    });
    for (const qsizetype id : doomed) {
        UnindexKey(id);
        Unlink(id);
    }
    if (!doomed.empty())
        FindLastKey(*section);
    return !doomed.empty();
}

void IniDocument::FindLastKey(qsizetype Section) {
    qsizetype last = -1;
    ForEachLineOf(Section, [&](qsizetype id) {
        if (FLines.at(id).Kind == LineKind::Key)
            last = id;
    });
    FSections[Section].LastKey = last;
}

bool IniDocument::ParsedFrom(QByteArrayView Bytes) const {
    return FTextIsFile && !FChanged && Bytes == QByteArrayView(FText);
}

std::optional<QByteArray> IniDocument::TextToSave() const {
    const bool endsWithBreak = FText.size() == FBomSize || FText.endsWith('\n');
    if (FTextIsFile && !FChanged && endsWithBreak)
        return std::nullopt;
    QByteArray text;
    text.reserve(FText.size() + FAdded.size() + 1);
    text.append(FText.constData(), FBomSize);
    for (qsizetype id = FHead; id >= 0; id = FLines.at(id).Next) {
        text.append(BytesOf(id));
        text.append('\n');
    }
    // Changes that undid each other leave the file as it is.
    if (FTextIsFile && text == FText)
        return std::nullopt;
    return text;
}

bool IniDocument::ParsesAsItIs() const {
    // What the parse looks at to choose the encoding: at most the first four bytes.
    constexpr qsizetype MarkBytes = 4;
    QByteArray start = FText.first(FBomSize);
    for (qsizetype id = FHead; id >= 0 && start.size() < MarkBytes; id = FLines.at(id).Next) {
        start += BytesOf(id);
        start += '\n';
    }
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForData(start.first(qMin(start.size(), MarkBytes)));
    if (!encoding)
        return FBomSize == 0;
    return *encoding == QStringConverter::Utf8 && FBomSize > 0;
}

void IniDocument::Rebase(const QByteArray& Saved) {
    if (!ParsesAsItIs()) {
        *this = IniDocument(Saved);
        return;
    }
    FText = Saved;
    FAdded.clear();
    qsizetype offset = FBomSize;
    for (qsizetype id = FHead; id >= 0; id = FLines.at(id).Next) {
        Line& line = FLines[id];
        line.Offset = offset;
        line.Added = false;
        offset += line.Length + 1;
    }
    FTextIsFile = true;
    FChanged = false;
}
