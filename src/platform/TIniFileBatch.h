#pragma once

class TIniFile;

// Saves the writes of a scope to a TIniFile in one atomic replace of the file (see
// TIniFile::BeginUpdate), and writes nothing when they leave the file as it was. Commit saves and
// raises EIniFileException as a single write would. A scope left by an exception still saves
// the writes made before it, as separate writes would have been saved, and drops a failure of
// that save: the exception in flight is the one that tells what went wrong.
class TIniFileBatch {
public:
    explicit TIniFileBatch(TIniFile& Ini);
    ~TIniFileBatch();

    TIniFileBatch(const TIniFileBatch&) = delete;
    TIniFileBatch& operator=(const TIniFileBatch&) = delete;

    void Commit();

private:
    TIniFile& FIni;
    bool FOpen = true;
};
