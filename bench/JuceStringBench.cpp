// Making juce::Strings from UTF-8 bytes, as the build's JUCE does it (each String checked to be
// well-formed UTF-8, cmake/juce-patches), beside JUCE's own unpatched code: two programs built
// from the same JUCE sources, one with the patches and one without (JuceStringTimer.cpp), each
// timing its own loops. They run by turns, and each case keeps its best time of each. Prints each
// ratio against its goal: 1.2 for ASCII and two-byte letters, 2 for text with letters of three and
// four bytes, 3 for text with ill-formed bytes (unpatched JUCE copies every text as it is, by
// glibc's memcpy). fromUTF8 of ASCII at 64 KB is held to that memcpy, which copies a text of that
// size (past the first-level cache, within the second) by `rep movsb`: on an AMD EPYC of the Zen 5
// family a plain copy through AVX-512 registers, with no check at all, takes some 1.3 times as
// long, so that row stays above its goal there.
#include "bench/QuickRun.h"

#include <cstdio>
#include <map>
#include <string>

namespace
{
// Each case's time in microseconds as `program` printed it; empty when it failed.
std::map<std::string, double> Run(const char* program)
{
    std::map<std::string, double> times;
    FILE* output = popen((std::string("'") + program + "'").c_str(), "r");
    if (output == nullptr)
        return times;
    char line[512];
    while (std::fgets(line, sizeof line, output) != nullptr)
    {
        const std::string text(line);
        const auto tab = text.find('\t');
        if (tab == std::string::npos)
        {
            std::printf("juce_string_bench: %s: %s", program, line);
            continue;
        }
        times[text.substr(0, tab)] = std::stod(text.substr(tab + 1));
    }
    if (pclose(output) != 0)
    {
        std::printf("juce_string_bench: %s failed\n", program);
        times.clear();
    }
    return times;
}
} // namespace

int main()
{
    std::map<std::string, double> patched;
    std::map<std::string, double> installed;
    // Seven turns each: on a machine busy with other work, three left the short texts' best times
    // to chance (a ratio of 0.8 in one run, 1.7 in the next).
    for (int round = 0; round < nrv::bench::Scaled(7); ++round)
    {
        for (auto* side : {&patched, &installed})
        {
            const auto times = Run(side == &patched ? NRV_PATCHED_TIMER : NRV_INSTALLED_TIMER);
            if (times.empty())
                return 1;
            for (const auto& [name, time] : times)
            {
                const auto known = side->find(name);
                if (known == side->end())
                    side->emplace(name, time);
                else if (time < known->second)
                    known->second = time;
            }
        }
    }

    bool met = true;
    for (const auto& [name, time] : patched)
    {
        const auto baseline = installed.find(name);
        if (baseline == installed.end())
        {
            std::printf("juce_string_bench: %s was not timed without the patches\n", name.c_str());
            return 1;
        }
        const double ratio = time / baseline->second;
        const double goal = name.find("ill-formed") != std::string::npos ? 3.0
                            : name.find("ASCII") != std::string::npos || name.find("accented") != std::string::npos
                                    || name.find("Greek") != std::string::npos
                                ? 1.2
                                : 2.0;
        std::printf("juce_string_bench: %-50s %10.1f us, unpatched JUCE %10.1f us, ratio %.2f [<= %.1f]%s\n", name.c_str(),
                    time, baseline->second, ratio, goal, ratio <= goal ? "" : " MISSED");
        met = met && ratio <= goal;
    }
    return nrv::bench::GoalMet(met) ? 0 : 1;
}
