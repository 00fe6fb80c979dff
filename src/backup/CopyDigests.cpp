/*
 * Hashes each copy by reading it back through a descriptor of its own on worker threads, a piece
 * of at most ReadBytes at a time, as the copier reports how far it has written. All shared state
 * is the FCopies queue, kept in begin order and guarded by FMutex. FChanged is signalled on every
 * change, and it wakes the workers as well as any copier blocked in begin, copiedUpTo or take.
 * Calls go begin, copiedUpTo, end, then take, or abandon instead of take.
 */
#include "CopyDigests.h"

#include "FileCopy.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Read in pieces that stay in the processor's cache while they are hashed.
constexpr qint64 ReadBytes = qint64(1) << 20;
// begin blocks while this many copies are neither done nor abandoned, which bounds the descriptors
// held open.
constexpr int MaxUnfinished = 16;

} // namespace

struct CopyDigests::State {
    Job job = 0;
    UniqueFd file;
    Sha256 hash;
    // Copied so far, and hashed so far.
    qint64 copied = 0;
    qint64 hashed = 0;
    // Known once the copy is complete.
    qint64 size = -1;
    // Set while a worker reads this copy with the lock released: no other worker picks it, and
    // abandon leaves erasing it to that worker.
    bool busy = false;
    bool abandoned = false;
    bool done = false;
    Result result;
};

CopyDigests::CopyDigests(int Threads, qint64 MaxBehind) : FMaxBehind(MaxBehind) {
    for (int i = 0; i < std::max(1, Threads); ++i)
        FThreads.emplace_back([this] { hashInTurn(); });
}

CopyDigests::~CopyDigests() {
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FStop = true;
    }
    FChanged.notify_all();
    for (std::thread& thread : FThreads)
        thread.join();
}

CopyDigests::Job CopyDigests::begin(int Copy) {
    auto state = std::make_shared<State>();
    // Duplicated so the caller may close its own descriptor; on failure the State is done at once,
    // so take returns without waiting and it never counts as unfinished.
    state->file = UniqueFd(fcntl(Copy, F_DUPFD_CLOEXEC, 0));
    if (!state->file.valid()) {
        state->result.failure =
            QStringLiteral("Cannot read the copy back: ") + SystemErrorText(errno);
        state->done = true;
    }
    std::unique_lock<std::mutex> lock(FMutex);
    // Each copy not yet hashed keeps a descriptor open.
    FChanged.wait(lock, [this] { return unfinished() < MaxUnfinished; });
    state->job = FNext++;
    FCopies.push_back(state);
    return state->job;
}

void CopyDigests::copiedUpTo(Job Copy, qint64 End) {
    std::unique_lock<std::mutex> lock(FMutex);
    const std::shared_ptr<State> state = find(Copy);
    if (!state || End <= state->copied)
        return;
    state->copied = End;
    FChanged.notify_all();
    // Back-pressure across all copies: with MaxBehind at 64 MiB and two copies 40 and 30 MiB ahead
    // of their hashing, the copier waits until the workers have caught up at least 6 MiB.
    FChanged.wait(lock, [this] { return behind() <= FMaxBehind; });
}

void CopyDigests::end(Job Copy, qint64 Size) {
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        const std::shared_ptr<State> state = find(Copy);
        if (!state)
            return;
        // Setting size lets pick take up a copy whose bytes are all hashed: an empty file ends at
        // Size 0 with hashed 0, is picked once, reads nothing and gets the digest of no data.
        state->copied = std::max(state->copied, Size);
        state->size = Size;
    }
    FChanged.notify_all();
}

void CopyDigests::abandon(Job Copy) {
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        const std::shared_ptr<State> state = find(Copy);
        if (!state)
            return;
        state->abandoned = true;
        // A thread hashing it drops it once its piece is read.
        if (!state->busy)
            FCopies.erase(std::find(FCopies.begin(), FCopies.end(), state));
    }
    FChanged.notify_all();
}

bool CopyDigests::ready(Job Copy) {
    const std::lock_guard<std::mutex> lock(FMutex);
    const std::shared_ptr<State> state = find(Copy);
    return !state || state->done;
}

CopyDigests::Result CopyDigests::take(Job Copy) {
    std::unique_lock<std::mutex> lock(FMutex);
    const std::shared_ptr<State> state = find(Copy);
    if (!state)
        return {{}, QStringLiteral("Cannot read the copy back: no such copy")};
    FChanged.wait(lock, [&state] { return state->done; });
    // Erased once taken, so a second take of the job finds nothing and gets the no-such-copy
    // failure.
    FCopies.erase(std::find(FCopies.begin(), FCopies.end(), state));
    return state->result;
}

std::shared_ptr<CopyDigests::State> CopyDigests::find(Job Copy) {
    const auto found = std::find_if(FCopies.begin(), FCopies.end(),
                                    [Copy](const auto& state) { return state->job == Copy; });
    return found == FCopies.end() ? nullptr : *found;
}

int CopyDigests::unfinished() const {
    return int(std::count_if(FCopies.begin(), FCopies.end(),
                             [](const auto& state) { return !state->done && !state->abandoned; }));
}

qint64 CopyDigests::behind() const {
    qint64 bytes = 0;
    for (const auto& state : FCopies)
        if (!state->done && !state->abandoned)
            bytes += state->copied - state->hashed;
    return bytes;
}

// The oldest copy with something to do that no other thread is hashing.
CopyDigests::State* CopyDigests::pick() {
    for (const auto& state : FCopies)
        if (!state->busy && !state->done && !state->abandoned &&
            (state->hashed < state->copied || state->hashed == state->size))
            return state.get();
    return nullptr;
}

void CopyDigests::hashInTurn() {
    const auto buffer = std::make_unique_for_overwrite<char[]>(ReadBytes);
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        State* copy = nullptr;
        FChanged.wait(lock, [this, &copy] { return FStop || (copy = pick()) != nullptr; });
        if (FStop)
            return;
        hashPiece(*copy, buffer.get(), lock);
        FChanged.notify_all();
    }
}

// Hashes the next piece of what Copy holds, unlocked meanwhile, and ends Copy when that was all
// of it.
void CopyDigests::hashPiece(State& Copy, char* Buffer, std::unique_lock<std::mutex>& Lock) {
    Copy.busy = true;
    const qint64 from = Copy.hashed;
    // At most ReadBytes past what is hashed: with hashed at 0 and copied at 3 MiB this piece reads
    // the first 1 MiB, and later picks read the rest.
    const qint64 to = std::min(Copy.copied, from + ReadBytes);
    Lock.unlock();
    qint64 reached = from;
    int error = 0;
    while (reached < to && error == 0) {
        const ssize_t got =
            pread(Copy.file.get(), Buffer + (reached - from), size_t(to - reached), reached);
        if (got > 0)
            reached += got;
        else if (got == 0)
            error = EIO; // shorter than it was copied
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0)
        Copy.hash.add(Buffer, reached - from);
    Lock.lock();
    Copy.busy = false;
    Copy.hashed = reached;
    if (Copy.abandoned) {
        FCopies.erase(std::find_if(FCopies.begin(), FCopies.end(),
                                   [&Copy](const auto& state) { return state.get() == &Copy; }));
        return;
    }
    if (error != 0)
        Copy.result.failure =
            QStringLiteral("Cannot read the copy back: ") + SystemErrorText(error);
    else if (Copy.hashed == Copy.size)
        Copy.result.digest = Copy.hash.result();
    else
        return;
    Copy.done = true;
    Copy.file = UniqueFd();
}
