/*
 * Qt Test suite for TBufferedFileStream, where each slot gets a fresh temporary directory from
 * init. It covers open and create failures, the short plain Read and the throwing ReadBuffer at
 * end of file, and buffered writes that reach the file only when the buffer fills, on FlushBuffer,
 * or when the stream is destroyed. Data tables cross buffer sizes with chunk or record sizes, so
 * transfers, Peek/Skip and Reserve/Commit all straddle buffer edges. Expected content is checked
 * by reading the file back directly through QFile.
 */
#include "EFCreateError.h"
#include "EFOpenError.h"
#include "ERangeError.h"
#include "EReadError.h"
#include "EWriteError.h"
#include "FileSizeCap.h"
#include "StreamTestFiles.h"
#include "TBufferedFileStream.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <unistd.h>

using Mode = TBufferedFileStream::TOpenMode;

class TestBufferedFileStream : public QObject {
    Q_OBJECT

private slots:
    void init();
    void openMissingFileRaisesOpenError();
    void openFolderRaisesOpenError();
    void createInMissingFolderRaisesCreateError();
    void createEmptiesExistingFile();
    void plainReadIsShortAtEnd();
    void bufferedReadRaisesAtEnd();
    void writeOnReadOnlyStream();
    void sizeCountsBufferedBytes();
    void fullBufferReachesFile();
    void chunkedReadAcrossBufferEdges_data();
    void chunkedReadAcrossBufferEdges();
    void chunkedWriteAcrossBufferEdges_data();
    void chunkedWriteAcrossBufferEdges();
    void peekedRecordsAcrossBufferEdges_data();
    void peekedRecordsAcrossBufferEdges();
    void peekKeepsUnreadRestOfPipe();
    void reservedRecordsAcrossBufferEdges_data();
    void reservedRecordsAcrossBufferEdges();
    void overwriteThenReadBack();
    void writePastEndLeavesZeroGap();
    void negativePositionIsRangeError();
    void refusedWriteRaisesWriteError();
    void fileSizeLimitRaisesWriteError();

private:
    QString Path(const QString& Name) const { return FDir->filePath(Name); }
    // Replaced in init before every slot and data row, so the old directory is destroyed and names
    // such as in.bin never see an earlier row's file.
    std::unique_ptr<QTemporaryDir> FDir;
};

namespace {

// Yields bytes 0,1,…,250,0,… so a byte that is dropped, repeated or shifted changes the content;
// Counting(50) is 0..49, all distinct.
QByteArray Counting(int Count) {
    QByteArray bytes;
    for (int i = 0; i < Count; ++i)
        bytes.append(static_cast<char>(i % 251));
    return bytes;
}

} // namespace

void TestBufferedFileStream::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestBufferedFileStream::openMissingFileRaisesOpenError() {
    const QString name = Path(QStringLiteral("missing.bin"));
    try {
        TBufferedFileStream stream(name, Mode::fmOpenRead, 16);
        QFAIL("no error");
    } catch (const EFOpenError& e) {
        QVERIFY(e.message().startsWith(QStringLiteral("Cannot open file \"%1\"").arg(name)));
    }
    // A failed open for reading must not create the file as a side effect.
    QVERIFY(!QFile::exists(name));
}

void TestBufferedFileStream::openFolderRaisesOpenError() {
    // A directory path is also reported as an open error, not as a read error later on.
    QVERIFY_THROWS_EXCEPTION(EFOpenError, TBufferedFileStream(FDir->path(), Mode::fmOpenRead, 16));
}

void TestBufferedFileStream::createInMissingFolderRaisesCreateError() {
    const QString name = Path(QStringLiteral("no/such/file.bin"));
    try {
        TBufferedFileStream stream(name, Mode::fmCreate, 16);
        QFAIL("no error");
    } catch (const EFCreateError& e) {
        QVERIFY(e.message().startsWith(QStringLiteral("Cannot create file \"%1\"").arg(name)));
    }
}

void TestBufferedFileStream::createEmptiesExistingFile() {
    const QString name = Path(QStringLiteral("old.bin"));
    WriteFileBytes(name, QByteArrayLiteral("0123456789"));
    {
        TBufferedFileStream stream(name, Mode::fmCreate, 16);
        // fmCreate truncates, so Size is 0 even though the file held 10 bytes; closing the block
        // destroys the stream, which puts the two written bytes on disk.
        QCOMPARE(stream.Size(), 0);
        stream.WriteBuffer("ab", 2);
    }
    QCOMPARE(FileBytes(name), QByteArrayLiteral("ab"));
}

void TestBufferedFileStream::plainReadIsShortAtEnd() {
    const QString name = Path(QStringLiteral("three.bin"));
    WriteFileBytes(name, QByteArrayLiteral("xyz"));
    TBufferedFileStream stream(name, Mode::fmOpenRead, 2);
    char buffer[5] = {};
    // Read returns the count it actually got, 3 of the 5 asked for; with a 2-byte buffer this
    // takes more than one refill.
    QCOMPARE(stream.Read(buffer, 5), 3);
    QCOMPARE(QByteArray(buffer, 3), QByteArrayLiteral("xyz"));
    QCOMPARE(stream.Position(), 3);
    // At end of file the plain Read returns 0 instead of throwing.
    QCOMPARE(stream.Read(buffer, 1), 0);
}

void TestBufferedFileStream::bufferedReadRaisesAtEnd() {
    const QString name = Path(QStringLiteral("three.bin"));
    WriteFileBytes(name, QByteArrayLiteral("xyz"));
    TBufferedFileStream stream(name, Mode::fmOpenRead, 16);
    char buffer[4] = {};
    stream.ReadBuffer(buffer, 2);
    try {
        // Only 1 byte remains, so ReadBuffer for 2 throws instead of returning a short count.
        stream.ReadBuffer(buffer, 2);
        QFAIL("no error");
    } catch (const EReadError& e) {
        QCOMPARE(e.message(), QStringLiteral("Stream read error"));
    }
}

void TestBufferedFileStream::writeOnReadOnlyStream() {
    const QString name = Path(QStringLiteral("ro.bin"));
    WriteFileBytes(name, QByteArrayLiteral("abc"));
    {
        TBufferedFileStream stream(name, Mode::fmOpenRead, 16);
        // On a read-only stream Write reports 0 bytes while WriteBuffer throws; either way the
        // file keeps "abc".
        QCOMPARE(stream.Write("zz", 2), 0);
        try {
            stream.WriteBuffer("zz", 2);
            QFAIL("no error");
        } catch (const EWriteError& e) {
            QCOMPARE(e.message(), QStringLiteral("Stream write error"));
        }
    }
    QCOMPARE(FileBytes(name), QByteArrayLiteral("abc"));
}

void TestBufferedFileStream::sizeCountsBufferedBytes() {
    const QString name = Path(QStringLiteral("size.bin"));
    TBufferedFileStream stream(name, Mode::fmCreate, 16);
    stream.WriteBuffer("hello", 5);
    // Size and Position count the 5 bytes still held in the buffer, while the file on disk stays
    // empty until FlushBuffer.
    QCOMPARE(stream.Size(), 5);
    QCOMPARE(stream.Position(), 5);
    QCOMPARE(QFileInfo(name).size(), 0);
    stream.FlushBuffer();
    QCOMPARE(FileBytes(name), QByteArrayLiteral("hello"));
}

void TestBufferedFileStream::fullBufferReachesFile() {
    const QString name = Path(QStringLiteral("full.bin"));
    TBufferedFileStream stream(name, Mode::fmCreate, 4);
    stream.WriteBuffer("0123456789", 10);
    // With a 4-byte buffer, 10 bytes send two full buffers (8 bytes) to the file and keep the last
    // 2 buffered.
    QCOMPARE(FileBytes(name), QByteArrayLiteral("01234567"));
}

void TestBufferedFileStream::chunkedReadAcrossBufferEdges_data() {
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<int>("chunk");
    // Buffers of 1 and 64 bracket the 50-byte file, and chunks run from below the buffer size to
    // 100, more than the whole file.
    for (int bufferSize : {1, 3, 4, 7, 64})
        for (int chunk : {1, 2, 3, 5, 8, 100})
            QTest::addRow("buffer %d chunk %d", bufferSize, chunk) << bufferSize << chunk;
}

void TestBufferedFileStream::chunkedReadAcrossBufferEdges() {
    QFETCH(int, bufferSize);
    QFETCH(int, chunk);
    const QString name = Path(QStringLiteral("in.bin"));
    const QByteArray content = Counting(50);
    WriteFileBytes(name, content);
    TBufferedFileStream stream(name, Mode::fmOpenRead, bufferSize);
    QByteArray read;
    QByteArray piece(chunk, '\0');
    // Loops until Read returns 0, appending only the n bytes read, since the last chunk can be
    // short.
    for (qint64 n; (n = stream.Read(piece.data(), chunk)) > 0;)
        read.append(piece.constData(), n);
    QCOMPARE(read, content);
}

void TestBufferedFileStream::chunkedWriteAcrossBufferEdges_data() {
    chunkedReadAcrossBufferEdges_data();
}

void TestBufferedFileStream::chunkedWriteAcrossBufferEdges() {
    QFETCH(int, bufferSize);
    QFETCH(int, chunk);
    const QString name = Path(QStringLiteral("out.bin"));
    const QByteArray content = Counting(50);
    {
        TBufferedFileStream stream(name, Mode::fmCreate, bufferSize);
        // The last chunk is clipped: chunk 8 writes six pieces of 8 and then 2.
        for (qsizetype at = 0; at < content.size(); at += chunk)
            stream.WriteBuffer(content.constData() + at,
                               std::min<qsizetype>(chunk, content.size() - at));
        // Checked while the tail may still sit in the buffer, before destruction writes it out.
        QCOMPARE(stream.Size(), content.size());
    }
    QCOMPARE(FileBytes(name), content);
}

void TestBufferedFileStream::peekedRecordsAcrossBufferEdges_data() {
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<int>("record");
    // Record 65 is larger than every buffer, 64 included, and larger than the 50-byte file.
    for (int bufferSize : {1, 4, 7, 64})
        for (int record : {1, 3, 4, 5, 8, 65})
            QTest::addRow("buffer %d record %d", bufferSize, record) << bufferSize << record;
}

// Records are taken in place where Peek gives them and read by transfer where it cannot (larger
// than the buffer, or cut by the end); either way every byte comes back once, in order.
void TestBufferedFileStream::peekedRecordsAcrossBufferEdges() {
    QFETCH(int, bufferSize);
    QFETCH(int, record);
    const QString name = Path(QStringLiteral("in.bin"));
    const QByteArray content = Counting(50);
    WriteFileBytes(name, content);
    TBufferedFileStream stream(name, Mode::fmOpenRead, bufferSize);
    QByteArray read;
    while (stream.Position() < content.size()) {
        // n is what remains for this record: record 8 at position 48 gives n = 2.
        const qint64 n = std::min<qint64>(record, content.size() - stream.Position());
        const qint64 before = stream.Position();
        // Peek must leave Position unchanged and hand back record bytes in place; Skip then
        // advances past them.
        if (const char* in = stream.Peek(record)) {
            QCOMPARE(stream.Position(), before);
            read.append(in, record);
            stream.Skip(record);
        } else {
            // A null Peek is accepted only when the record cannot fit the buffer or the file has
            // fewer than record bytes left.
            QVERIFY(record > bufferSize || n < record);
            QByteArray piece(n, '\0');
            stream.ReadBuffer(piece.data(), n);
            read.append(piece);
        }
    }
    QCOMPARE(read, content);
    // At end of file even a 1-byte Peek gives null.
    QCOMPARE(stream.Peek(1), nullptr);
}

void TestBufferedFileStream::peekKeepsUnreadRestOfPipe() {
    int fds[2];
    // The read end is reopened through /proc/self/fd, which gives a source that cannot seek back,
    // so Peek must keep bytes it has already read.
    QCOMPARE(::pipe(fds), 0);
    const QByteArray content = Counting(20);
    // All 20 bytes are written and the write end is closed first, so the reader sees them followed
    // by end of file.
    QCOMPARE(::write(fds[1], content.constData(), size_t(content.size())), content.size());
    ::close(fds[1]);
    const QString name = QStringLiteral("/proc/self/fd/%1").arg(fds[0]);
    {
        TBufferedFileStream stream(name, Mode::fmOpenRead, 8);
        char first[5];
        stream.ReadBuffer(first, 5); // leaves 3 unread bytes in the window
        // With 3 bytes left in the 8-byte window, Peek(8) must keep those 3 and fetch 5 more,
        // giving content bytes 5..12.
        const char* in = stream.Peek(8);
        QVERIFY(in != nullptr);
        QCOMPARE(QByteArray(in, 8), content.mid(5, 8));
        stream.Skip(8);
        char rest[7];
        stream.ReadBuffer(rest, 7);
        // Bytes 13..19 must follow with none lost or repeated, proving Peek dropped nothing from
        // the pipe.
        QCOMPARE(QByteArray(rest, 7), content.mid(13));
    }
    ::close(fds[0]);
}

void TestBufferedFileStream::reservedRecordsAcrossBufferEdges_data() {
    peekedRecordsAcrossBufferEdges_data();
}

// Each record reserves more room than it fills, as an encoder that knows only a bound does.
void TestBufferedFileStream::reservedRecordsAcrossBufferEdges() {
    QFETCH(int, bufferSize);
    QFETCH(int, record);
    const QString name = Path(QStringLiteral("out.bin"));
    const QByteArray content = Counting(50);
    {
        TBufferedFileStream stream(name, Mode::fmCreate, bufferSize);
        for (qsizetype at = 0; at < content.size(); at += record) {
            const qsizetype n = std::min<qsizetype>(record, content.size() - at);
            // Asks for one spare byte; the data table expects null only when n + 1 exceeds the
            // buffer, e.g. buffer 4 accepts record 3 but not record 4.
            if (char* out = stream.Reserve(n + 1)) {
                std::memcpy(out, content.constData() + at, size_t(n));
                out[n] = 'X'; // reserved, never committed
                // Only n bytes are committed, so the 'X' in the spare byte must never reach the
                // file.
                stream.Commit(n);
            } else {
                QVERIFY(n + 1 > bufferSize);
                stream.WriteBuffer(content.constData() + at, n);
            }
            // Position advances by the committed n, not by the reserved n + 1.
            QCOMPARE(stream.Position(), at + n);
        }
        QCOMPARE(stream.Size(), content.size());
    }
    QCOMPARE(FileBytes(name), content);
}

void TestBufferedFileStream::overwriteThenReadBack() {
    const QString name = Path(QStringLiteral("rw.bin"));
    {
        TBufferedFileStream stream(name, Mode::fmCreate, 4);
        stream.WriteBuffer("abcdef", 6);
        // Overwrites bytes that may still be buffered; Size stays 6 and reading from 0 must see
        // the new bytes.
        stream.SetPosition(2);
        stream.WriteBuffer("XY", 2);
        QCOMPARE(stream.Size(), 6);
        stream.SetPosition(0);
        char buffer[6] = {};
        stream.ReadBuffer(buffer, 6);
        QCOMPARE(QByteArray(buffer, 6), QByteArrayLiteral("abXYef"));
    }
    QCOMPARE(FileBytes(name), QByteArrayLiteral("abXYef"));
}

void TestBufferedFileStream::writePastEndLeavesZeroGap() {
    const QString name = Path(QStringLiteral("gap.bin"));
    {
        TBufferedFileStream stream(name, Mode::fmCreate, 16);
        stream.WriteBuffer("a", 1);
        // Seeking past the end and writing leaves a zero gap, so Size is 3 + 1 = 4.
        stream.SetPosition(3);
        stream.WriteBuffer("b", 1);
        QCOMPARE(stream.Size(), 4);
    }
    QCOMPARE(FileBytes(name), QByteArrayLiteral("a\0\0b"));
}

void TestBufferedFileStream::negativePositionIsRangeError() {
    TBufferedFileStream stream(Path(QStringLiteral("pos.bin")), Mode::fmCreate, 16);
    // A rejected negative position leaves Position where it was.
    QVERIFY_THROWS_EXCEPTION(ERangeError, stream.SetPosition(-1));
    QCOMPARE(stream.Position(), 0);
}

void TestBufferedFileStream::refusedWriteRaisesWriteError() {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
    // /dev/full opens but refuses writes; 3 bytes fit the 4-byte buffer, so the error appears only
    // at FlushBuffer.
    TBufferedFileStream stream(QStringLiteral("/dev/full"), Mode::fmCreate, 4);
    stream.WriteBuffer("abc", 3);
    try {
        stream.FlushBuffer();
        QFAIL("no error");
    } catch (const EWriteError& e) {
        QCOMPARE(e.message(), QStringLiteral("Stream write error"));
    }
    // 8 bytes exceed the 4-byte buffer, so WriteBuffer itself must reach the device and throw.
    QVERIFY_THROWS_EXCEPTION(EWriteError, stream.WriteBuffer("abcdefgh", 8));
}

void TestBufferedFileStream::fileSizeLimitRaisesWriteError() {
    const QString name = Path(QStringLiteral("limited.bin"));
    TBufferedFileStream stream(name, Mode::fmCreate, 4);
    {
        // With the cap active, the test expects FlushBuffer to throw and the file to keep only the
        // first 4 of the 8 bytes written.
        const FileSizeCap limit(4);
        QVERIFY(limit.active());
        stream.WriteBuffer("01234567", 8);
        QVERIFY_THROWS_EXCEPTION(EWriteError, stream.FlushBuffer());
    }
    QCOMPARE(FileBytes(name), QByteArrayLiteral("0123"));
}

QTEST_GUILESS_MAIN(TestBufferedFileStream)
#include "TestBufferedFileStream.moc"
