#pragma once

#include "Sha256.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The SHA-256 digests of copies being made, each read back from its copy by threads of their own
// while the copy grows and after it is complete: the copying goes on with the next file meanwhile,
// and the copies of several files are hashed at once, one thread each. What is read is still in
// memory, since the copy just wrote it; copying waits while more than a set number of bytes wait
// to be read, so that they never have to come back from the disk.
class CopyDigests {
public:
    using Job = quint64;

    struct Result {
        // The 32-byte digest, or empty with the reason in failure.
        QByteArray digest;
        QString failure;
    };

    // Threads: how many copies are hashed at once. MaxBehind: how many bytes copied may wait to be
    // hashed, all copies together.
    CopyDigests(int Threads, qint64 MaxBehind);
    // Stops at once; digests not taken are lost.
    ~CopyDigests();
    CopyDigests(const CopyDigests&) = delete;
    CopyDigests& operator=(const CopyDigests&) = delete;

    // A new copy, open as Copy (not taken over: the digests keep a descriptor of their own).
    Job begin(int Copy);
    // The copy now holds its data from the start up to End. Waits while too much waits to be
    // hashed.
    void copiedUpTo(Job Copy, qint64 End);
    // The copy is complete at Size bytes.
    void end(Job Copy, qint64 Size);
    // The copy's digest is no longer wanted (it was thrown away).
    void abandon(Job Copy);
    // Whether the digest of the ended Copy is ready to be taken.
    bool ready(Job Copy);
    // The digest of the ended Copy, once it is ready; a copy's digest is taken once.
    Result take(Job Copy);

private:
    struct State;

    void hashInTurn();
    State* pick();
    void hashPiece(State& Copy, char* Buffer, std::unique_lock<std::mutex>& Lock);
    int unfinished() const;
    std::shared_ptr<State> find(Job Copy);
    qint64 behind() const;

    const qint64 FMaxBehind;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::shared_ptr<State>> FCopies;
    Job FNext = 1;
    bool FStop = false;
    std::vector<std::thread> FThreads;
};
