#pragma once

#include <cstdlib>
#include <cstring>

namespace nrv::bench
{
// NRV_BENCH_QUICK=1 (set by the test run) asks for one short pass at a small size: it shows that the
// program still runs and prints its figures. A machine shared with other jobs says nothing about
// ratios, so the goals are not judged then; only what the benchmark checks of the work itself is.
inline bool QuickRun()
{
    static const bool quick = []
    {
        const char* value = std::getenv("NRV_BENCH_QUICK");
        return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    }();
    return quick;
}

// `full` in a measuring run, `quick` in a quick one.
inline int Scaled(int full, int quick = 1)
{
    return QuickRun() ? quick : full;
}

// A goal on measured times holds in a quick run whatever the figures.
inline bool GoalMet(bool met)
{
    return met || QuickRun();
}
} // namespace nrv::bench
