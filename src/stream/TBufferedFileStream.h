#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <memory>

// A file stream that keeps one in-memory window of the file, so that many small transfers cost
// no system call each. Position and Size are logical: bytes written but not yet flushed count.
class TBufferedFileStream {
public:
    enum class TOpenMode {
        fmOpenRead, // an existing file, read only
        fmCreate,   // a new or emptied file, written and read back
    };

    // Raises EFOpenError (fmOpenRead) or EFCreateError (fmCreate) when the file cannot be opened.
    TBufferedFileStream(const QString& FileName, TOpenMode Mode, qint64 BufferSize);
    // Flushes what is buffered; a failure here cannot be reported, so callers that must know
    // whether everything reached the file call FlushBuffer first.
    virtual ~TBufferedFileStream();

    TBufferedFileStream(const TBufferedFileStream&) = delete;
    TBufferedFileStream& operator=(const TBufferedFileStream&) = delete;

    const QString& FileName() const { return FFileName; }
    qint64 Position() const { return FPosition; }
    // A negative position is a range error; a position past the end reads nothing.
    void SetPosition(qint64 NewPosition);
    qint64 Size() const { return FSize; }
    qint64 BufferSize() const { return FBufferSize; }

    // Plain transfers: return the number of bytes moved, fewer at the end of the file.
    qint64 Read(void* Buffer, qint64 Count);
    qint64 Write(const void* Buffer, qint64 Count);
    // Buffered transfers: all bytes or EReadError "Stream read error" / EWriteError
    // "Stream write error".
    void ReadBuffer(void* Buffer, qint64 Count);
    void WriteBuffer(const void* Buffer, qint64 Count);

    // Hands the written bytes to the file; EWriteError "Stream write error" when it refuses.
    void FlushBuffer();
    // FlushBuffer, then waits until the file's bytes are on the disk; EWriteError when the
    // system reports that they could not be written.
    void SyncToDisk();

    // Direct access to the buffer, for callers that decode or encode a whole record at once.
    // Peek returns the next Count bytes in place without moving the position, or nullptr when
    // they do not fit the buffer or the stream ends first; Skip then moves past what was used.
    // The pointer is valid until the next transfer.
    const char* Peek(qint64 Count);
    void Skip(qint64 Count) { SetPosition(FPosition + Count); }
    // Reserve returns room for up to Count bytes at the position, or nullptr when Count does not
    // fit the buffer or the stream is read only; Commit(Used) then counts the bytes filled in.
    char* Reserve(qint64 Count);
    void Commit(qint64 Used);

private:
    bool PositionInBuffer() const;
    bool CanWriteInBuffer() const;
    bool FillBuffer();
    void StartWriteBuffer();
    // Moves the position past Count bytes just put in the buffer at it, and counts them as
    // written: the window, the size and the flag that they still need flushing.
    void AdvanceWritten(qint64 Count);
    void EnsureBuffer();
    bool SeekFile(qint64 Offset);

    QString FFileName;
    QFile FFile;
    qint64 FBufferSize;
    std::unique_ptr<char[]> FBuffer;
    qint64 FBufStart = 0; // file offset of FBuffer[0]
    qint64 FBufLen = 0;   // valid bytes in FBuffer
    bool FModified = false;
    qint64 FPosition = 0;
    qint64 FSize = 0;
};
