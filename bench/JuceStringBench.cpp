// Making juce::Strings from UTF-8 bytes and appending them, as the build's JUCE does it (each String
// checked to be well-formed UTF-8, cmake/juce-patches), beside the same operations as the installed
// JUCE does them. Prints each ratio; the goal is at most 1.2 for each.
//
// The baseline: the installed juce_String.cpp cannot be linked beside the patched one (the same
// symbols), so each operation is written here as that file carries it out, with JUCE's own
// header-only pieces and the same allocations: a String's block is a 16-byte header and the text
// rounded up to 4 bytes.
//   String (std::string)      one block, then CharPointer_UTF8::writeWithCharLimit copies the
//                             text character by character;
//   String::fromUTF8 (p, n)   one block and a memcpy of the n bytes, no check (its jassert is
//                             gone in a release build);
//   a += b (two Strings)      the end of b found with findTerminatingNull, a new block for both
//                             and a memcpy of each.
// Each ends as a String does: its count of owners taken down and its block freed. The texts are
// what the program makes Strings of: mostly ASCII with a few accented letters (about one byte in 35
// starts one), so the check meets both kinds of character; a large text of ASCII alone shows the
// check's cost where it is least.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <cstring>
#include <string>

namespace
{
constexpr std::size_t kHeader = 16;

// A String's block: its count of owners, its size and its text.
char* NewBlock(std::size_t textBytes)
{
    char* block = new char[kHeader + ((textBytes + 1 + 3) & ~static_cast<std::size_t>(3))];
    new (block) std::atomic<int>(0);
    return block;
}

// A String's end: its count of owners taken down, then its block freed.
void ReleaseBlock(char* block)
{
    if (--*reinterpret_cast<std::atomic<int>*>(block) == -1)
        delete[] block;
}

// Text of `size` bytes (give or take one): words, and an accented letter in about one word of ten.
std::string MakeText(std::size_t size, bool accented = true)
{
    static const char* const kWords[] = {"Preset ", "bank ", "Caf\xC3\xA9 ", "filter ", "envelope ",
                                         "LFO ",    "cutoff ", "resonance ", "drive ", "Ma\xC3\xAEtre "};
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i)
        text += accented ? kWords[(i * 7) % 10] : "Preset bank filter ";
    text.resize(size);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
        text.pop_back();
    return text;
}

volatile std::size_t gSink = 0;

void FromUtf8(const std::string& text)
{
    gSink += juce::String::fromUTF8(text.data(), static_cast<int>(text.size())).isNotEmpty();
}

// The installed JUCE's String::fromUTF8 (p, n).
void InstalledFromUtf8(const std::string& text)
{
    char* block = NewBlock(text.size());
    std::memcpy(block + kHeader, text.data(), text.size());
    block[kHeader + text.size()] = 0;
    gSink += block[kHeader] != 0;
    ReleaseBlock(block);
}

struct Result
{
    const char* name;
    double measured;
    double baseline;
};

template <typename Measured, typename Baseline>
Result Compare(const char* name, int repeats, Measured measured, Baseline baseline)
{
    const auto times = nrv::bench::BestOfAlternating<std::milli>(
        7, [] {},
        [&]
        {
            for (int i = 0; i < repeats; ++i)
                measured();
        },
        [&]
        {
            for (int i = 0; i < repeats; ++i)
                baseline();
        });
    return {name, times.first, times.second};
}
} // namespace

int main()
{
    const std::string small = MakeText(200);
    const std::string tiny = MakeText(40);
    const std::string large = MakeText(nrv::bench::QuickRun() ? 4096 : 1100 * 1024);
    const std::string largeAscii = MakeText(large.size(), false);
    const juce::String largeString(large);
    const int manySmall = nrv::bench::Scaled(200000, 100);
    const int fewLarge = nrv::bench::Scaled(20, 1);

    // The work itself: every text comes back as it went in.
    const juce::String head("head ");
    if (juce::String(small).toStdString() != small || juce::String::fromUTF8(tiny.data(), (int)tiny.size()).toStdString() != tiny
        || largeString.toStdString() != large || (head + largeString).toStdString() != "head " + large)
    {
        std::printf("juce_string_bench: a String does not hold the text it was made from\n");
        return 1;
    }

    const Result results[] = {
        Compare(
            "String (std::string), 200 bytes", manySmall, [&] { gSink += juce::String(small).length() > 0; },
            [&]
            {
                char* block = NewBlock(small.size());
                juce::CharPointer_UTF8(block + kHeader)
                    .writeWithCharLimit(juce::CharPointer_UTF8(small.data()), (int)small.size() + 1);
                gSink += block[kHeader] != 0;
                ReleaseBlock(block);
            }),
        Compare("fromUTF8, 40 bytes", manySmall, [&] { FromUtf8(tiny); }, [&] { InstalledFromUtf8(tiny); }),
        Compare("fromUTF8, 1.1 MB", fewLarge, [&] { FromUtf8(large); }, [&] { InstalledFromUtf8(large); }),
        Compare("fromUTF8, 1.1 MB of ASCII", fewLarge, [&] { FromUtf8(largeAscii); }, [&] { InstalledFromUtf8(largeAscii); }),
        Compare(
            "+= of a 1.1 MB String", fewLarge,
            [&]
            {
                juce::String joined(head);
                joined += largeString;
                gSink += joined.isNotEmpty();
            },
            [&]
            {
                const char* appended = largeString.toRawUTF8();
                const auto appendedBytes = static_cast<std::size_t>(
                    juce::CharPointer_UTF8(appended).findTerminatingNull().getAddress() - appended);
                const auto headBytes = static_cast<std::size_t>(head.getNumBytesAsUTF8());
                char* block = NewBlock(headBytes + appendedBytes);
                std::memcpy(block + kHeader, head.toRawUTF8(), headBytes);
                std::memcpy(block + kHeader + headBytes, appended, appendedBytes);
                block[kHeader + headBytes + appendedBytes] = 0;
                gSink += block[kHeader] != 0;
                ReleaseBlock(block);
            }),
    };

    bool met = true;
    for (const Result& r : results)
    {
        const double ratio = r.measured / r.baseline;
        std::printf("juce_string_bench: %-32s %9.3f ms, installed JUCE %9.3f ms, ratio %.2f [<= 1.2]\n", r.name,
                    r.measured, r.baseline, ratio);
        met = met && ratio <= 1.2;
    }
    return nrv::bench::GoalMet(met) ? 0 : 1;
}
