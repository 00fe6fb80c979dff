#pragma once

#include "TOvaloBuffStream.h"

// A buffered binary stream whose header starts with a fixed 4-byte tag, so a foreign file is
// turned away after 4 bytes without an exception, and whose reserve block holds a known pattern
// that proves on reading that the reader is still in step with the writer.
class TOvaloBuffStream2 : public TOvaloBuffStream {
public:
    static constexpr quint32 HeaderTag = 0x5465526F;
    static constexpr int DefaultPadding = 100;
    // The 100-byte reserve pattern, stored without count or terminator.
    static const QByteArray Pattern;

    static std::unique_ptr<TOvaloBuffStream2> CreateRead(const QString& FileName);
    static std::unique_ptr<TOvaloBuffStream2> CreateWrite(const QString& FileName);
    // CreateWrite with a buffer of BufferSize bytes, for a writer of a large file that nobody
    // reads before it is complete: fewer, larger transfers to the file.
    static std::unique_ptr<TOvaloBuffStream2> CreateWrite(const QString& FileName,
                                                          qint64 BufferSize);

    // Tag, counted signature, 2-byte version; no checks on its arguments.
    void WriteHeader(const QByteArray& Signature, quint16 Version);
    // False on a wrong tag or signature, leaving Version untouched; the position is not restored.
    bool ReadHeaderVersion(const QByteArray& Signature, quint16& Version);
    bool ReadHeader(const QByteArray& Signature, quint16 Version);

    // The pattern's first min(Bytes, 100) bytes, then zeros; Bytes below 1 is a range error.
    void WritePadding(int Bytes);
    // Blocks of 100 bytes or more must start with the pattern ("Invalid checkpoint!!").
    void ReadPaddingE(int Bytes);
    void WritePaddingDef();
    void ReadPaddingDef();

private:
    using TOvaloBuffStream::TOvaloBuffStream;
};
