#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// How far a plain write goes before it counts as done.
enum class TWriteEnd {
    Flushed, // handed to the system
    OnDisk,  // and on the disk, as a saved log is
};

// Replaces the file at Path with Bytes in one buffered QFile write. Empty when done, else what
// went wrong, for the benchmark's own failure message.
inline QString WriteAll(const QString& Path, const QByteArray& Bytes, TWriteEnd End) {
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(Bytes) != Bytes.size() || !file.flush())
        return QStringLiteral("cannot write %1: %2").arg(Path, file.errorString());
#ifdef Q_OS_UNIX
    if (End == TWriteEnd::OnDisk && ::fsync(file.handle()) != 0)
        return QStringLiteral("cannot write %1: %2").arg(Path, qt_error_string(errno));
#else
    Q_UNUSED(End);
#endif
    return {};
}
