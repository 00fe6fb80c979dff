#pragma once

#include <QByteArray>
#include <QString>

// Which Thunderbird last used a profile, which one is installed, and which of two versions is
// newer: Thunderbird refuses a profile that a newer version has used (unless started with
// --allow-downgrade), since that one may have changed its files in ways an older one cannot read.

// The version in a profile's compatibility.ini, "115.5.0" of "LastVersion=115.5.0_20231120/..."
// in its [Compatibility] section; empty when there is none.
QString ProfileLastVersion(const QByteArray& CompatibilityIni);

// The version that `thunderbird --version` prints ("Mozilla Thunderbird 115.5.0esr" gives
// "115.5.0"), the program looked for on PATH and given TimeoutMs to answer; empty when there is
// no such program or it does not answer in time.
QString InstalledThunderbirdVersion(int TimeoutMs = 5000);

// Compares two versions the way Mozilla does: part by part between the dots, each part a
// number, a text, a number and a rest ("0b2": 0, "b", 2), a missing part as 0, and a part that
// has a text before one that has none ("1.0b2" before "1.0"). Below 0, 0 or above 0 as A is older
// than, the same as or newer than B.
int CompareMozillaVersions(const QString& A, const QString& B);
