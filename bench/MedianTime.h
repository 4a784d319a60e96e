#pragma once

#include "bench/QuickRun.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace nrv::bench
{
// The median time of `rounds` runs of `body`, in `Unit` (std::milli for milliseconds, std::micro
// for microseconds). A quick run times one round: its figures are not judged.
template <typename Unit, typename Body>
double MedianTime(int rounds, Body&& body)
{
    if (QuickRun())
        rounds = 1;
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

// Alternating rounds of `measured` and `baseline`, each after its own untimed `prepare`; the best
// round of each side, in `Unit`. A quick run times one round of each.
template <typename Unit, typename Prepare, typename Measured, typename Baseline>
std::pair<double, double> BestOfAlternating(int rounds, Prepare&& prepare, Measured&& measured, Baseline&& baseline)
{
    if (QuickRun())
        rounds = 1;
    const auto time = [](auto& body)
    {
        const auto start = std::chrono::steady_clock::now();
        body();
        return std::chrono::duration<double, Unit>(std::chrono::steady_clock::now() - start).count();
    };
    double best = 1e300;
    double bestBaseline = 1e300;
    for (int round = 0; round < rounds; ++round)
    {
        prepare();
        best = std::min(best, time(measured));
        prepare();
        bestBaseline = std::min(bestBaseline, time(baseline));
    }
    return {best, bestBaseline};
}
} // namespace nrv::bench
