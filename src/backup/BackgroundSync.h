#pragma once

#include "UniqueFd.h"

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Writes the file system a copy goes to out to its disk now and then while the copy goes on, in a
// thread of its own: the disk (and the cache of a disk that keeps one) always has work while
// there is data for it, the copy waits for the disk only when it runs well ahead of it, and the
// flush at the end of the copy finds little left to write. A flush here reports nothing: it goes
// through a descriptor of its own, so an error it meets is still reported to that last flush.
class BackgroundSync {
public:
    // Flushes the file system of the open folder given to it; 0 or an error number.
    using Flush = std::function<int(int Folder)>;

    static int SyncFileSystem(int Folder);

    // Flushes Folder's file system each time Every more bytes were written.
    BackgroundSync(int Folder, qint64 Every, Flush Flusher = SyncFileSystem);
    // Waits for a flush under way, which cannot be interrupted.
    ~BackgroundSync();
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    // Bytes more were written. Every bytes start a flush; when one is still under way by then,
    // this waits for it first, so that no more than about twice Every bytes wait for the disk.
    void written(qint64 Bytes);

private:
    void flushInTurn();

    const UniqueFd FFolder;
    const qint64 FEvery;
    const Flush FFlush;
    // Written since the last flush was asked for.
    qint64 FUnflushed = 0;
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FWanted = false;
    bool FFlushing = false;
    bool FStop = false;
    std::thread FWorker;
};
