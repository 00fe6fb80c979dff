/*
 * FSavedLocale, built before the constructor body runs, keeps the default that the C locale
 * replaces.
 */
#include "CLocaleTempFolder.h"

CLocaleTempFolder::CLocaleTempFolder() {
    QLocale::setDefault(QLocale::c());
}

CLocaleTempFolder::~CLocaleTempFolder() {
    QLocale::setDefault(FSavedLocale);
}
