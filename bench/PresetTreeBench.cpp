// Searching 40 projects (10,240 records) for a three-letter text and two characteristics, beside a
// plain loop making the same three tests over a std::vector of the same records; and loading one
// project of 256 preset and 256 sequence files, beside a plain walk of the same folders reading
// each preset.
#include "bench/QuickRun.h"

#include "app/librarian/IPresetTree.h"
#include "tests/app/librarian/MemoryPresetTree.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>
#include <vector>

using Velmora::TorvikRodaru::IPresetTree;
using Velmora::TorvikRodaru::Preset;
namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;
const int kRounds = nrv::bench::Scaled(15);
constexpr int kProjects = 40;
volatile std::size_t gSink = 0;

// A tree whose records come from their files, as the computer tree's do.
class BenchTree : public nrv::test::MemoryPresetTree
{
public:
    // The indices are used unchecked, so they must name a slot that exists. The record supplies
    // the path and also receives what is read, so its path must be set beforehand. A failed read
    // is passed on as false.
    bool RefreshPreset(int project, int bank, int slot) override
    {
        Preset& preset = Projects()[static_cast<std::size_t>(project)]
                             .banks[static_cast<std::size_t>(bank)]
                             .presets[static_cast<std::size_t>(slot)];
        return ReadPreset(preset.path, preset);
    }

    using IPresetTree::AddProject;
    using IPresetTree::LoadProject;
};

template <typename Body> double Time(Body&& body)
{
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Alternating rounds, so both bodies see the same load on the machine; each keeps its best round.
template <typename Measured, typename Baseline>
std::pair<double, double> BestOfAlternating(Measured&& measured, Baseline&& baseline)
{
    // A start value beyond any real time, so the first round replaces it.
    double best = 1e300;
    double bestBaseline = 1e300;
    for (int round = 0; round < kRounds; ++round)
    {
        best = std::min(best, Time(measured));
        bestBaseline = std::min(bestBaseline, Time(baseline));
    }
    return {best, bestBaseline};
}

// Depends on the number alone, so equal numbers give equal records. The first word changes with
// each record and the second after each eight: record 10 is "Bright Pad 10" with type 10. The
// types run from 0 to 11, and the characteristics are the low 18 bits of a wrapping product.
Preset Record(int i)
{
    static const char* const kWords[] = {"Warm", "Pad", "Bright", "Bass", "Soft", "Lead", "Dark", "Keys"};
    Preset preset;
    preset.name = std::string(kWords[i % 8]) + " " + kWords[(i / 8) % 8] + " " + std::to_string(i);
    preset.type = i % 12;
    preset.characteristics = std::bitset<18>(static_cast<unsigned long>(i * 2654435761u) & 0x3FFFF);
    return preset;
}
} // namespace

int main()
{
    BenchTree tree;
    std::vector<Preset> records;
    for (int project = 0; project < kProjects; ++project)
    {
        tree.AddProject("/bench/Project" + std::to_string(project));
        for (int bank = 0; bank < 16; ++bank)
            for (int slot = 0; slot < 16; ++slot)
            {
                // The running size numbers the records through all projects, 256 to a project.
                // Tree and vector get the same record, so both searches have the same hits to
                // find.
                const Preset preset = Record(static_cast<int>(records.size()));
                tree.Projects().back().banks[bank].presets[slot] = preset;
                records.push_back(preset);
            }
    }
    std::bitset<18> characteristics;
    // Both bits are demanded together; a record with only one of them does not match.
    characteristics.set(2).set(6);
    // Upper case on purpose of the test: the names contain "Pad", so there are hits only if case
    // is ignored.
    const std::string text = "PAD";

    std::size_t found = 0;
    std::size_t plainFound = 0;
    const auto search = [&] { found = tree.Search({}, characteristics, text).size(); };
    const auto plain = [&]
    {
        std::string lower = text;
        // The text is lowered once, and the comparison below lowers only the letter from the name.
        // The cast to unsigned char is needed because std::tolower is undefined for other negative
        // values than EOF.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        std::vector<std::size_t> hits;
        hits.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
        {
            const Preset& preset = records[i];
            // Lets each record through, since Record makes types 0 to 11. It is there so that the
            // loop does all three tests.
            if (!(preset.type >= 0 && preset.type < 12))
                continue;
            // Masking keeps just the demanded bits. With bits 2 and 6 demanded, which is 0x44, a
            // record having bit 2 alone leaves 0x04 and is passed over.
            if ((preset.characteristics & characteristics) != characteristics)
                continue;
            // std::search returns the end of the name when the text does not occur in it.
            if (std::search(preset.name.begin(), preset.name.end(), lower.begin(), lower.end(),
                            [](char a, char b)
                            { return std::tolower(static_cast<unsigned char>(a)) == b; }) == preset.name.end())
                continue;
            // The hits are collected and not merely counted, as the tree's search also returns a
            // list.
            hits.push_back(i);
        }
        plainFound = hits.size();
    };
    const auto [searchTime, plainTime] = BestOfAlternating(search, plain);
    // Equal counts show that both searches agree, and the second test keeps two empty results from
    // passing.
    bool ok = found == plainFound && found > 0;

    const fs::path folder = fs::temp_directory_path() / ("nrv-presettree-bench-" + std::to_string(::getpid()));
    const fs::path project = folder / "Project";
    for (int bank = 0; bank < 16; ++bank)
    {
        // Bank folders and files carry their position through the same prefix function, so the
        // names on disk are built the way the tree builds them.
        const fs::path bankFolder = project / IPresetTree::MakePrefixedName("Bank" + std::to_string(bank), bank);
        fs::create_directories(bankFolder);
        for (int slot = 0; slot < 16; ++slot)
        {
            Preset preset = Record(bank * 16 + slot);
            preset.empty = false;
            auto data = std::make_shared<Preset::Data>(512);
            // Only the low eight bits are kept: b = 50 in slot 2 gives 352, stored as 96.
            for (std::size_t b = 0; b < data->size(); ++b)
                (*data)[b] = static_cast<std::uint8_t>(b * 7 + static_cast<std::size_t>(slot));
            // The size must be taken before the next line, which moves the pointer away and leaves
            // it null.
            preset.dataSize = static_cast<std::int32_t>(data->size());
            preset.data = std::move(data);
            const std::string name = IPresetTree::MakePrefixedName(preset.name, slot);
            ok = IPresetTree::SavePreset(bankFolder / (name + ".ovp"), preset) && ok;
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the loop goes on.
            std::ofstream(bankFolder / (name + ".ovs")) << name << "\n";
        }
    }
    // A tree of its own with a single project, so that project has index 0 in the load below.
    BenchTree loader;
    loader.AddProject(project);
    bool loaded = true;
    // Loads the same project again each round; one failed load leaves the flag false for good.
    const auto load = [&] { loaded = loader.LoadProject(project, 0) && loaded; };
    const auto walk = [&]
    {
        std::size_t sum = 0;
        for (const auto& bank : fs::directory_iterator(project))
            for (const auto& entry : fs::directory_iterator(bank.path()))
                if (entry.path().extension() == ".ovp")
                {
                    Preset preset;
                    ok = IPresetTree::ReadPreset(entry.path(), preset) && ok;
                    sum += static_cast<std::size_t>(preset.dataSize);
                }
        gSink = sum;
    };
    const auto [loadTime, walkTime] = BestOfAlternating(load, walk);
    // Must wait until both timings are done, since each round reads from this folder.
    fs::remove_all(folder);
    ok = ok && loaded;

    const double searchRatio = searchTime / plainTime;
    const double loadRatio = loadTime / walkTime;
    std::cout << "preset_tree_bench Search " << searchTime << " us, plain loop " << plainTime << " us, ratio "
              << searchRatio << " (goal <= 1.5)" << (ok ? "" : " FAILED") << "\n";
    std::cout << "preset_tree_bench LoadProject " << loadTime << " us, plain walk " << walkTime << " us, ratio "
              << loadRatio << " (goal <= 1.2)\n";
    // A failed save, read or load, or differing hit counts, give exit code 1 however good the two
    // ratios are.
    return ok && nrv::bench::GoalMet(searchRatio <= 1.5 && loadRatio <= 1.2) ? 0 : 1;
}
