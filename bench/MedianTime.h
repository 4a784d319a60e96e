#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace nrv::bench
{
// The median time of `rounds` runs of `body`, in `Unit` (std::milli for milliseconds, std::micro
// for microseconds).
template <typename Unit, typename Body>
double MedianTime(int rounds, Body&& body)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(std::chrono::duration<double, Unit>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace nrv::bench
