#include "TIniFile.h"

#include "Assert.h"
#include "EIniFileException.h"
#include "FileStamp.h"
#include "HexDigitValue.h"
#include "IniDocument.h"
#include "IniFileCache.h"

#include <QLocale>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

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

[[noreturn]] void RaiseWriteError(const QString& fileName) {
    throw EIniFileException(QStringLiteral("Unable to write to %1").arg(fileName));
}

std::optional<int> ParseHex(QStringView digits) {
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        const int digit = HexDigitValue(c);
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

// The writes between BeginUpdate and EndUpdate.
struct TIniFile::PendingWrites {
    int Depth = 0;
    std::shared_ptr<const IniDocument> Base; // the file when the first write came
    std::shared_ptr<IniDocument> Document;   // Base with the writes made
    std::vector<TIniFile::Change> Changes;   // to make them again on a newer file
    bool SaveAsked = false;                  // a write asked for a save
};

TIniFile::TIniFile(const QString& FileName)
    : FFileName(FileName), FCacheKey(IniFileCache::KeyOf(FileName)) {}

TIniFile::~TIniFile() {
    if (!FPending)
        return;
    // Nothing written may be lost, and a destructor has no way to report a failure.
    FPending->Depth = 1;
    try {
        EndUpdate();
    } catch (const EIniFileException&) {
    }
}

std::shared_ptr<const IniDocument> TIniFile::Current() const {
    if (FPending && FPending->Document)
        return FPending->Document;
    return IniFileCache::Read(FCacheKey, FFileName).Document;
}

std::shared_ptr<const IniDocument> TIniFile::CurrentForWriting() const {
    const IniFileCache::Snapshot snapshot = IniFileCache::Read(FCacheKey, FFileName);
    // An existing file that cannot be read must not be replaced by what little we know.
    if (snapshot.Unreadable)
        RaiseWriteError(FFileName);
    return snapshot.Document;
}

void TIniFile::Modify(Change Edit) {
    if (FPending) {
        Stage(*FPending, std::move(Edit));
        return;
    }
    // A copy shares the parse until Edit changes a line.
    IniDocument document = *CurrentForWriting();
    if (Edit(document))
        Save(std::move(document));
}

void TIniFile::Stage(PendingWrites& Pending, Change Edit) {
    if (!Pending.Document)
        Restart(Pending, CurrentForWriting());
    if (Edit(*Pending.Document))
        Pending.SaveAsked = true;
    Pending.Changes.push_back(std::move(Edit));
    if (Pending.Document->ParsesAsItIs())
        return;
    // A line starting with a byte order mark came to the start of the file: the writes that
    // follow must see the file as a new parse of it reads, as they would after separate writes.
    Save(*Pending.Document);
    Restart(Pending, CurrentForWriting());
}

void TIniFile::Restart(PendingWrites& Pending, std::shared_ptr<const IniDocument> Base) {
    Pending.Document = std::make_shared<IniDocument>(*Base);
    Pending.Base = std::move(Base);
    Pending.Changes.clear();
    Pending.SaveAsked = false;
}

void TIniFile::BeginUpdate() {
    if (!FPending)
        FPending = std::make_unique<PendingWrites>();
    ++FPending->Depth;
}

void TIniFile::EndUpdate() {
    Assert(FPending != nullptr, QStringLiteral("EndUpdate without BeginUpdate: ") + FFileName);
    if (--FPending->Depth > 0)
        return;
    std::unique_ptr<PendingWrites> pending = std::move(FPending);
    if (!pending->Document)
        return;
    std::shared_ptr<const IniDocument> now = CurrentForWriting();
    if (now != pending->Base) {
        // Another writer changed the file meanwhile: the writes are made again on its version,
        // so that its other values stay as they would with separate writes.
        std::vector<Change> changes = std::move(pending->Changes);
        Restart(*pending, std::move(now));
        for (Change& edit : changes)
            Stage(*pending, std::move(edit));
    }
    if (pending->SaveAsked)
        Save(std::move(*pending->Document));
}

void TIniFile::Save(IniDocument Document) {
    const std::optional<QByteArray> text = Document.TextToSave();
    if (!text)
        return;
    // QSaveFile refuses an existing read-only file, writes next to the target and renames over
    // it on commit; until then the old file stays untouched, and an uncommitted one is removed.
    // Unbuffered, because a buffered QSaveFile (Qt 6.4) drops the tail of a short write on a
    // full disk and then commits the truncated file; fsync checked here, because commit ignores
    // its failure.
    QSaveFile out(FFileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || out.write(*text) != text->size())
        RaiseWriteError(FFileName);
    if (::fsync(out.handle()) != 0)
        RaiseWriteError(FFileName);
    // Taken before the rename, so that it is this text's stamp whatever happens to the name.
    const std::optional<FileStamp> stamp = FileStamp::OfFile(out.handle());
    if (!out.commit())
        RaiseWriteError(FFileName);
    if (!stamp)
        return;
    Document.Rebase(*text);
    IniFileCache::Remember(FCacheKey, *stamp,
                           std::make_shared<const IniDocument>(std::move(Document)));
}

QString TIniFile::ReadString(const QString& Section, const QString& Ident,
                             const QString& Default) const {
    const std::optional<QString> stored = Current()->StoredValue(Section, Ident);
    return CutToLimit(stored ? DecodeValue(*stored) : Default);
}

void TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
    Assert(IsWritableSectionName(Section), QStringLiteral("Invalid INI section name: ") + Section);
    Assert(IsWritableKeyName(Ident), QStringLiteral("Invalid INI key name: ") + Ident);
    // A write saves even an unchanged value, so that the file is left in the form any write
    // gives it (UTF-8, a line break at the end); Save skips it when that is its form already.
    Modify([Section, Ident, encoded = EncodeValue(Value)](IniDocument& document) {
        document.SetValue(Section, Ident, encoded);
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
    return Current()->SectionExists(Section);
}

bool TIniFile::ValueExists(const QString& Section, const QString& Ident) const {
    return Current()->KeyExists(Section, Ident);
}

QStringList TIniFile::ReadSection(const QString& Section) const {
    return Current()->KeysOf(Section);
}

QStringList TIniFile::ReadSections() const {
    return Current()->Sections();
}

void TIniFile::EraseSection(const QString& Section) {
    Modify([Section](IniDocument& document) { return document.EraseSection(Section); });
}

void TIniFile::DeleteKey(const QString& Section, const QString& Ident) {
    Modify([Section, Ident](IniDocument& document) { return document.DeleteKey(Section, Ident); });
}
