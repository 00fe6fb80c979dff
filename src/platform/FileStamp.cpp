/*
 * Turns stat results into a FileStamp, for a path or an open descriptor, and reads the real-time
 * clock in nanoseconds. Both lookups go through StampOf, so the two give equal stamps for the same
 * file state.
 */
#include "FileStamp.h"

#include <QFile>

#include <sys/stat.h>
#include <time.h>

namespace {

FileStamp StampOf(const struct stat& status) {
    FileStamp stamp;
    stamp.Device = static_cast<quint64>(status.st_dev);
    stamp.Inode = static_cast<quint64>(status.st_ino);
    stamp.Size = static_cast<qint64>(status.st_size);
    stamp.Seconds = static_cast<qint64>(status.st_mtim.tv_sec);
    stamp.Nanoseconds = static_cast<qint64>(status.st_mtim.tv_nsec);
    return stamp;
}

} // namespace

std::optional<FileStamp> FileStamp::OfPath(const QString& Path) {
    struct stat status {};
    // An empty path gives nothing without a stat call. stat follows links, so a dangling link
    // fails here too.
    if (Path.isEmpty() || ::stat(QFile::encodeName(Path).constData(), &status) != 0)
        return std::nullopt;
    return StampOf(status);
}

std::optional<FileStamp> FileStamp::OfFile(int Descriptor) {
    struct stat status {};
    if (::fstat(Descriptor, &status) != 0)
        return std::nullopt;
    return StampOf(status);
}

qint64 FileStamp::RealTimeNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // This uses the same scale as ModifiedAt: 2 s and 5 ns give 2000000005.
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
