#include "TIniFileEx.h"

#include "EIniFileException.h"
#include "Folders.h"
#include "PathText.h"
#include "TDateTime.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// The folder must exist before the first write; an object that could never write is refused, as
// an INI file error, which callers that save settings report and survive.
QString CreatedFolderOf(const QString& fileName) {
    const QString folder = ExtractFolder(fileName, true);
    if (folder.isEmpty())
        throw EIniFileException(
            QStringLiteral("Unable to create directory for \"%1\"").arg(fileName));
    if (ForceDirectories(folder) < 0)
        throw EIniFileException(QStringLiteral("Unable to create directory \"%1\"").arg(folder));
    return fileName;
}

} // namespace

TIniFileEx::TIniFileEx(const QString& SectionName, const QString& FileName)
    : TIniFile(CreatedFolderOf(FileName)), FSection(SectionName) {}

TIniFileEx::~TIniFileEx() = default;

bool TIniFileEx::ValueExists(const QString& Ident) const {
    return ValueExists(FSection, Ident);
}

QString TIniFileEx::Read(const QString& Ident, const QString& Default) const {
    return ReadString(FSection, Ident, Default);
}

void TIniFileEx::Write(const QString& Ident, const QString& Value) {
    WriteString(FSection, Ident, Value);
}

int TIniFileEx::Read(const QString& Ident, int Default) const {
    return ReadInteger(FSection, Ident, Default);
}

void TIniFileEx::Write(const QString& Ident, int Value) {
    WriteInteger(FSection, Ident, Value);
}

bool TIniFileEx::Read(const QString& Ident, bool Default) const {
    return ReadBool(FSection, Ident, Default);
}

void TIniFileEx::Write(const QString& Ident, bool Value) {
    WriteBool(FSection, Ident, Value);
}

double TIniFileEx::Read(const QString& Ident, double Default) const {
    return ReadFloat(FSection, Ident, Default);
}

void TIniFileEx::Write(const QString& Ident, double Value) {
    WriteFloat(FSection, Ident, Value);
}

QDateTime TIniFileEx::ReadDate_(const QString& Ident, const QDateTime& Default) const {
    return ReadDate(FSection, Ident, Default);
}

void TIniFileEx::WriteDate_(const QString& Ident, const QDateTime& Value) {
    WriteDate(FSection, Ident, Value);
}

QDateTime TIniFileEx::ReadDateEx(const QString& Ident, const QDateTime& Default) const {
    // NaN is no date, so it can stand for "nothing usable stored".
    const double days = ReadFloat(FSection, Ident, std::numeric_limits<double>::quiet_NaN());
    const QDateTime value = TDateTimeToDateTime(days);
    // Only the years a date text can spell are dates here.
    const bool usable = value.isValid() && value.date().year() >= 1 && value.date().year() <= 9999;
    return usable ? value : Default;
}

void TIniFileEx::WriteDateEx(const QString& Ident, const QDateTime& Value) {
    if (Value.isValid())
        WriteFloat(FSection, Ident, DateTimeToTDateTime(Value));
    else
        WriteString(FSection, Ident, QString());
}

FontStruct TIniFileEx::Read(const QString& Ident) const {
    FontStruct font;
    if (!ValueExists(Ident + QStringLiteral("Name"))) {
        // The record a caller gets when no font was ever stored, whatever else the section has.
        font.Name = QStringLiteral("Arial");
        font.Color = 255;
        font.Size = 77;
        return font;
    }
    font.Name = Read(Ident + QStringLiteral("Name"), QStringLiteral("Arial"));
    font.Color = Read(Ident + QStringLiteral("Color"), 0);
    font.Size = Read(Ident + QStringLiteral("Size"), 8);
    font.Style = static_cast<TFontStyle>(Read(Ident + QStringLiteral("Style"), 0) & 0xFF);
    return font;
}

void TIniFileEx::Write(const QString& Ident, const FontStruct& Font) {
    // The empty marker lets ValueExists(Ident) find the font.
    Write(Ident, QString());
    Write(Ident + QStringLiteral("Name"), Font.Name);
    Write(Ident + QStringLiteral("Color"), static_cast<int>(Font.Color));
    Write(Ident + QStringLiteral("Size"), Font.Size);
    Write(Ident + QStringLiteral("Style"), static_cast<int>(Font.Style));
}
