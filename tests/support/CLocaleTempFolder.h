#pragma once

#include <QLocale>
#include <QString>
#include <QTemporaryDir>

// A fresh temporary folder, with the C locale as the default locale while it lives: INI files
// write numbers with the locale's decimal separator, and the tests expect a point. The previous
// default locale comes back when it is destroyed.
class CLocaleTempFolder {
public:
    CLocaleTempFolder();
    CLocaleTempFolder(const CLocaleTempFolder&) = delete;
    CLocaleTempFolder& operator=(const CLocaleTempFolder&) = delete;
    ~CLocaleTempFolder();

    bool isValid() const { return FTemp.isValid(); }
    QString path() const { return FTemp.path(); }
    QString filePath(const QString& relative) const { return FTemp.filePath(relative); }

private:
    QTemporaryDir FTemp;
    QLocale FSavedLocale;
};
