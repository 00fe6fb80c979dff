#pragma once

#include "TBufferedFileStream.h"
#include "TDateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

// A buffered file stream with typed little-endian readers and writers. Nothing in the stream
// names a field or its type: a reader calls the same operations in the same order as the writer.
// Counts stored in the stream are 4 bytes, unsigned, and count bytes (of UTF-8 for text).
class TOvaloBuffStream : public TBufferedFileStream {
public:
    static constexpr qint64 ReadBufferSize = 1048576;
    static constexpr qint64 WriteBufferSize = 32768;

    // An existing file, read only, with a 1 MiB buffer; EFOpenError when it cannot be opened.
    static std::unique_ptr<TOvaloBuffStream> CreateRead(const QString& FileName);
    // A new file (an existing one is emptied) with a 32 KiB buffer; EFCreateError on failure.
    static std::unique_ptr<TOvaloBuffStream> CreateWrite(const QString& FileName);

    // Used by WriteMagicVer and ReadMagicVer; empty until the caller sets it.
    QByteArray MagicNo;

    // Fixed-width values. ShortInt, SmallInt, Single and Double read with the plain transfer:
    // bytes missing at the end of the stream read as zero and nothing is raised.
    void WriteBoolean(bool b);
    bool ReadBoolean();
    void WriteByte(quint8 b);
    quint8 ReadByte();
    void WriteShortInt(qint8 s);
    qint8 ReadShortInt();
    void WriteSmallInt(qint16 s);
    qint16 ReadSmallInt();
    void WriteWord(quint16 w);
    quint16 ReadWord();
    void WriteCardinal(quint32 c);
    quint32 ReadCardinal();
    void WriteInteger(qint32 i);
    qint32 ReadInteger();
    void WriteInt64(qint64 i);
    qint64 ReadInt64();
    void WriteUInt64(quint64 i);
    quint64 ReadUInt64();
    void WriteSingle(float s);
    float ReadSingle();
    void WriteDouble(double d);
    double ReadDouble();
    void WriteDate(TDateTime d);
    TDateTime ReadDate();
    // Big-endian readers.
    quint16 RevReadWord();
    quint32 RevReadCardinal();
    qint32 RevReadInteger();
    void WriteEnter();
    bool ReadEnter();

    // Counted strings.
    void WriteStringA(const QByteArray& s);
    QByteArray ReadStringA();
    void WriteStringU(const QString& s);
    QString ReadStringU();
    // Raw runs without a count.
    QByteArray ReadStringA(int Len);
    QByteArray ReadStringAR(int Len);
    void WriteStringANoLen(const QByteArray& s);
    void WriteStringUNoLen(const QString& s);
    QString ReadStringUNoLen(int Len);
    void WriteChars(const QByteArray& s);
    void WriteChars(const QString& s);
    QString ReadCharsU(int Count);
    QByteArray ReadCharsA(int Count);
    // A list as one counted text, every line followed by CR LF.
    void WriteStrings(const QStringList& TSL);
    void ReadStrings(QStringList& TSL);
    QStringList ReadStrings();
    void PushData(const QByteArray& Bytes);
    void WriteByteChunk(const QByteArray& Buffer);
    QByteArray ReadByteChunk();

    // Header: counted signature, then a 2-byte version.
    void WriteHeader(const QByteArray& Signature, quint16 Version);
    quint16 ReadHeader(const QByteArray& Signature);
    void ReadHeader(const QByteArray& Signature, quint16 Version);
    bool ReadHeaderTry(const QByteArray& Signature, quint16 Version);
    quint16 ReadHeaderVersion(const QByteArray& Signature);

    void WriteMagicNo(const QByteArray& aMagicNo);
    bool ReadMagicNo(const QByteArray& aMagicNo);
    void WriteMagicVer(quint16 MVersion);
    quint16 ReadMagicVer();

    void WriteCheckPoint(const QByteArray& s);
    bool ReadCheckPoint(const QByteArray& s);
    void ReadCheckPointE(const QByteArray& s);

    void WritePadding0(int Bytes);
    void ReadPadding0(int Bytes);

    // Whole stream, from position 0; the position is left at the end.
    QByteArray AsString();
    QString AsStringU();
    QByteArray AsBytes();
    qint64 CountAppearance(char C);

protected:
    TOvaloBuffStream(const QString& FileName, TOpenMode Mode, qint64 BufferSize);

    qint64 Remaining() const;
    // EReadError "Stream read error" unless Count bytes remain; guards every allocation whose
    // size comes from the file.
    void RequireRemaining(qint64 Count) const;

private:
    template <typename T> void WriteLE(T Value);
    template <typename T> T ReadLE();
    template <typename T> T ReadLEPlain();
    template <typename T> T ReadBE();
    quint32 ReadCount();
    QByteArray ReadExactly(qint64 Count);
};
