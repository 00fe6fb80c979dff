#include "TRamLog.h"

#include "EFCreateError.h"
#include "EWriteError.h"
#include "TOvaloBuffStream2.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace {

const QByteArray Signature = QByteArrayLiteral("TRamLog");
constexpr quint16 FormatVersion = 3;
// The save's file is seen by nobody before it is complete, so it is written in transfers larger
// than the stream's usual buffer: a long log costs hundreds of system calls instead of thousands.
// Beyond this size fewer calls saved no more time, and a larger buffer is more fresh memory.
constexpr qint64 SaveBufferSize = qint64(256) << 10;

} // namespace

void TRamLog::SaveToStream(TOvaloBuffStream2& Stream) const {
    Stream.WriteHeader(Signature, FormatVersion);
    FLines.WriteToStream(Stream);
    Stream.WritePaddingDef();
}

bool TRamLog::LoadFromStream(TOvaloBuffStream2& Stream) {
    if (!Stream.ReadHeader(Signature, FormatVersion))
        return false;
    FLines.ReadFromStream(Stream);
    Stream.ReadPaddingDef();
    return true;
}

void TRamLog::SaveToFile(const QString& FullPath) const {
    // The temporary file is created exclusively, so two saves never share one; in the same folder,
    // so the rename stays on one file system and replaces the old file in one step.
    QTemporaryFile reserved(FullPath + QStringLiteral(".XXXXXX"));
    reserved.setAutoRemove(false);
    if (!reserved.open())
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\": %2").arg(FullPath, reserved.errorString()));
    const QString tempPath = reserved.fileName();
    reserved.close();
    try {
        // The temporary file is private to its owner; the saved log gets the access the old one
        // had, or the usual access of a new file.
        const QFileInfo old(FullPath);
        QFile::setPermissions(tempPath, old.exists() ? old.permissions()
                                                     : QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ReadUser | QFile::WriteUser |
                                                           QFile::ReadGroup | QFile::ReadOther);
        {
            const auto stream = TOvaloBuffStream2::CreateWrite(tempPath, SaveBufferSize);
            SaveToStream(*stream);
            // The destructor would swallow a failed flush; here it must stop the rename. On the
            // disk before the rename, so that a crash cannot leave an empty file in the old
            // one's place.
            stream->SyncToDisk();
        }
        std::error_code error;
        std::filesystem::rename(std::filesystem::path(tempPath.toStdU16String()),
                                std::filesystem::path(FullPath.toStdU16String()), error);
        if (error)
            throw EWriteError(QStringLiteral("Cannot replace file \"%1\": %2")
                                  .arg(FullPath, QString::fromStdString(error.message())));
    } catch (...) {
        QFile::remove(tempPath);
        throw;
    }
}

bool TRamLog::LoadFromFile(const QString& FullPath) {
    bool loaded = false;
    {
        const auto stream = TOvaloBuffStream2::CreateRead(FullPath);
        loaded = LoadFromStream(*stream);
    }
    if (loaded)
        NotifyLogObserver();
    return loaded;
}
