/*
 * Writes, reads and renames files relative to an open folder descriptor, so each name is looked up
 * inside that folder rather than through a path. ReplaceFileAt puts the contents into a uniquely
 * named temporary file, flushes it, renames it over the target and then flushes the folder. If any
 * step before the rename fails, the temporary file is removed. ReadFileAt opens the entry through
 * OpenRegularFileAt and appends its bytes as ReadWholeFile hands them over. RenameWithoutReplacing
 * falls back to a check followed by a plain rename when RENAME_NOREPLACE is rejected.
 */
#include "ReplaceFileAt.h"

#include "FileCopy.h"
#include "UniqueFd.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The message is What, then the name, then the error text; the error number goes to the caller
// only when it passed a place for it.
QString Failed(const char* What, const QByteArray& Name, int Error, int* ErrorOut) {
    if (ErrorOut != nullptr)
        *ErrorOut = Error;
    return QLatin1String(What) + QString::fromUtf8(Name) + QStringLiteral(": ") +
           SystemErrorText(Error);
}

// Loops because write may take only part of the bytes. EINTR retries the same chunk, and a write
// of zero bytes is reported as ENOSPC, so a false result always leaves a nonzero errno for the
// caller.
bool WriteAll(int File, const QByteArray& Contents) {
    qsizetype written = 0;
    while (written < Contents.size()) {
        const ssize_t put =
            write(File, Contents.constData() + written, size_t(Contents.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        written += put;
    }
    return true;
}

} // namespace

QString ReplaceFileAt(int Folder, const QByteArray& Name, const QByteArray& Contents, int* Error) {
    QByteArray temp;
    UniqueFd file;
    // Up to 100 random names are tried. Only EEXIST, a name already taken, leads to another try;
    // any other error ends the loop at once and is reported below.
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temp = '.' + Name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
               ".tmp";
        file = UniqueFd(openat(Folder, temp.constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file.valid() && errno != EEXIST)
            break;
    }
    if (!file.valid())
        return Failed("Cannot create ", Name, errno, Error);
    // The first error wins: a write or sync failure is kept even if closing fails too, and close's
    // result counts only when everything before it went well.
    int failure = 0;
    if (!WriteAll(file.get(), Contents) || fdatasync(file.get()) != 0)
        failure = errno;
    const int closed = file.close();
    if (failure == 0)
        failure = closed;
    if (failure == 0 && renameat(Folder, temp.constData(), Folder, Name.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        // The temporary file is removed only on failure, and that includes a failed rename; after
        // a successful rename it no longer exists under that name.
        unlinkat(Folder, temp.constData(), 0);
        return Failed("Cannot write ", Name, failure, Error);
    }
    // Name already holds the new contents here, but the rename is on the disk only once the folder
    // itself is flushed.
    if (fsync(Folder) != 0)
        return Failed("Cannot write ", Name, errno, Error);
    return {};
}

QString ReadFileAt(int Folder, const QByteArray& Name, QByteArray& Contents) {
    UniqueFd file;
    struct stat status {};
    Contents.clear();
    if (const QString failure = OpenRegularFileAt(Folder, Name.constData(), false, file, status);
        !failure.isEmpty())
        return failure;
    qint64 bytes = 0;
    return ReadWholeFile(
        file.get(), [&Contents](const char* Data, qint64 Size) { Contents.append(Data, Size); },
        bytes);
}

int RenameWithoutReplacing(int Folder, const char* From, const char* To) {
    if (renameat2(Folder, From, Folder, To, RENAME_NOREPLACE) == 0)
        return 0;
    // Only EINVAL or ENOSYS, the flag not being known here, leads to the fallback; any other error
    // is returned as it is.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat existing {};
    // The check does not follow links, so even a dangling link at To makes it EEXIST.
    if (fstatat(Folder, To, &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return renameat(Folder, From, Folder, To) == 0 ? 0 : errno;
}
