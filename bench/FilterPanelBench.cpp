// The librarian's filter panel searching 100 projects (25,600 records) for a three-letter text:
// the search, the result entries, their sort and the list's update, beside a plain loop applying
// the same match to a std::vector of the same records and sorting the names it found with
// std::sort. Best of alternating rounds, in microseconds, with the ratio (needs a display).
#include "bench/QuickRun.h"

#include "app/librarian/FilterPanel.h"
#include "app/librarian/IPresetTree.h"
#include "tests/app/librarian/MemoryPresetTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

using Velmora::TorvikRodaru::FilterPanel;
using Velmora::TorvikRodaru::IPresetTree;
using Velmora::TorvikRodaru::Preset;

namespace
{
using Clock = std::chrono::steady_clock;
const int kRounds = nrv::bench::Scaled(15);
constexpr int kProjects = 100;

using BenchTree = nrv::test::MemoryPresetTree;

// Runs `body` once and gives the elapsed time in microseconds. The steady clock is not moved by
// changes to the system time.
template <typename Body> double Time(Body&& body)
{
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Builds a record from `i` alone, so the data is the same in every run. Steps of 7 visit all eight
// first words in eight records, and the second word changes every eight, so 64 records hold 15
// with "Pad": 8 as the first word, 8 as the second, less 1 counted twice. Over 25,600 records that
// is 6,000 hits. Record 8 is "Warm Pad 296".
Preset Record(int i)
{
    static const char* const kWords[] = {"Warm", "Pad", "Bright", "Bass", "Soft", "Lead", "Dark", "Keys"};
    Preset preset;
    preset.name = std::string(kWords[(i * 7) % 8]) + " " + kWords[(i / 8) % 8] + " " + std::to_string(i * 37 % 1000);
    preset.type = i % 12;
    // The product wraps as unsigned arithmetic, and the mask keeps as many bits as the bitset
    // holds.
    preset.characteristics = std::bitset<18>(static_cast<unsigned long>(i * 2654435761u) & 0x3FFFF);
    return preset;
}

struct Found
{
    int index;
    std::string name;
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchTree tree;
    std::vector<Preset> records;
    for (int project = 0; project < kProjects; ++project)
    {
        tree.Projects().emplace_back();
        for (int bank = 0; bank < 16; ++bank)
            for (int slot = 0; slot < 16; ++slot)
            {
                // The count so far is the record's index: project * 256 + bank * 16 + slot.
                const Preset preset = Record(static_cast<int>(records.size()));
                tree.Projects().back().banks[bank].presets[slot] = preset;
                records.push_back(preset);
            }
    }
    // In capitals while the names hold "Pad", so there are hits only if the match ignores case.
    const std::string text = "PAD";

    FilterPanel panel("Filters", &tree);
    panel.setBounds(0, 0, 800, 400);
    panel.GetSearchBar().setText(text, false);

    std::size_t plainFound = 0;
    std::string plainFirst;
    const auto filter = [&] { panel.RunFilter(); };
    const auto plain = [&]
    {
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        std::vector<Found> hits;
        hits.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
        {
            const Preset& preset = records[i];
            // The text is already in lower case here, so only the name's letter is folded.
            if (std::search(preset.name.begin(), preset.name.end(), lower.begin(), lower.end(),
                            [](char a, char b)
                            { return std::tolower(static_cast<unsigned char>(a)) == b; }) == preset.name.end())
                continue;
            hits.push_back({static_cast<int>(i), preset.name});
        }
        // Names repeat after 8,000 records and std::sort leaves the order of equal ones open. The
        // check below compares just the first name, which is the same either way.
        std::sort(hits.begin(), hits.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
        plainFound = hits.size();
        plainFirst = hits.empty() ? std::string() : hits.front().name;
    };
    double best = 1e300;
    double bestPlain = 1e300;
    for (int round = 0; round < kRounds; ++round)
    {
        best = std::min(best, Time(filter));
        bestPlain = std::min(bestPlain, Time(plain));
    }

    const auto& entries = panel.GetResultList().GetList().GetEntries();
    // The size tests come first: once they hold, the entries are not empty and front() may be
    // called.
    const bool ok = entries.size() == plainFound && plainFound > 0 && entries.front().name == plainFirst;
    const double ratio = best / bestPlain;
    std::cout << "filter_panel_bench RunFilter over " << records.size() << " records (" << plainFound << " found) "
              << best << " us, plain loop and sort " << bestPlain << " us, ratio " << ratio << " (goal <= 2)"
              << (ok ? "" : " FAILED") << "\n";
    // A wrong result fails the run whatever GoalMet makes of the ratio.
    return ok && nrv::bench::GoalMet(ratio <= 2.0) ? 0 : 1;
}
