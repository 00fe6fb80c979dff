#pragma once

#include <algorithm>
#include <thread>

// How many threads work that spreads over processors (hashing copies, counting a tree) is given:
// one per processor, at most 4, beyond which the disk rather than the processors sets the pace.
inline int WorkerThreads() {
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}
