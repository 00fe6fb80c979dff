#pragma once

#include "FontStruct.h"
#include "TIniFile.h"

#include <QDateTime>
#include <QString>

// An INI file bound to one section: callers name only keys. The encodings are those of TIniFile;
// this class adds a font record and a date with its time of day. Descendants store forms and
// controls through it, and reach other sections through the inherited operations.
class TIniFileEx : public TIniFile {
public:
    // Creates the folder of FileName with its missing parents, so that the first write into a
    // fresh data folder succeeds; raises Exception when the folder part is empty or invalid, or
    // cannot be created. Does not open the file.
    TIniFileEx(const QString& SectionName, const QString& FileName);
    ~TIniFileEx() override;

    using TIniFile::ValueExists;
    bool ValueExists(const QString& Ident) const;

    QString Read(const QString& Ident, const QString& Default) const;
    void Write(const QString& Ident, const QString& Value);
    int Read(const QString& Ident, int Default) const;
    void Write(const QString& Ident, int Value);
    bool Read(const QString& Ident, bool Default) const;
    void Write(const QString& Ident, bool Value);
    double Read(const QString& Ident, double Default) const;
    void Write(const QString& Ident, double Value);
    // A character pointer would silently choose the bool overload.
    template <typename T> void Read(const QString& Ident, const T* Default) const = delete;
    template <typename T> void Write(const QString& Ident, const T* Value) = delete;

    // The date part only, as the locale writes short dates (see TIniFile::WriteDate).
    QDateTime ReadDate_(const QString& Ident, const QDateTime& Default) const;
    void WriteDate_(const QString& Ident, const QDateTime& Value);

    // Local date and time as a Double: days since 30 December 1899, the fraction being the time
    // of day (for days before that date, the time still counts forward from midnight). Kept to
    // the millisecond; values outside the years 1 to 9999 read as Default.
    QDateTime ReadDateEx(const QString& Ident, const QDateTime& Default) const;
    void WriteDateEx(const QString& Ident, const QDateTime& Value);

    // Keys Ident (empty marker), Ident+"Name", Ident+"Color", Ident+"Size", Ident+"Style"
    // (the style's ordinal), written in this order. Without Ident+"Name" in the section the
    // result is "Arial", colour 255, size 77 and style fsBold, whatever other keys exist.
    FontStruct Read(const QString& Ident) const;
    void Write(const QString& Ident, const FontStruct& Font);

protected:
    const QString FSection;
};
