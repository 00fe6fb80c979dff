#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

// The benchmarks' shared clock and summary.
using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point Start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

inline double Seconds(Clock::duration Elapsed) {
    return std::chrono::duration<double>(Elapsed).count();
}

// The middle value (the upper one of an even count).
inline double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

// CPU time of this thread: the machine may be busy with other work, which wall time would count.
inline double ThreadNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

inline double ThreadMsSince(double StartNs) {
    return (ThreadNs() - StartNs) / 1e6;
}

// Bytes handed out by the allocator, chunk headers and mapped blocks included; 0 where glibc's
// counters are missing.
inline std::size_t HeapInUse() {
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}
