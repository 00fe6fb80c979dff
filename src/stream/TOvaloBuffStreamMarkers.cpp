/*
 * Writes and checks the markers that frame a stream's contents (headers, magic numbers,
 * checkpoints and zero padding), and reads the whole stream back at once. Headers and checkpoints
 * are counted strings passed through WriteStringA and ReadStringA. Magic numbers are raw bytes
 * read back with the plain ReadStringA(int), so a short file gives a mismatch rather than an
 * exception. Version 0 is refused when writing, which lets the readers that return a version use 0
 * for a mismatch. The whole-stream readers start at position 0 and leave the position at the end.
 */
#include "TOvaloBuffStream.h"

#include "Assert.h"
#include "ERangeError.h"
#include "EReadError.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Placed in front of every checkpoint name, so a checkpoint written as "A" is stored as the
// counted string of this prefix followed by A.
const QByteArray CheckPointPrefix = QByteArrayLiteral("<*>Checkpoint<*>");
// CountAppearance reads the file in pieces of 1 MiB, so its memory use does not grow with the
// file.
constexpr int CountChunk = 1048576;

// Signatures and checkpoint names are shown in messages with one character per byte.
QString Latin1(const QByteArray& s) {
    return QString::fromLatin1(s);
}

} // namespace

void TOvaloBuffStream::WriteHeader(const QByteArray& Signature, quint16 Version) {
    Assert(!Signature.isEmpty(), QStringLiteral("Signature is empty!"));
    Assert(Version != 0, QStringLiteral("Version must be higher than 0!"));
    WriteStringA(Signature);
    WriteWord(Version);
}

quint16 TOvaloBuffStream::ReadHeader(const QByteArray& Signature) {
    Assert(!Signature.isEmpty(), QStringLiteral("Signature is empty!"));
    // A wrong signature returns 0, a version that WriteHeader's assert refuses; a damaged count
    // can still raise from ReadStringA.
    if (ReadStringA() != Signature)
        return 0;
    return ReadWord();
}

void TOvaloBuffStream::ReadHeader(const QByteArray& Signature, quint16 Version) {
    Assert(Size() > 0, QStringLiteral("File is empty!"));
    Assert(!Signature.isEmpty(), QStringLiteral("Signature is empty!"));
    const QByteArray found = ReadStringA();
    // The message holds the file name and both signatures, each byte shown as one Latin-1
    // character.
    if (found != Signature)
        throw EReadError(QStringLiteral("Invalid file signature in %1\r\n%2 expected. %3 found.")
                             .arg(FileName(), Latin1(Signature), Latin1(found)));
    const quint16 foundVersion = ReadWord();
    if (foundVersion != Version)
        throw EReadError(QStringLiteral("Invalid file version in %1\r\n%2 expected. %3 found.")
                             .arg(FileName())
                             .arg(Version)
                             .arg(foundVersion));
}

bool TOvaloBuffStream::ReadHeaderTry(const QByteArray& Signature, quint16 Version) {
    Assert(!Signature.isEmpty(), QStringLiteral("Signature is empty!"));
    Assert(Version != 0, QStringLiteral("Version must be > 0"));
    // The version is read only when the signature matches, so after a false result the position is
    // either just past the signature or just past the version.
    if (ReadStringA() != Signature)
        return false;
    return ReadWord() == Version;
}

quint16 TOvaloBuffStream::ReadHeaderVersion(const QByteArray& Signature) {
    Assert(!Signature.isEmpty(), QStringLiteral("Signature is empty!"));
    const QByteArray found = ReadStringA();
    if (found != Signature)
        throw EReadError(QStringLiteral("The file signature does not match!\r\n%1/%2")
                             .arg(Latin1(found), Latin1(Signature)));
    return ReadWord();
}

void TOvaloBuffStream::WriteMagicNo(const QByteArray& aMagicNo) {
    Assert(!aMagicNo.isEmpty(), QStringLiteral("Magic number is empty!"));
    WriteBuffer(aMagicNo.constData(), aMagicNo.size());
}

bool TOvaloBuffStream::ReadMagicNo(const QByteArray& aMagicNo) {
    // Reads exactly as many raw bytes as the expected number has; at the end of the file the
    // shorter result simply compares unequal.
    return ReadStringA(static_cast<int>(aMagicNo.size())) == aMagicNo;
}

void TOvaloBuffStream::WriteMagicVer(quint16 MVersion) {
    Assert(!MagicNo.isEmpty(), QStringLiteral("Magic number is empty!"));
    if (MVersion == 0)
        throw ERangeError(QStringLiteral("MagicVersion must be higher than 0!"));
    // MagicNo goes out without a count, directly followed by the 2-byte version.
    WriteBuffer(MagicNo.constData(), MagicNo.size());
    WriteWord(MVersion);
}

quint16 TOvaloBuffStream::ReadMagicVer() {
    Assert(!MagicNo.isEmpty(), QStringLiteral("MagicNo is empty!"));
    if (!ReadMagicNo(MagicNo))
        return 0;
    return ReadWord();
}

void TOvaloBuffStream::WriteCheckPoint(const QByteArray& s) {
    WriteStringA(CheckPointPrefix + s);
}

bool TOvaloBuffStream::ReadCheckPoint(const QByteArray& s) {
    // A count that is out of range, or longer than the rest of the stream, raises from ReadStringA
    // instead of returning false.
    return ReadStringA() == CheckPointPrefix + s;
}

void TOvaloBuffStream::ReadCheckPointE(const QByteArray& s) {
    if (!ReadCheckPoint(s))
        throw EReadError(QStringLiteral("Checkpoint failure! \r\n") + Latin1(s));
}

void TOvaloBuffStream::WritePadding0(int Bytes) {
    static constexpr std::array<char, 4096> zeros{};
    // Example: 10000 bytes go out as 4096, 4096 and 1808; a count of zero or less writes nothing.
    for (int left = Bytes; left > 0; left -= static_cast<int>(zeros.size()))
        WriteBuffer(zeros.data(), std::min<qint64>(left, zeros.size()));
}

void TOvaloBuffStream::ReadPadding0(int Bytes) {
    if (Bytes <= 0)
        return;
    // The values are not looked at, so the bytes are skipped rather than copied.
    RequireRemaining(Bytes);
    SetPosition(Position() + Bytes);
}

QByteArray TOvaloBuffStream::AsString() {
    // Checked first because ReadStringA takes an int length. An empty stream gives an empty array
    // here, while AsBytes raises for it.
    if (Size() > std::numeric_limits<qint32>::max())
        throw ERangeError(QStringLiteral("Stream too large for a string: %1").arg(Size()));
    SetPosition(0);
    return ReadStringA(static_cast<int>(Size()));
}

QString TOvaloBuffStream::AsStringU() {
    // Decodes each byte as one Latin-1 character, not as UTF-8.
    return Latin1(AsString());
}

QByteArray TOvaloBuffStream::AsBytes() {
    if (Size() == 0 || Size() > std::numeric_limits<qint32>::max())
        throw ERangeError(QStringLiteral("Stream size out of range: %1").arg(Size()));
    SetPosition(0);
    return ReadStringA(static_cast<int>(Size()));
}

qint64 TOvaloBuffStream::CountAppearance(char C) {
    SetPosition(0);
    qint64 total = 0;
    // Example: a 2.5 MiB file is read in three pieces. ReadStringA shortens the last one to 0.5
    // MiB, so nothing past the end is counted.
    for (qint64 consumed = 0; Size() > consumed; consumed += CountChunk)
        total += ReadStringA(CountChunk).count(C);
    return total;
}
