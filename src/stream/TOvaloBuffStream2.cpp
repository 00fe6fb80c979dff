/*
 * Adds a fixed 4-byte tag in front of the header, and a checkable reserve block, to the typed
 * stream. WriteHeader writes the tag, the counted signature and a 2-byte version in that order.
 * ReadHeaderVersion checks them in the same order and returns false at the first mismatch;
 * ReadHeader adds the comparison with an expected version. WritePadding fills a block with as much
 * of Pattern as fits and zeros after it. ReadPaddingE reads the pattern part back and skips the
 * zeros, so a reader that lost step with the writer meets the wrong bytes and raises.
 */
#include "TOvaloBuffStream2.h"

#include "Assert.h"
#include "ERangeError.h"
#include "EReadError.h"

#include <algorithm>

// Written without count or terminator. ReadPaddingE compares blocks against this same array, so
// changing it makes blocks written earlier fail their check.
const QByteArray TOvaloBuffStream2::Pattern = QByteArrayLiteral(
    "<Tessarolix - Buffer of 100 bytes. Pattern check -> Raises exception if the pattern not "
    "found!! ###>");

std::unique_ptr<TOvaloBuffStream2> TOvaloBuffStream2::CreateRead(const QString& FileName) {
    return std::unique_ptr<TOvaloBuffStream2>(
        new TOvaloBuffStream2(FileName, TOpenMode::fmOpenRead, ReadBufferSize));
}

std::unique_ptr<TOvaloBuffStream2> TOvaloBuffStream2::CreateWrite(const QString& FileName) {
    // Same as the two-argument form, with the inherited 32 KiB write buffer.
    return CreateWrite(FileName, WriteBufferSize);
}

std::unique_ptr<TOvaloBuffStream2> TOvaloBuffStream2::CreateWrite(const QString& FileName,
                                                                  qint64 BufferSize) {
    return std::unique_ptr<TOvaloBuffStream2>(
        new TOvaloBuffStream2(FileName, TOpenMode::fmCreate, BufferSize));
}

void TOvaloBuffStream2::WriteHeader(const QByteArray& Signature, quint16 Version) {
    WriteCardinal(HeaderTag);
    WriteStringA(Signature);
    WriteWord(Version);
}

bool TOvaloBuffStream2::ReadHeaderVersion(const QByteArray& Signature, quint16& Version) {
    // The tag is compared before the signature's count is read, so a file of another kind stops
    // after 4 bytes instead of having its first bytes taken as a length.
    if (ReadCardinal() != HeaderTag)
        return false;
    if (ReadStringA() != Signature)
        return false;
    Version = ReadWord();
    return true;
}

bool TOvaloBuffStream2::ReadHeader(const QByteArray& Signature, quint16 Version) {
    Assert(!Signature.isEmpty(), QStringLiteral("Signature is empty!"));
    Assert(Version != 0, QStringLiteral("Version must be > 0"));
    quint16 found = 0;
    // found stays 0 when the tag or signature differs; a Version of 0 is refused by the assert
    // above.
    return ReadHeaderVersion(Signature, found) && found == Version;
}

void TOvaloBuffStream2::WritePadding(int Bytes) {
    if (Bytes < 1)
        throw ERangeError(QStringLiteral("Invalid padding size: %1").arg(Bytes));
    // Example: Bytes 250 writes the 100 pattern bytes and then 150 zeros; Bytes 40 writes the
    // pattern's first 40 bytes, and WritePadding0(0) adds nothing.
    const int patternBytes = std::min<int>(Bytes, DefaultPadding);
    WriteBuffer(Pattern.constData(), patternBytes);
    WritePadding0(Bytes - patternBytes);
}

void TOvaloBuffStream2::ReadPaddingE(int Bytes) {
    if (Bytes <= 0)
        return;
    // Only the pattern part is kept in memory; the zeros after it are skipped.
    RequireRemaining(Bytes);
    const int patternBytes = std::min<int>(Bytes, DefaultPadding);
    const QByteArray block = ReadStringA(patternBytes);
    SetPosition(Position() + (Bytes - patternBytes));
    // Blocks shorter than 100 bytes are read and skipped without comparison; only a full pattern
    // is checked.
    if (Bytes >= DefaultPadding && block != Pattern)
        throw EReadError(QStringLiteral("Invalid checkpoint!!"));
}

void TOvaloBuffStream2::WritePaddingDef() {
    WritePadding(DefaultPadding);
}

void TOvaloBuffStream2::ReadPaddingDef() {
    ReadPaddingE(DefaultPadding);
}
