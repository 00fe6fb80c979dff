#include "TIniFileBatch.h"

#include "EIniFileException.h"
#include "TIniFile.h"

TIniFileBatch::TIniFileBatch(TIniFile& Ini) : FIni(Ini) {
    FIni.BeginUpdate();
}

TIniFileBatch::~TIniFileBatch() {
    if (!FOpen)
        return;
    try {
        FIni.EndUpdate();
    } catch (const EIniFileException&) {
    }
}

void TIniFileBatch::Commit() {
    // Closed first: a failed save must not be tried again when the scope ends.
    FOpen = false;
    FIni.EndUpdate();
}
