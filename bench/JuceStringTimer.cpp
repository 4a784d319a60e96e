// One side of juce_string_bench: times making juce::Strings from bytes with the juce_core this
// program is built with, either the installed one as it is or the build's patched copy (each String
// made well-formed UTF-8, cmake/juce-patches). Prints a line for each case: its name and the best
// time of its loop in microseconds.
//
// The texts are what the program makes Strings of: mixed text is mostly ASCII with an accented
// letter in about one word of ten (about one byte in 35 starts one), so the check meets both kinds
// of character; ASCII alone shows the check's cost where it is least.
#include "bench/QuickRun.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace
{
// Text of `size` bytes (give or take one), ending with a whole character.
std::string MakeText(std::size_t size, bool mixed)
{
    static const char* const kWords[] = {"Preset ", "bank ", "Caf\xC3\xA9 ", "filter ", "envelope ",
                                         "LFO ",    "cutoff ", "resonance ", "drive ", "Ma\xC3\xAEtre "};
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i)
        text += mixed ? kWords[(i * 7) % 10] : "Preset bank filter ";
    text.resize(size);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
        text.pop_back();
    return text;
}

volatile std::size_t gSink = 0;

// The best of a few rounds of `repeats` calls of `make`, in microseconds.
template <typename Make>
double BestTime(int repeats, Make&& make)
{
    double best = 1e300;
    for (int round = 0; round < nrv::bench::Scaled(5, 1); ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeats; ++i)
            gSink += make().isNotEmpty() ? 1u : 0u;
        best = std::min(best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}
} // namespace

int main()
{
    struct Size
    {
        const char* name;
        std::size_t bytes;
    };
    const Size sizes[] = {{"40 B", 40}, {"200 B", 200}, {"64 KB", 64 * 1024}, {"1.1 MB", 1100 * 1024}};
    for (const Size& size : sizes)
        for (const bool mixed : {false, true})
        {
            const std::string text = MakeText(size.bytes, mixed);
            // About 16 MB of text a round, so each loop is long enough to time.
            const int repeats = nrv::bench::Scaled(static_cast<int>(std::max<std::size_t>(16 * 1024 * 1024 / text.size(), 4)));
            const std::string kind = std::string(size.name) + (mixed ? " mixed" : " ASCII");

            // The work itself: the text comes back as it went in (String (const char*) of the
            // installed juce_core reads bytes as Latin-1, so it is held to that only for ASCII).
            const bool fromUtf8Holds = juce::String::fromUTF8(text.data(), static_cast<int>(text.size())).toStdString() == text;
            const bool fromCharsHolds = juce::String(text.c_str()).toStdString() == text;
            if (!fromUtf8Holds || (!fromCharsHolds && (!mixed || NRV_JUCE_PATCHED)))
            {
                std::printf("a String does not hold the %s text it was made from\n", kind.c_str());
                return 1;
            }

            std::printf("fromUTF8, %s\t%.3f\n", kind.c_str(),
                        BestTime(repeats, [&] { return juce::String::fromUTF8(text.data(), static_cast<int>(text.size())); }));
            std::printf("String (const char*), %s\t%.3f\n", kind.c_str(),
                        BestTime(repeats, [&] { return juce::String(text.c_str()); }));
        }
    return 0;
}
