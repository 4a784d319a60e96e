// One side of juce_string_bench: times making juce::Strings from bytes with the juce_core this
// program is built with, either the installed one as it is or the build's patched copy (each String
// made well-formed UTF-8, cmake/juce-patches). Prints a line for each case: its name and the best
// time of its loop in microseconds.
//
// The texts are what the program makes Strings of, at each size: ASCII alone, where the check costs
// least; accented Latin (mostly ASCII, a two-byte letter in about one word of ten) and Greek (two-byte
// letters); Chinese (three-byte letters) and emoji among words (four-byte letters); all of these
// mixed; and that mixed text with one byte in a hundred ill-formed, as a file in another encoding or
// a damaged one brings.
#include "bench/QuickRun.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct Kind
{
    const char* name;
    std::vector<const char*> words;
    bool damaged = false;
};

// Text of `size` bytes (give or take three) of `kind`'s words, ending with a whole character.
std::string MakeText(std::size_t size, const Kind& kind)
{
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i)
        text += kind.words[(i * 7) % kind.words.size()];
    text.resize(size);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
        text.pop_back();
    if (kind.damaged)
    {
        // One byte in a hundred, at places a fixed sequence picks, becomes one that is no part of
        // well-formed UTF-8 there: a Latin-1 letter, a stray continuation, C0, FF.
        static const unsigned char kBad[] = {0xE9, 0xFC, 0x80, 0xBF, 0xC0, 0xFF, 0xF5};
        std::uint32_t state = 12345;
        for (std::size_t at = 0; at < text.size(); at += 100)
        {
            state = state * 1664525u + 1013904223u;
            text[at + (state >> 8) % std::min<std::size_t>(100, text.size() - at)] =
                static_cast<char>(kBad[(state >> 24) % sizeof kBad]);
        }
    }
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
    const Size sizes[] = {{"40 B", 40}, {"200 B", 200}, {"4 KB", 4096}, {"64 KB", 64 * 1024}, {"1.1 MB", 1100 * 1024}};
    const std::vector<const char*> mixed = {"Preset ",       "Caf\xC3\xA9 ",          "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1 ",
                                            "filter ",       "\xE9\x9F\xB3\xE8\x89\xB2 ", "\xF0\x9F\x8E\xB9 ",
                                            "Ma\xC3\xAEtre ", "\xE5\x90\x88\xE6\x88\x90\xE5\x99\xA8 ", "LFO ",
                                            "\xF0\x9F\x8E\xB8\xF0\x9F\x94\x8A "};
    const Kind kinds[] = {
        {"ASCII", {"Preset bank filter "}},
        {"accented", {"Preset ", "bank ", "Caf\xC3\xA9 ", "filter ", "envelope ", "LFO ", "cutoff ", "resonance ", "drive ",
                      "Ma\xC3\xAEtre "}},
        {"Greek", {"\xCE\xA6\xCE\xAF\xCE\xBB\xCF\x84\xCF\x81\xCE\xBF ", "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1 ",
                   "\xCF\x89\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 ", "LFO "}},
        {"Chinese", {"\xE9\x9F\xB3\xE8\x89\xB2", "\xE5\x90\x88\xE6\x88\x90\xE5\x99\xA8", "\xE6\xBB\xA4\xE6\xB3\xA2 ",
                     "\xE9\xA2\x84\xE7\xBD\xAE"}},
        {"emoji", {"\xF0\x9F\x8E\xB9 ", "Pad ", "\xF0\x9F\x8E\xB8\xF0\x9F\x94\x8A ", "\xF0\x9F\xA5\x81 "}},
        {"mixed", mixed},
        {"mixed, 1 % ill-formed", mixed, true},
    };
    const juce::String prefix("Name: ");
    for (const Size& size : sizes)
        for (const Kind& kind : kinds)
        {
            const std::string text = MakeText(size.bytes, kind);
            // About 8 MB of text a round, so each loop is long enough to time.
            const int repeats = nrv::bench::Scaled(static_cast<int>(std::max<std::size_t>(8 * 1024 * 1024 / text.size(), 4)));
            const std::string name = std::string(size.name) + " " + kind.name;
            const char* bytes = text.c_str();

            // The work itself: well-formed text comes back as it went in (String (const char*) of
            // the installed juce_core reads bytes as Latin-1, so it is held to that only for ASCII).
            const bool wellFormed = !kind.damaged;
            const bool ascii = std::string(kind.name) == "ASCII";
            const auto holds = [&](const juce::String& made) { return made.toStdString() == text; };
            if (wellFormed
                && (!holds(juce::String::fromUTF8(bytes, static_cast<int>(text.size())))
                    || ((ascii || NRV_JUCE_PATCHED) && !holds(juce::String(bytes)))))
            {
                std::printf("a String does not hold the %s text it was made from\n", name.c_str());
                return 1;
            }

            std::printf("fromUTF8, %s\t%.3f\n", name.c_str(),
                        BestTime(repeats, [&] { return juce::String::fromUTF8(bytes, static_cast<int>(text.size())); }));
            std::printf("String (const char*), %s\t%.3f\n", name.c_str(), BestTime(repeats, [&] { return juce::String(bytes); }));
            std::printf("+= char pointer, %s\t%.3f\n", name.c_str(), BestTime(repeats, [&] {
                            juce::String made;
                            made += bytes;
                            return made;
                        }));
            std::printf("operator+ char pointer, %s\t%.3f\n", name.c_str(), BestTime(repeats, [&] { return prefix + bytes; }));
        }
    return 0;
}
