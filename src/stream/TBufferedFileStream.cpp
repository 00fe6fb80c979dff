#include "TBufferedFileStream.h"

#include "Assert.h"
#include "EFCreateError.h"
#include "EFOpenError.h"
#include "ERangeError.h"
#include "EReadError.h"
#include "EWriteError.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

[[noreturn]] void RaiseOpenError(const QString& FileName, const QString& Reason,
                                 TBufferedFileStream::TOpenMode Mode) {
    if (Mode == TBufferedFileStream::TOpenMode::fmOpenRead)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\": %2").arg(FileName, Reason));
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\": %2").arg(FileName, Reason));
}

// Guards the position arithmetic against wrapping past the largest file offset.
qint64 CheckedEnd(qint64 Start, qint64 Count) {
    if (Count > std::numeric_limits<qint64>::max() - Start)
        throw ERangeError(QStringLiteral("Stream position overflow"));
    return Start + Count;
}

} // namespace

TBufferedFileStream::TBufferedFileStream(const QString& FileName, TOpenMode Mode, qint64 BufferSize)
    : FFileName(FileName), FFile(FileName), FBufferSize(BufferSize) {
    if (BufferSize < 1)
        throw ERangeError(QStringLiteral("Invalid stream buffer size: %1").arg(BufferSize));
    // Unbuffered: this class is the only buffer, and a refused write shows at once.
    const QIODevice::OpenMode flags =
        Mode == TOpenMode::fmOpenRead
            ? QIODevice::ReadOnly | QIODevice::Unbuffered
            : QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered;
    if (QFileInfo(FileName).isDir())
        RaiseOpenError(FileName, QStringLiteral("Is a directory"), Mode);
    if (!FFile.open(flags))
        RaiseOpenError(FileName, FFile.errorString(), Mode);
    FSize = FFile.size();
}

TBufferedFileStream::~TBufferedFileStream() {
    try {
        FlushBuffer();
    } catch (const EWriteError&) {
        // Nothing can be reported from a destructor; see the header.
    }
}

void TBufferedFileStream::SetPosition(qint64 NewPosition) {
    if (NewPosition < 0)
        throw ERangeError(QStringLiteral("Invalid stream position: %1").arg(NewPosition));
    FPosition = NewPosition;
}

qint64 TBufferedFileStream::Read(void* Buffer, qint64 Count) {
    if (Count <= 0)
        return 0;
    CheckedEnd(FPosition, Count);
    auto* out = static_cast<char*>(Buffer);
    qint64 done = 0;
    while (done < Count) {
        if (!PositionInBuffer() && !FillBuffer())
            break;
        const qint64 offset = FPosition - FBufStart;
        const qint64 n = std::min(Count - done, FBufLen - offset);
        std::memcpy(out + done, FBuffer.get() + offset, static_cast<size_t>(n));
        done += n;
        FPosition += n;
    }
    return done;
}

qint64 TBufferedFileStream::Write(const void* Buffer, qint64 Count) {
    if (Count <= 0 || !FFile.isWritable())
        return 0;
    CheckedEnd(FPosition, Count);
    const auto* in = static_cast<const char*>(Buffer);
    qint64 done = 0;
    while (done < Count) {
        if (!CanWriteInBuffer())
            StartWriteBuffer();
        const qint64 offset = FPosition - FBufStart;
        const qint64 n = std::min(Count - done, FBufferSize - offset);
        std::memcpy(FBuffer.get() + offset, in + done, static_cast<size_t>(n));
        done += n;
        AdvanceWritten(n);
    }
    return done;
}

void TBufferedFileStream::ReadBuffer(void* Buffer, qint64 Count) {
    if (Count > 0 && Read(Buffer, Count) != Count)
        throw EReadError(QStringLiteral("Stream read error"));
}

void TBufferedFileStream::WriteBuffer(const void* Buffer, qint64 Count) {
    if (Count > 0 && Write(Buffer, Count) != Count)
        throw EWriteError(QStringLiteral("Stream write error"));
}

void TBufferedFileStream::FlushBuffer() {
    if (!FModified)
        return;
    if (!SeekFile(FBufStart) || FFile.write(FBuffer.get(), FBufLen) != FBufLen)
        throw EWriteError(QStringLiteral("Stream write error"));
    FModified = false;
}

void TBufferedFileStream::SyncToDisk() {
    FlushBuffer();
#ifdef Q_OS_UNIX
    if (::fsync(FFile.handle()) != 0)
        throw EWriteError(QStringLiteral("Stream write error"));
#endif
}

bool TBufferedFileStream::PositionInBuffer() const {
    return FPosition >= FBufStart && FPosition < FBufStart + FBufLen;
}

bool TBufferedFileStream::CanWriteInBuffer() const {
    // Only a contiguous extension of the window: a gap would flush stale bytes into the file.
    return FBuffer && FPosition >= FBufStart && FPosition <= FBufStart + FBufLen &&
           FPosition < FBufStart + FBufferSize;
}

bool TBufferedFileStream::FillBuffer() {
    FlushBuffer();
    EnsureBuffer();
    // The unread rest of the window moves to the front and the file fills in behind it, so a
    // device without offsets loses nothing and a record never needs reading twice.
    const qint64 kept = PositionInBuffer() ? FBufStart + FBufLen - FPosition : 0;
    if (kept > 0)
        std::memmove(FBuffer.get(), FBuffer.get() + (FPosition - FBufStart),
                     static_cast<size_t>(kept));
    FBufStart = FPosition;
    FBufLen = kept;
    if (kept == FBufferSize || !SeekFile(FPosition + kept))
        return kept > 0;
    const qint64 n = FFile.read(FBuffer.get() + kept, FBufferSize - kept);
    FBufLen += std::max<qint64>(n, 0);
    return FBufLen > 0;
}

const char* TBufferedFileStream::Peek(qint64 Count) {
    if (Count <= 0 || Count > FBufferSize)
        return nullptr;
    if (!(FPosition >= FBufStart && FPosition + Count <= FBufStart + FBufLen) &&
        (!FillBuffer() || FBufLen < Count))
        return nullptr;
    return FBuffer.get() + (FPosition - FBufStart);
}

char* TBufferedFileStream::Reserve(qint64 Count) {
    if (Count <= 0 || Count > FBufferSize || !FFile.isWritable())
        return nullptr;
    CheckedEnd(FPosition, Count);
    if (!CanWriteInBuffer() || FPosition - FBufStart + Count > FBufferSize)
        StartWriteBuffer();
    return FBuffer.get() + (FPosition - FBufStart);
}

void TBufferedFileStream::Commit(qint64 Used) {
    Assert(Used >= 0 && FPosition - FBufStart + Used <= FBufferSize,
           QStringLiteral("Commit beyond the reserved room"));
    if (Used <= 0)
        return;
    AdvanceWritten(Used);
}

void TBufferedFileStream::AdvanceWritten(qint64 Count) {
    FPosition += Count;
    FBufLen = std::max(FBufLen, FPosition - FBufStart);
    FModified = true;
    FSize = std::max(FSize, FPosition);
}

void TBufferedFileStream::StartWriteBuffer() {
    FlushBuffer();
    EnsureBuffer();
    FBufStart = FPosition;
    FBufLen = 0;
}

bool TBufferedFileStream::SeekFile(qint64 Offset) {
    // A device or a pipe has no offsets: its bytes simply come and go in order. A file read or
    // written straight on is already where the next transfer starts, and a seek would cost a
    // system call for each buffer.
    return FFile.isSequential() || FFile.pos() == Offset || FFile.seek(Offset);
}

void TBufferedFileStream::EnsureBuffer() {
    // Allocated on first use: a stream opened and dropped costs no buffer.
    if (!FBuffer)
        FBuffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(FBufferSize));
}
