#include "BackgroundSync.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

int BackgroundSync::SyncFileSystem(int Folder) {
    return syncfs(Folder) == 0 ? 0 : errno;
}

// The file system keeps one write error cursor per open file: a descriptor of its own (not a
// duplicate, which shares the open file) leaves the copy's own cursor where it was.
BackgroundSync::BackgroundSync(int Folder, qint64 Every, Flush Flusher)
    : FFolder(openat(Folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), FEvery(Every),
      FFlush(std::move(Flusher)), FWorker([this] { flushInTurn(); }) {}

BackgroundSync::~BackgroundSync() {
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FStop = true;
    }
    FChanged.notify_all();
    FWorker.join();
}

void BackgroundSync::written(qint64 Bytes) {
    FUnflushed += Bytes;
    if (FUnflushed < FEvery || !FFolder.valid())
        return;
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return !FWanted && !FFlushing; });
    FWanted = true;
    FUnflushed = 0;
    lock.unlock();
    FChanged.notify_all();
}

void BackgroundSync::flushInTurn() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        FChanged.wait(lock, [this] { return FStop || FWanted; });
        if (FStop)
            return;
        FWanted = false;
        FFlushing = true;
        lock.unlock();
        FFlush(FFolder.get());
        lock.lock();
        FFlushing = false;
        FChanged.notify_all();
    }
}
