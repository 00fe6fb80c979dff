#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

// The benchmarks' shared clock and summary.
using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point Start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

// The middle value (the upper one of an even count).
inline double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}
