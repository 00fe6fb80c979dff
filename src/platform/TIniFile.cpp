#include "TIniFile.h"

#include "Assert.h"
#include "EIniFileException.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <QStringConverter>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

enum class LineKind { Other, Section, Key };

struct IniLine {
    QByteArray Raw; // the bytes of the line without its '\n', so untouched lines stay byte-exact
    LineKind Kind = LineKind::Other;
    QString Name;  // section or key name without surrounding blanks
    QString Value; // key lines: the text after the first '=', as stored
};

struct IniDocument {
    QByteArray Bom;
    QByteArray LineEnd = "\n";
    std::vector<IniLine> Lines;
};

const QByteArray Utf8Bom("\xEF\xBB\xBF");

bool SameName(QStringView a, QStringView b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

IniLine ParseLine(QByteArray raw) {
    IniLine line;
    const QString text = QString::fromUtf8(raw.endsWith('\r') ? raw.chopped(1) : raw);
    line.Raw = std::move(raw);
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.startsWith(u'[')) {
        // The last ']' closes the name, so names holding ']' read back whole.
        const qsizetype close = trimmed.lastIndexOf(u']');
        line.Kind = LineKind::Section;
        line.Name = (close > 0 ? trimmed.mid(1, close - 1) : trimmed.mid(1)).trimmed().toString();
        return line;
    }
    if (trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
        return line;
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return line;
    line.Kind = LineKind::Key;
    line.Name = QStringView(text).left(equals).trimmed().toString();
    line.Value = text.mid(equals + 1);
    return line;
}

IniDocument Parse(QByteArray bytes) {
    IniDocument doc;
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForData(bytes);
    if (encoding && *encoding != QStringConverter::Utf8) {
        // Only a byte order mark selects a wide encoding; the file is rewritten as UTF-8.
        QStringDecoder decoder(*encoding);
        const QString text = decoder.decode(bytes);
        bytes = text.toUtf8();
    }
    // Also after a wide encoding: a second mark would be taken for one when the file is read
    // back as UTF-8, so it is treated as one now.
    if (bytes.startsWith(Utf8Bom)) {
        doc.Bom = Utf8Bom;
        bytes.remove(0, Utf8Bom.size());
    }
    if (bytes.isEmpty())
        return doc;
    QList<QByteArray> raws = bytes.split('\n');
    if (raws.back().isEmpty())
        raws.removeLast(); // the file's final line break
    if (!raws.isEmpty() && raws.front().endsWith('\r'))
        doc.LineEnd = "\r\n";
    doc.Lines.reserve(static_cast<std::size_t>(raws.size()));
    for (QByteArray& raw : raws)
        doc.Lines.push_back(ParseLine(std::move(raw)));
    return doc;
}

QByteArray Serialize(const IniDocument& doc) {
    QByteArray bytes = doc.Bom;
    for (const IniLine& line : doc.Lines) {
        bytes += line.Raw;
        bytes += '\n';
    }
    return bytes;
}

IniLine MakeLine(const QString& text, const IniDocument& doc) {
    QByteArray raw = text.toUtf8();
    if (doc.LineEnd == "\r\n")
        raw += '\r';
    return ParseLine(std::move(raw));
}

// Calls Visit(index) for every line inside the section (all its parts), headers excluded.
template <typename Visitor>
void ForEachLineOf(const IniDocument& doc, const QString& section, Visitor&& Visit) {
    bool inside = false;
    for (std::size_t i = 0; i < doc.Lines.size(); ++i) {
        const IniLine& line = doc.Lines[i];
        if (line.Kind == LineKind::Section)
            inside = SameName(line.Name, section);
        else if (inside)
            Visit(i);
    }
}

std::optional<std::size_t> FindKey(const IniDocument& doc, const QString& section,
                                   const QString& ident) {
    std::optional<std::size_t> found;
    ForEachLineOf(doc, section, [&](std::size_t i) {
        const IniLine& line = doc.Lines[i];
        if (!found && line.Kind == LineKind::Key && SameName(line.Name, ident))
            found = i;
    });
    return found;
}

bool IsQuote(QChar c) {
    return c == u'"' || c == u'\'';
}

bool QuotedOnBothEnds(QStringView text) {
    return text.size() >= 2 && IsQuote(text.front()) && text.front() == text.back();
}

QString DecodeValue(QStringView stored) {
    QStringView value = stored.trimmed();
    if (QuotedOnBothEnds(value))
        value = value.mid(1, value.size() - 2);
    return value.toString();
}

QString EncodeValue(const QString& value) {
    QString text = value;
    // A line break would end the value early and turn the rest into lines of their own.
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    if (text.trimmed().size() != text.size() || QuotedOnBothEnds(text))
        return u'"' + text + u'"';
    return text;
}

QString CutToLimit(QString text) {
    if (text.size() > TIniFile::MaxValueLength) {
        text.truncate(TIniFile::MaxValueLength);
        // Half a surrogate pair is no character; drop it rather than hand it out.
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

bool IsWritableSectionName(const QString& name) {
    return !name.contains(u'\r') && !name.contains(u'\n');
}

bool IsWritableKeyName(const QString& name) {
    const QStringView trimmed = QStringView(name).trimmed();
    return !name.contains(u'\r') && !name.contains(u'\n') && !name.contains(u'=') &&
           !trimmed.startsWith(u'[') && !trimmed.startsWith(u';') && !trimmed.startsWith(u'#');
}

void SetValue(IniDocument& doc, const QString& section, const QString& ident,
              const QString& value) {
    const QString encoded = EncodeValue(value);
    if (const std::optional<std::size_t> index = FindKey(doc, section, ident)) {
        // Only the value changes; the key's spelling and spacing stay as the file has them.
        IniLine& line = doc.Lines[*index];
        const bool crlf = line.Raw.endsWith('\r');
        qsizetype valueStart = line.Raw.indexOf('=') + 1;
        while (valueStart < line.Raw.size() &&
               (line.Raw[valueStart] == ' ' || line.Raw[valueStart] == '\t'))
            ++valueStart;
        QByteArray raw = line.Raw.left(valueStart) + encoded.toUtf8();
        if (crlf)
            raw += '\r';
        line = ParseLine(std::move(raw));
        return;
    }
    const IniLine keyLine = MakeLine(ident + u'=' + encoded, doc);
    std::optional<std::size_t> lastKey;
    ForEachLineOf(doc, section, [&](std::size_t i) {
        if (doc.Lines[i].Kind == LineKind::Key)
            lastKey = i;
    });
    if (!lastKey) {
        for (std::size_t i = 0; i < doc.Lines.size(); ++i)
            if (doc.Lines[i].Kind == LineKind::Section && SameName(doc.Lines[i].Name, section)) {
                lastKey = i;
                break;
            }
    }
    if (lastKey) {
        doc.Lines.insert(doc.Lines.begin() + static_cast<std::ptrdiff_t>(*lastKey + 1), keyLine);
        return;
    }
    if (!doc.Lines.empty() && !QByteArray(doc.Lines.back().Raw).trimmed().isEmpty())
        doc.Lines.push_back(MakeLine(QString(), doc));
    doc.Lines.push_back(MakeLine(u'[' + section + u']', doc));
    doc.Lines.push_back(keyLine);
}

IniDocument Load(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return Parse(file.readAll());
}

[[noreturn]] void RaiseWriteError(const QString& fileName) {
    throw EIniFileException(QStringLiteral("Unable to write to %1").arg(fileName));
}

// Reads the file, lets Change edit it, and saves it when Change reports a change.
template <typename Change> void Modify(const QString& fileName, Change&& change) {
    QByteArray bytes;
    if (QFileInfo::exists(fileName)) {
        // An existing file that cannot be read must not be replaced by what little we know.
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            RaiseWriteError(fileName);
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            RaiseWriteError(fileName);
    }
    IniDocument doc = Parse(std::move(bytes));
    if (!change(doc))
        return;
    const QByteArray text = Serialize(doc);
    // QSaveFile refuses an existing read-only file, writes next to the target and renames over
    // it on commit; until then the old file stays untouched, and an uncommitted one is removed.
    // Unbuffered, because a buffered QSaveFile (Qt 6.4) drops the tail of a short write on a
    // full disk and then commits the truncated file; fsync checked here, because commit ignores
    // its failure.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || out.write(text) != text.size())
        RaiseWriteError(fileName);
#ifdef Q_OS_UNIX
    if (::fsync(out.handle()) != 0)
        RaiseWriteError(fileName);
#endif
    if (!out.commit())
        RaiseWriteError(fileName);
}

int HexDigit(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

std::optional<int> ParseHex(QStringView digits) {
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<quint64>(digit);
        if (value > std::numeric_limits<quint32>::max())
            return std::nullopt;
    }
    // Eight hex digits cover the whole 32-bit pattern, negative numbers included.
    return static_cast<int>(static_cast<quint32>(value));
}

std::optional<int> ParseDecimal(QStringView text) {
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    const qint64 limit = negative ? qint64(std::numeric_limits<int>::max()) + 1
                                  : qint64(std::numeric_limits<int>::max());
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

std::optional<int> ParseInteger(QStringView text) {
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        return ParseHex(text.mid(2));
    if (text.startsWith(u'$'))
        return ParseHex(text.mid(1));
    return ParseDecimal(text);
}

QString DecimalSeparator() {
    return QLocale().decimalPoint();
}

QString FormatFloat(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // to_chars is independent of the C library's locale, unlike printf.
    char buffer[64];
    const std::to_chars_result result =
        std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::general, 15);
    const QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    const qsizetype e = text.indexOf(u'e');
    QString mantissa = e < 0 ? text : text.left(e);
    mantissa.replace(u'.', DecimalSeparator());
    if (e < 0)
        return mantissa;
    QStringView exponent = QStringView(text).mid(e + 1);
    const bool negative = exponent.startsWith(u'-');
    if (exponent.startsWith(u'-') || exponent.startsWith(u'+'))
        exponent = exponent.mid(1);
    while (exponent.size() > 1 && exponent.front() == u'0')
        exponent = exponent.mid(1);
    return mantissa + (negative ? QStringLiteral("E-") : QStringLiteral("E")) + exponent.toString();
}

std::optional<double> ParseFloat(QStringView text) {
    text = text.trimmed();
    if (text.compare(u"INF", Qt::CaseInsensitive) == 0 ||
        text.compare(u"+INF", Qt::CaseInsensitive) == 0)
        return std::numeric_limits<double>::infinity();
    if (text.compare(u"-INF", Qt::CaseInsensitive) == 0)
        return -std::numeric_limits<double>::infinity();
    if (text.compare(u"NAN", Qt::CaseInsensitive) == 0)
        return std::numeric_limits<double>::quiet_NaN();

    // Sign, digits, the locale's separator, digits, exponent: checked here because from_chars
    // knows only '.', and a '.' must not pass where the locale separates with ','.
    const QString separator = DecimalSeparator();
    std::string ascii;
    qsizetype i = 0;
    const auto digitsAt = [&](qsizetype& at) {
        qsizetype count = 0;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            ascii += static_cast<char>(text[at].unicode());
            ++at;
            ++count;
        }
        return count;
    };
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-')
            ascii += '-';
        ++i;
    }
    qsizetype mantissaDigits = digitsAt(i);
    if (!separator.isEmpty() && text.mid(i).startsWith(separator)) {
        ascii += '.';
        i += separator.size();
        mantissaDigits += digitsAt(i);
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
            ascii += static_cast<char>(text[i++].unicode());
        if (digitsAt(i) == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    const char* const first = ascii.data();
    const char* const last = first + ascii.size();
    double value = 0;
    const std::from_chars_result result =
        std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc() && result.ptr == last)
        return value;
    if (result.ec != std::errc::result_out_of_range)
        return std::nullopt;
    // Fifteen digits of the largest double round up past it; a wider type brings such a value
    // back, so that every value written reads back.
    long double wide = 0;
    const std::from_chars_result wideResult =
        std::from_chars(first, last, wide, std::chars_format::general);
    if (wideResult.ec != std::errc() || wideResult.ptr != last)
        return std::nullopt;
    constexpr long double largest = std::numeric_limits<double>::max();
    if (std::fabs(wide) > largest * (1 + 1e-14L))
        return std::nullopt;
    if (std::fabs(wide) > largest)
        return wide < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    // Tiny values that underflow to zero.
    return static_cast<double>(wide);
}

// The locale's short date format with the year widened to four digits, so that a date written
// today reads back as the same date and not as one a hundred years earlier.
QString ShortDateFormat() {
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            result += c;
            ++i;
            continue;
        }
        if (!quoted && c == u'y') {
            qsizetype run = 0;
            while (i + run < format.size() && format[i + run] == u'y')
                ++run;
            result += run == 2 ? QStringLiteral("yyyy") : QString(run, u'y');
            i += run;
            continue;
        }
        result += c;
        ++i;
    }
    return result;
}

} // namespace

TIniFile::TIniFile(const QString& FileName) : FFileName(FileName) {}

TIniFile::~TIniFile() = default;

QString TIniFile::ReadString(const QString& Section, const QString& Ident,
                             const QString& Default) const {
    const IniDocument doc = Load(FFileName);
    const std::optional<std::size_t> index = FindKey(doc, Section, Ident);
    return CutToLimit(index ? DecodeValue(doc.Lines[*index].Value) : Default);
}

void TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
    Assert(IsWritableSectionName(Section), QStringLiteral("Invalid INI section name: ") + Section);
    Assert(IsWritableKeyName(Ident), QStringLiteral("Invalid INI key name: ") + Ident);
    Modify(FFileName, [&](IniDocument& doc) {
        SetValue(doc, Section, Ident, Value);
        return true;
    });
}

int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const {
    return ParseInteger(ReadString(Section, Ident, QString())).value_or(Default);
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value) {
    WriteString(Section, Ident, QString::number(Value));
}

bool TIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value) {
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TIniFile::ReadFloat(const QString& Section, const QString& Ident, double Default) const {
    return ParseFloat(ReadString(Section, Ident, QString())).value_or(Default);
}

void TIniFile::WriteFloat(const QString& Section, const QString& Ident, double Value) {
    WriteString(Section, Ident, FormatFloat(Value));
}

QDateTime TIniFile::ReadDate(const QString& Section, const QString& Ident,
                             const QDateTime& Default) const {
    const QString text = ReadString(Section, Ident, QString());
    if (text.isEmpty())
        return Default;
    const QDate date = QLocale().toDate(text, ShortDateFormat());
    return date.isValid() ? date.startOfDay() : Default;
}

void TIniFile::WriteDate(const QString& Section, const QString& Ident, const QDateTime& Value) {
    WriteString(Section, Ident,
                Value.isValid() ? QLocale().toString(Value.date(), ShortDateFormat()) : QString());
}

bool TIniFile::SectionExists(const QString& Section) const {
    const IniDocument doc = Load(FFileName);
    for (const IniLine& line : doc.Lines)
        if (line.Kind == LineKind::Section && SameName(line.Name, Section))
            return true;
    return false;
}

bool TIniFile::ValueExists(const QString& Section, const QString& Ident) const {
    return FindKey(Load(FFileName), Section, Ident).has_value();
}

QStringList TIniFile::ReadSection(const QString& Section) const {
    const IniDocument doc = Load(FFileName);
    QStringList names;
    QSet<QString> seen;
    ForEachLineOf(doc, Section, [&](std::size_t i) {
        const IniLine& line = doc.Lines[i];
        if (line.Kind == LineKind::Key && !seen.contains(line.Name.toCaseFolded())) {
            seen.insert(line.Name.toCaseFolded());
            names.append(line.Name);
        }
    });
    return names;
}

QStringList TIniFile::ReadSections() const {
    const IniDocument doc = Load(FFileName);
    QStringList names;
    QSet<QString> seen;
    for (const IniLine& line : doc.Lines)
        if (line.Kind == LineKind::Section && !seen.contains(line.Name.toCaseFolded())) {
            seen.insert(line.Name.toCaseFolded());
            names.append(line.Name);
        }
    return names;
}

void TIniFile::EraseSection(const QString& Section) {
    Modify(FFileName, [&](IniDocument& doc) {
        const std::size_t before = doc.Lines.size();
        std::vector<IniLine> kept;
        bool inside = false;
        for (IniLine& line : doc.Lines) {
            if (line.Kind == LineKind::Section)
                inside = SameName(line.Name, Section);
            if (!inside)
                kept.push_back(std::move(line));
        }
        doc.Lines = std::move(kept);
        return doc.Lines.size() != before;
    });
}

void TIniFile::DeleteKey(const QString& Section, const QString& Ident) {
    Modify(FFileName, [&](IniDocument& doc) {
        std::vector<std::size_t> doomed;
        ForEachLineOf(doc, Section, [&](std::size_t i) {
            if (doc.Lines[i].Kind == LineKind::Key && SameName(doc.Lines[i].Name, Ident))
                doomed.push_back(i);
        });
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
            doc.Lines.erase(doc.Lines.begin() + static_cast<std::ptrdiff_t>(*it));
        return !doomed.empty();
    });
}
