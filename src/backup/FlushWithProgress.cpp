/*
 * Runs the uninterruptible flush on a second thread while this one polls the kernel's
 * unwritten-byte count every 100 ms and reports it through the progress callback. A cancel seen
 * before the flush starts throws at once. One seen during the flush is only remembered, and is
 * thrown once the flush has returned.
 */
#include "FlushWithProgress.h"

#include "ECopyCancelled.h"

#include <QElapsedTimer>
#include <QFile>

#include <chrono>
#include <future>

namespace {

// What the system still has to write to its disks: dirty pages and pages under write-back.
// Counts the whole system, so it is an estimate of the copy's own share.
qint64 UnwrittenBytes() {
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    qint64 kilobytes = 0;
    for (const QByteArray& line : meminfo.readAll().split('\n'))
        if (line.startsWith("Dirty:") || line.startsWith("Writeback:"))
            kilobytes += line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
    // /proc/meminfo counts kilobytes: "Dirty: 2048 kB" and "Writeback: 512 kB" give 2560 * 1024
    // bytes.
    return kilobytes * 1024;
}

} // namespace

int FlushWithProgress(int Folder, const std::function<int(int Folder)>& Flush,
                      const TreeCopyOptions& Options, TreeCopyResult& Result) {
    const auto cancelled = [&Options] {
        return Options.cancel != nullptr && Options.cancel->load();
    };
    if (cancelled())
        throw ECopyCancelled();
    Result.writingToDisk = true;
    std::future<int> flushed =
        std::async(std::launch::async, [&Flush, Folder] { return Flush(Folder); });
    bool cancelledMeanwhile = false;
    QElapsedTimer writing;
    writing.start();
    do {
        const qint64 unwritten = UnwrittenBytes();
        // Capped at bytesCopied, since the count covers the whole system; -1 when meminfo cannot
        // be read.
        Result.bytesUnwritten = unwritten < 0 ? -1 : qMin(unwritten, Result.bytesCopied);
        // Set while still negative, so it holds the first readable poll as the baseline.
        if (Result.bytesUnwrittenAtFirst < 0)
            Result.bytesUnwrittenAtFirst = Result.bytesUnwritten;
        Result.writingForMs = writing.elapsed();
        if (Options.onProgress)
            Options.onProgress(Result);
        cancelledMeanwhile = cancelledMeanwhile || cancelled();
    } while (flushed.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    const int error = flushed.get();
    // The flush has returned, so nothing of the copy is still counted as unwritten.
    Result.bytesUnwritten = 0;
    if (cancelledMeanwhile || cancelled())
        throw ECopyCancelled();
    return error;
}
