// libFuzzer target: arbitrary bytes as an INI file, read through every typed reader of TIniFile
// and TIniFileEx, then one write whose effect is checked against what was read before.
//
// Input: byte 0 picks the locale, the change (none, write, delete a key, erase a section), the
// key and the value's length; the remaining bytes are the file.

#include "EIniFileException.h"
#include "FuzzSupport.h"
#include "TIniFileEx.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Built once per process, so every run overwrites the same file in the target's shared folder and
// only the bytes written there change from run to run.
const QString& FilePath() {
    static const QString path = FuzzFolder(u"fuzz-inifile"_s).filePath(u"fuzz.ini"_s);
    return path;
}

// Names match case-insensitively once surrounding whitespace is trimmed, so " Key" and "key" count
// as one entry when deciding which entries a change may touch.
bool SameName(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// A section name holding CR or LF is never changed: the run returns before any write when the
// chosen name has one.
bool WritableSection(const QString& name) {
    return !name.contains(u'\r') && !name.contains(u'\n');
}

// A key must also hold no '=' and, once trimmed, must not start with '[', ';' or '#'; those
// characters mark INI separators, section headers and comments.
bool WritableKey(const QString& name) {
    const QString trimmed = name.trimmed();
    return WritableSection(name) && !name.contains(u'=') && !trimmed.startsWith(u'[') &&
           !trimmed.startsWith(u';') && !trimmed.startsWith(u'#');
}

// What a read gives back after a write of Value.
QString ReadBackOf(QString value) {
    // Line breaks become spaces, then a value longer than MaxValueLength is cut to it; a cut that
    // ends on a high surrogate drops that half too, so a cut through a four-byte emoji yields
    // MaxValueLength - 1 units.
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    if (value.size() > TIniFile::MaxValueLength) {
        value.truncate(TIniFile::MaxValueLength);
        if (value.back().isHighSurrogate())
            value.chop(1);
    }
    return value;
}

// One key as read before any change; its value is what the later checks expect to find again.
struct Entry {
    QString Section;
    QString Key;
    QString Value;
};

// A default no stored value is expected to equal, so getting it back from ReadString means the key
// was not found.
const QString Missing = u"\u0001missing\u0001"_s;

// The fixed-key reads exercise the typed readers for crashes only and discard their results.
void ReadEverything(const TIniFileEx& ini, std::vector<Entry>& entries) {
    (void)ini.Read(u"K"_s, QString());
    (void)ini.Read(u"K"_s, 0);
    (void)ini.Read(u"K"_s, true);
    (void)ini.Read(u"K"_s, 0.5);
    (void)ini.Read(u"Font"_s);
    (void)ini.ReadDate_(u"K"_s, QDateTime());
    (void)ini.ReadDateEx(u"K"_s, QDateTime());
    const QStringList sections = ini.ReadSections();
    // At most eight sections and eight keys in each are walked, which caps a run at 64 recorded
    // entries however large the file is.
    for (const QString& section : sections.mid(0, 8)) {
        Check(ini.SectionExists(section), "a listed section exists");
        const QStringList keys = ini.ReadSection(section);
        for (const QString& key : keys.mid(0, 8)) {
            Check(ini.ValueExists(section, key), "a listed key exists");
            const QString value = ini.ReadString(section, key, Missing);
            Check(value != Missing, "a listed key has a value");
            Check(value.size() <= TIniFile::MaxValueLength, "values are cut");
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadFloat(section, key, 0);
            (void)ini.ReadDate(section, key, QDateTime());
            entries.push_back({section, key, value});
        }
    }
}

void CheckOthersKept(const TIniFileEx& ini, const std::vector<Entry>& before,
                     const QString& section, const QString& key) {
    for (const Entry& entry : before) {
        if (SameName(entry.Section, section) && SameName(entry.Key, key))
            continue;
        Check(ini.ReadString(entry.Section, entry.Key, Missing) == entry.Value,
              "a write leaves the other keys alone");
    }
}

// Copies a T from the given byte offset, or gives a zero-initialised T when fewer than sizeof(T)
// bytes remain there; memcpy also avoids an unaligned read.
template <typename T> T Take(const QByteArray& bytes, qsizetype at) {
    T value{};
    if (at + qsizetype(sizeof(T)) <= bytes.size())
        std::memcpy(&value, bytes.constData() + at, sizeof(T));
    return value;
}

void CheckTypedRoundTrips(TIniFileEx& ini, const QString& section, const QByteArray& bytes) {
    const int integer = Take<int>(bytes, 0);
    ini.WriteInteger(section, u"FuzzInt"_s, integer);
    // The default integer ^ 1 always differs from integer, so a missing key cannot pass by
    // returning its default.
    Check(ini.ReadInteger(section, u"FuzzInt"_s, integer ^ 1) == integer, "Integer round trip");

    const double number = Take<double>(bytes, 4);
    ini.WriteFloat(section, u"FuzzFloat"_s, number);
    const double back = ini.ReadFloat(section, u"FuzzFloat"_s, 12345.0);
    // NaN never equals itself and is checked by kind; any other value must match exactly or within
    // a relative 1e-14, so 1.0 may come back as anything in [1 - 1e-14, 1 + 1e-14].
    if (std::isnan(number))
        Check(std::isnan(back), "NaN round trip");
    else
        Check(back == number || std::fabs(back - number) <= 1e-14 * std::fabs(number),
              "Double round trip to 15 digits");

    // The remainder is taken before llabs, so even the most negative qint64 cannot overflow it; a
    // stored -5 gives 5 days after 1 January of year 1.
    const qint64 day = std::llabs(Take<qint64>(bytes, 12) % 3652059);
    const QDate date = QDate(1, 1, 1).addDays(day);
    ini.WriteDate(section, u"FuzzDate"_s, date.startOfDay());
    Check(ini.ReadDate(section, u"FuzzDate"_s, QDateTime()) == date.startOfDay(),
          "date round trip");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // Bits 0-1 pick the locale, bits 2-3 the operation, bit 4 whether a read key is reused, bits
    // 5-7 which one and the value's length, bit 7 also a sixfold repeat; 0xB5 gives de_DE, a
    // write, entry 5 % count and the last 485 bytes repeated six times.
    const std::uint8_t control = data[0];
    static const QLocale locales[] = {QLocale::c(), QLocale(u"de_DE"_s), QLocale(u"en_US"_s),
                                      QLocale(u"ar_EG"_s)};
    QLocale::setDefault(locales[control & 3]);

    const QByteArray content(reinterpret_cast<const char*>(data + 1),
                             static_cast<qsizetype>(size - 1));
    const QString& path = FilePath();
    {
        // The file is closed when this block ends, before TIniFileEx reads it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(content) != content.size())
            Fail("cannot prepare the input file");
    }

    TIniFileEx ini(u"S"_s, path);
    std::vector<Entry> before;
    ReadEverything(ini, before);
    const int operation = (control >> 2) & 3;
    if (operation == 0)
        return 0;

    // A key that was read, or a new one.
    QString section = u"S"_s;
    QString key = u"Added"_s;
    // control >> 5 is at most 7, so only the first eight recorded entries can ever be chosen.
    if ((control & 0x10) != 0 && !before.empty()) {
        const Entry& chosen = before[static_cast<std::size_t>(control >> 5) % before.size()];
        section = chosen.Section;
        key = chosen.Key;
    }
    if (!WritableSection(section) || !WritableKey(key))
        return 0;
    try {
        if (operation == 1) {
            // The value comes from the input itself, long enough now and then to be cut.
            const QString value = QString::fromUtf8(content.right((control >> 5) * 97))
                                      .repeated((control & 0x80) != 0 ? 6 : 1);
            ini.WriteString(section, key, value);
            Check(ini.ReadString(section, key, Missing) == ReadBackOf(value), "a write reads back");
            CheckOthersKept(ini, before, section, key);
            CheckTypedRoundTrips(ini, section, content);
        } else if (operation == 2) {
            ini.DeleteKey(section, key);
            Check(!ini.ValueExists(section, key), "a deleted key is gone");
            CheckOthersKept(ini, before, section, key);
        } else {
            // After the erase, the entries of that section are skipped and every other one must
            // keep its value.
            ini.EraseSection(section);
            Check(!ini.SectionExists(section), "an erased section is gone");
            for (const Entry& entry : before)
                if (!SameName(entry.Section, section))
                    Check(ini.ReadString(entry.Section, entry.Key, Missing) == entry.Value,
                          "erasing a section leaves the others alone");
        }
    } catch (const EIniFileException&) {
        // Any EIniFileException counts as broken, since the file lives in a folder this process
        // created for itself.
        Fail("a change in a writable folder failed");
    }
    return 0;
}
