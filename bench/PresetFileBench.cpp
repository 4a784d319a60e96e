// Reading 256 preset files with 1 KiB of data each, beside Boost's text archive loading the same
// files into plain structs of the same fields; and saving the 256 records, beside std::ofstream
// writing the same archive texts.
#include "bench/QuickRun.h"

#include "app/librarian/record/PresetFile.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/serialization/bitset.hpp>
#include <boost/serialization/string.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>
#include <vector>

using Velmora::TorvikRodaru::Preset;

namespace
{
using Clock = std::chrono::steady_clock;
const int kRounds = nrv::bench::Scaled(15);
constexpr int kFiles = 256;
constexpr int kDataSize = 1024;
// Writing to a volatile is a visible effect, so the compiler must keep the sums stored here and
// the reads that feed them.
volatile std::size_t gSink = 0;

// The baseline's record for the archive texts that SavePreset writes. It takes no part in saving;
// the baseline writer copies finished texts instead.
struct PlainPreset
{
    std::string name;
    std::int32_t type = 0;
    std::bitset<18> characteristics;
    bool favourite = false;
    bool empty = true;
    bool highlighted = false;
    std::int32_t deviceValue = 0;
    std::int32_t dataSize = 0;
    std::vector<std::uint8_t> data;

    // A text archive carries no field names, so the order here must match the order in the files.
    // A swapped pair would read one field's text into another. It serves loading only, since each
    // byte is taken from the value just read.
    template <class Archive> void serialize(Archive& archive, unsigned int)
    {
        archive& name& type& characteristics& favourite& empty& highlighted& deviceValue& dataSize;
        // The size has to be known before the loop, because the archive chain above reads it and
        // the loop takes exactly that many numbers. Here that is 1024.
        data.resize(static_cast<std::size_t>(dataSize));
        for (std::uint8_t& byte : data)
        {
            // The numbers are read as signed and cast back modulo 256, so a stored -56 becomes the
            // byte 200.
            signed char value = 0;
            archive& value;
            byte = static_cast<std::uint8_t>(value);
        }
    }
};

template <typename Body> double Time(Body&& body)
{
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The two bodies run in alternating rounds, so both see the same load on the machine (file
// writes vary a lot with other processes' disk traffic); each keeps its best round.
template <typename Measured, typename Baseline>
std::pair<double, double> BestOfAlternating(Measured&& measured, Baseline&& baseline)
{
    // Far above any real time in microseconds, so the first round replaces it.
    double best = 1e300;
    double bestBaseline = 1e300;
    for (int round = 0; round < kRounds; ++round)
    {
        best = std::min(best, Time(measured));
        bestBaseline = std::min(bestBaseline, Time(baseline));
    }
    return {best, bestBaseline};
}
} // namespace

// Loading a file whose class version is higher than this one makes Boost throw. The macro
// specializes a Boost template, so it has to stand outside the unnamed namespace and before the
// first load of a PlainPreset is compiled.
BOOST_CLASS_VERSION(PlainPreset, 1)

int main()
{
    // The process id keeps two runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("nrv-presetfile-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    std::vector<Preset> presets(kFiles);
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < kFiles; ++i)
    {
        Preset& preset = presets[static_cast<std::size_t>(i)];
        preset.name = "Preset " + std::to_string(i);
        preset.type = i % 12;
        // The unsigned product wraps at 32 bits and the mask keeps its low 18 bits, which spreads
        // the patterns over the records. Record 0 gets no bits, and record 1 gets 0x379B1.
        preset.characteristics = std::bitset<18>(static_cast<unsigned long>(i * 2654435761u) & 0x3FFFF);
        preset.empty = false;
        preset.deviceValue = 16;
        auto data = std::make_shared<Preset::Data>(kDataSize);
        // The cast keeps the low eight bits, so the content differs from file to file: i = 3 and b
        // = 100 give 703, stored as 191.
        for (int b = 0; b < kDataSize; ++b)
            (*data)[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b * 7 + i);
        // The size is a field of its own, so it is set together with the data to keep the two
        // equal.
        preset.dataSize = kDataSize;
        preset.data = std::move(data);
        // Sixteen files share a bank number: i = 37 becomes Bank-B2-P5.ovp.
        paths.push_back(folder / ("Bank-B" + std::to_string(i / 16) + "-P" + std::to_string(i % 16) + ".ovp"));
    }

    bool ok = true;
    const auto saveAll = [&]
    {
        // The save stands before "&& ok", so it still runs after an earlier failure, and one
        // failure keeps ok false to the end.
        for (std::size_t i = 0; i < paths.size(); ++i)
            ok = Velmora::TorvikRodaru::SavePreset(paths[i], presets[i]) && ok;
    };
    // This untimed pass creates the files, because the texts for the baseline are read from them
    // next.
    saveAll();
    std::vector<std::string> texts;
    for (const auto& path : paths)
    {
        // Binary mode keeps the bytes exactly as SavePreset wrote them, so both writers put out
        // the same content.
        std::ifstream file(path, std::ios::binary);
        texts.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    const auto writeAll = [&]
    {
        for (std::size_t i = 0; i < paths.size(); ++i)
        {
            // The stream closes at the end of each turn, so flushing and closing count in the
            // baseline's time.
            std::ofstream file(paths[i], std::ios::binary | std::ios::trunc);
            file << texts[i];
        }
    };
    // The baseline runs last in a round and leaves the same texts behind, so the reading part
    // below finds valid files whichever writer came last.
    const auto [save, write] = BestOfAlternating(saveAll, writeAll);

    const auto readAll = [&]
    {
        std::size_t sum = 0;
        for (const auto& path : paths)
        {
            // A new record for each file, so nothing read earlier can stand in for a field; the
            // baseline does the same.
            Preset preset;
            ok = Velmora::TorvikRodaru::ReadPreset(path, preset) && ok;
            sum += static_cast<std::size_t>(preset.dataSize);
        }
        gSink = sum;
    };
    const auto loadAll = [&]
    {
        std::size_t sum = 0;
        for (const auto& path : paths)
        {
            PlainPreset preset;
            std::ifstream file(path, std::ios::binary);
            boost::archive::text_iarchive archive(file);
            archive >> preset;
            sum += preset.data.size();
        }
        gSink = sum;
    };
    const auto [read, plain] = BestOfAlternating(readAll, loadAll);
    // Both timings are finished here, and nothing below needs the files.
    std::filesystem::remove_all(folder);

    const double readRatio = read / plain;
    const double saveRatio = save / write;
    std::cout << "preset_file_bench ReadPreset " << read << " us, text_iarchive " << plain << " us, ratio " << readRatio
              << " (goal <= 1.3)" << (ok ? "" : " FAILED") << "\n";
    std::cout << "preset_file_bench SavePreset " << save << " us, ofstream " << write << " us, ratio " << saveRatio
              << " (goal <= 2)\n";
    // The exit code is 0 only when the saves and reads worked and GoalMet accepts the two ratios
    // together.
    return ok && nrv::bench::GoalMet(readRatio <= 1.3 && saveRatio <= 2.0) ? 0 : 1;
}
