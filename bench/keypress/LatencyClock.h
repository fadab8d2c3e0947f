// The clock and the small statistics every key-press measurement shares.
#pragma once

#include <chrono>
#include <vector>

using Clock = std::chrono::steady_clock;

inline double microsecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::micro>(to - from).count();
}

// The value at fraction `p` (0.5: median) of the sorted values; 0 when empty.
// Reorders the values.
double percentile(std::vector<double>& values, double p);
