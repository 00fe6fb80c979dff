#include "Sha256Pipeline.h"

namespace {

// Below this a block is hashed in the caller: a hand-over to the worker and back costs about as
// much as hashing some tens of kilobytes.
constexpr qint64 HandOverFrom = qint64(256) << 10;

} // namespace

Sha256Pipeline::Sha256Pipeline() : FWorker([this] { hashInTurn(); }) {}

Sha256Pipeline::~Sha256Pipeline() {
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FStop = true;
    }
    FChanged.notify_all();
    FWorker.join();
}

void Sha256Pipeline::add(const char* Data, qint64 Bytes) {
    std::unique_lock<std::mutex> lock(FMutex);
    // With nothing queued the worker is idle, and blocks stay in order.
    if (FQueue.empty() && Bytes < HandOverFrom) {
        lock.unlock();
        FHash.add(Data, Bytes);
        return;
    }
    FChanged.wait(lock, [this] { return FQueue.size() < size_t(MaxPending); });
    FQueue.emplace_back(Data, Bytes);
    lock.unlock();
    FChanged.notify_all();
}

QByteArray Sha256Pipeline::result() {
    std::unique_lock<std::mutex> lock(FMutex);
    waitUntilIdle(lock);
    return FHash.result();
}

QByteArray Sha256Pipeline::resultSoFar() {
    std::unique_lock<std::mutex> lock(FMutex);
    waitUntilIdle(lock);
    return FHash.resultSoFar();
}

void Sha256Pipeline::reset() {
    std::unique_lock<std::mutex> lock(FMutex);
    waitUntilIdle(lock);
    FHash.reset();
}

void Sha256Pipeline::waitUntilIdle(std::unique_lock<std::mutex>& Lock) {
    FChanged.wait(Lock, [this] { return FQueue.empty(); });
}

void Sha256Pipeline::hashInTurn() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        FChanged.wait(lock, [this] { return FStop || !FQueue.empty(); });
        if (FQueue.empty())
            return;
        const auto [data, bytes] = FQueue.front();
        lock.unlock();
        FHash.add(data, bytes);
        lock.lock();
        FQueue.pop_front();
        FChanged.notify_all();
    }
}
