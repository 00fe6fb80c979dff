#pragma once

#include "Sha256.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

// A SHA-256 computed in a thread of its own, so that hashing a file's data goes on while the
// next block of it is read and written. Blocks are taken by address, not copied: a block handed
// to add() must stay unchanged until MaxPending more blocks have been added, or result() or
// reset() has returned. Small blocks, the whole of most files, are hashed at once in the calling
// thread when nothing waits: handing them over would cost more than hashing them.
class Sha256Pipeline {
public:
    Sha256Pipeline();
    ~Sha256Pipeline();
    Sha256Pipeline(const Sha256Pipeline&) = delete;
    Sha256Pipeline& operator=(const Sha256Pipeline&) = delete;

    static constexpr int MaxPending = 2;

    void add(const char* Data, qint64 Bytes);
    // The digest of everything added since the last result() or reset(); starts anew.
    QByteArray result();
    // The digest of everything added so far, without starting anew.
    QByteArray resultSoFar();
    void reset();

private:
    void hashInTurn();
    void waitUntilIdle(std::unique_lock<std::mutex>& Lock);

    Sha256 FHash;
    std::mutex FMutex;
    std::condition_variable FChanged;
    // Blocks not yet hashed; the front one is being hashed while it is there.
    std::deque<std::pair<const char*, qint64>> FQueue;
    bool FStop = false;
    std::thread FWorker;
};
