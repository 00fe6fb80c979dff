#include "IniFileCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <optional>

namespace {

// A rewrite in place that keeps the size goes unseen while it falls into the same tick of the
// file system's clock as the version read. Within this long of the read (FAT's 2 s, far above
// a kernel tick), the bytes are compared once more before the parse is used again.
constexpr qint64 ClockTick = 2'000'000'000;

// The program keeps two settings files; a few more cover tools and tests that use many.
constexpr qsizetype KeptFiles = 8;

struct Entry {
    FileStamp Stamp;
    std::shared_ptr<const IniDocument> Document;
    bool Recent = false; // the stamp alone does not prove the bytes unchanged
    quint64 LastUse = 0;
};

struct Cache {
    QMutex Mutex;
    QHash<QString, Entry> Entries;
    quint64 Uses = 0;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

const std::shared_ptr<const IniDocument>& EmptyDocument() {
    static const auto empty = std::make_shared<const IniDocument>();
    return empty;
}

bool IsRecent(const FileStamp& Stamp, qint64 ReadAt) {
    return Stamp.ModifiedAt() >= ReadAt - ClockTick;
}

void Store(const QString& Key, Entry Fresh) {
    Cache& cache = TheCache();
    const QMutexLocker lock(&cache.Mutex);
    Fresh.LastUse = ++cache.Uses;
    cache.Entries.insert(Key, std::move(Fresh));
    if (cache.Entries.size() <= KeptFiles)
        return;
    const auto oldest =
        std::min_element(cache.Entries.cbegin(), cache.Entries.cend(),
                         [](const Entry& a, const Entry& b) { return a.LastUse < b.LastUse; });
    cache.Entries.erase(oldest);
}

// The kept parse when it may be used without reading the file; with Bytes, when the file read
// holds exactly the bytes parsed.
std::shared_ptr<const IniDocument> Kept(const QString& Key, const FileStamp& Stamp,
                                        const QByteArray* Bytes) {
    Cache& cache = TheCache();
    const QMutexLocker lock(&cache.Mutex);
    const auto found = cache.Entries.find(Key);
    if (found == cache.Entries.end() || found->Stamp != Stamp)
        return nullptr;
    if (Bytes ? !found->Document->ParsedFrom(*Bytes) : found->Recent)
        return nullptr;
    found->LastUse = ++cache.Uses;
    return found->Document;
}

IniFileCache::Snapshot Load(const QString& Key, const QString& Path) {
    const qint64 readAt = FileStamp::RealTimeNow();
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {EmptyDocument(), file.exists()};
    const std::optional<FileStamp> before = FileStamp::OfFile(file.handle());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {EmptyDocument(), true};
    const std::optional<FileStamp> after = FileStamp::OfFile(file.handle());
    std::shared_ptr<const IniDocument> document;
    if (before)
        document = Kept(Key, *before, &bytes);
    if (!document)
        document = std::make_shared<const IniDocument>(bytes);
    // A file that changed while it was read is parsed again next time.
    if (before && after && *before == *after)
        Store(Key, {*before, document, IsRecent(*before, readAt)});
    return {document, false};
}

} // namespace

IniFileCache::Snapshot IniFileCache::Read(const QString& Key, const QString& Path) {
    const std::optional<FileStamp> stamp = FileStamp::OfPath(Path);
    if (!stamp)
        return {EmptyDocument(), false};
    if (std::shared_ptr<const IniDocument> kept = Kept(Key, *stamp, nullptr))
        return {std::move(kept), false};
    return Load(Key, Path);
}

void IniFileCache::Remember(const QString& Key, const FileStamp& Stamp,
                            std::shared_ptr<const IniDocument> Document) {
    Store(Key, {Stamp, std::move(Document), IsRecent(Stamp, FileStamp::RealTimeNow())});
}

QString IniFileCache::KeyOf(const QString& FileName) {
    const QFileInfo info(FileName);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (!folder.isEmpty())
        return folder + u'/' + info.fileName();
    return QDir::cleanPath(info.absoluteFilePath());
}
